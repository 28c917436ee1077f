#pragma once

#include "ui/services.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class AlarmAlertWindow;
}

namespace tikos {

// What the alert shows, read at each showing: the time the alarm rings for ("07:30") and the
// colour chosen for its letters, so that a colour chosen since the last alert applies.
class AlertSource {
public:
    virtual ~AlertSource() = default;
    [[nodiscard]] virtual QString alarmTimeText() const = 0;
    [[nodiscard]] virtual QColor alertColour() const = 0;
};

// The whole of the monitor a window stands on (the primary one before it is shown).
[[nodiscard]] QRect monitorOf(const QWidget* window);

// The alert window: the product word and the alarm time in very large letters over the whole of
// one monitor, the one that holds the main window, for five seconds. Keys and clicks do nothing;
// only its timer ends it.
class AlarmAlertWindow : public QWidget {
    Q_OBJECT
public:
    AlarmAlertWindow(Services services, const AlertSource& source);
    ~AlarmAlertWindow() override;

    // Shows the window over the whole monitor; a window already up stays as it is.
    void present();

    // The alarm has rung: the window shows when the alert covers the screen, and the alert's
    // five seconds start unless they run already (a second ring within them does not lengthen
    // them).
    void alarmRang(bool fullScreen);
    // Ends the alert: hides this window; ended() brings the main window back.
    void endAlert();

    [[nodiscard]] QLabel* titleLabel() const;
    [[nodiscard]] QLabel* timeLabel() const;
    [[nodiscard]] QTimer* alertTimer() const { return alertTimer_; }

    // Where the monitor the alert covers lies on the desktop: the one that holds the main window
    // (the alarm has just shown it). Tests set their own.
    void setScreenArea(std::function<QRect()> area) { screenArea_ = std::move(area); }
    [[nodiscard]] QRect screenArea() const { return screenArea_(); }

signals:
    void ended();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lays out and fills the window, each time it goes from hidden to shown.
    void onShow();

    Services services_;
    const AlertSource& source_;
    std::function<QRect()> screenArea_;
    std::unique_ptr<Ui::AlarmAlertWindow> ui_;
    QTimer* alertTimer_ = nullptr;
};

} // namespace tikos
