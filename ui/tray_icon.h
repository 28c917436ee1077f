#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QIcon;

namespace tikos {

// The notification-area icon: a hint, a balloon, a pop-up menu and a click.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setHint(const QString& hint) = 0;
    [[nodiscard]] virtual QString hint() const = 0;
    // The balloon: the time is a request, the desktop decides. Where the desktop has a
    // notification server, the notice goes there as one that stays until the user dismisses it,
    // and each notice replaces the one before; otherwise, and while the server has not answered
    // within 0.6 s (on an XEmbed tray), the tray shows it for ten seconds at least.
    virtual void showBalloon(const QString& title, const QString& text, int msecs) = 0;
    // The program ends: a notice still shown could no longer bring the window, so it goes.
    virtual void withdrawBalloon() = 0;
    virtual void setMenu(QMenu* menu) = 0;
    virtual void show() = 0;
    // Whether a tray on the desktop shows the icon now. Many desktops have none; the icon then
    // appears by itself once a tray starts.
    [[nodiscard]] virtual bool isAvailable() const = 0;

signals:
    // A left click; a double click counts as one click.
    void clicked();
    // A tray has started or gone away.
    void availableChanged(bool available);
    // The user clicked the balloon or the notice.
    void balloonClicked();
};

// The desktop's notification area: an XEmbed tray or a StatusNotifierItem host, whichever the
// desktop has, or none.
std::unique_ptr<TrayIcon> makeSystemTrayIcon();

} // namespace tikos
