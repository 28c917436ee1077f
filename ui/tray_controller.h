#pragma once

#include "core/countdown.h"
#include "ui/tray_icon.h"

#include <QObject>
#include <QString>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace tikos {

// The tray icon with its menu, hint and notices. What the user asks through them comes out as
// signals; the main window decides what they do.
class TrayController : public QObject {
    Q_OBJECT
public:
    // menuOwner: the window the menu belongs to (its look follows that window's).
    TrayController(std::unique_ptr<TrayIcon> icon, QWidget* menuOwner);
    ~TrayController() override;

    // The hint: "Tikoš - 7h 30m" CR "zbývá: …", with the alarm fields' texts as they stand.
    void showHint(const std::string& hourText, const std::string& minuteText,
                  const Countdown& left);
    // A notice titled "Tikoš" beside the tray, or where the desktop shows notices.
    void showNotice(const QString& text, int msecs);
    // The program ends: a notice still shown could no longer bring the window.
    void withdrawNotice();
    // Whether a tray on the desktop shows the icon now.
    [[nodiscard]] bool isAvailable() const;
    // The tray's menu where there is no tray: at a place on the screen.
    void popUpMenu(const QPoint& globalPos);
    [[nodiscard]] QMenu* menu() const { return menu_; }

signals:
    void clicked();
    void availableChanged();
    void noticeClicked();
    void addFiveMinutesChosen();
    void removeFiveMinutesChosen();
    void openChosen();
    void quitChosen();

private:
    std::unique_ptr<TrayIcon> icon_;
    QMenu* menu_ = nullptr;
};

} // namespace tikos
