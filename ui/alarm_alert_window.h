#pragma once

#include "ui/services.h"

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class AlarmAlertWindow;
}

namespace tikos {

class WindowSet;

// The alert window: the product word and the alarm time in very large letters over the whole of
// one monitor, the one that holds the main window, for five seconds. Keys and clicks do nothing;
// only its timer ends it.
class AlarmAlertWindow : public QWidget {
    Q_OBJECT
public:
    AlarmAlertWindow(WindowSet& windows, Services services);
    ~AlarmAlertWindow() override;

    // Shows the window over the whole monitor; a window already up stays as it is.
    void present();

    // Ends the alert: hides this window and shows the main window.
    void endAlert();

    [[nodiscard]] QLabel* titleLabel() const;
    [[nodiscard]] QLabel* timeLabel() const;
    [[nodiscard]] QTimer* alertTimer() const { return alertTimer_; }

    // Where the monitor the alert covers lies on the desktop: the one that holds the main window
    // (the alarm has just shown it). Tests set their own.
    std::function<QRect()> screenArea;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lays out and fills the window, each time it goes from hidden to shown.
    void onShow();

    WindowSet& windows_;
    Services services_;
    std::unique_ptr<Ui::AlarmAlertWindow> ui_;
    QTimer* alertTimer_ = nullptr;
};

} // namespace tikos
