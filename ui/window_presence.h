#pragma once

#include "core/visibility.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace tikos {

// How the main window comes and goes: hidden to the tray and back, minimized, raised by the alarm
// without taking the keyboard, never lost when the tray goes away. The visibility rules decide
// (core/visibility); this applies them to the window, around what window managers do to it.
class WindowPresence : public QObject {
    Q_OBJECT
public:
    // trayShown: whether a tray shows the icon now, to bring a hidden window back from.
    WindowPresence(QWidget* window, std::function<bool()> trayShown);

    // The window's visibility, read from the window itself and the application's mark.
    [[nodiscard]] Visibility visibility() const;
    void applyVisibility(Visibility v);
    [[nodiscard]] bool applicationMarkedMinimized() const { return applicationMinimized_; }
    void applicationRestore();
    void applicationBringToFront();
    // Shown (as v says) and raised without taking the keyboard: for what comes by itself, the
    // alarm and its end, not at the user's command.
    void showWithoutFocus(Visibility v);
    // The window takes the focus again when the window manager or the user gives it.
    void acceptFocus();

    void minimizeToTray();
    void trayClicked();
    void openCommand();
    // Another start of the program asks for the window: shown, normal and in front.
    void bringForward();
    // A tray that goes away must not take a hidden window with it.
    void trayAvailabilityChanged();

signals:
    // Raised without the keyboard (true) until the window takes the focus again (false).
    void raisedByAlarm(bool raised);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stateChanged();
    void checkWindowReachedScreen();

    QWidget* window_;
    std::function<bool()> trayShown_;
    QTimer* shownCheck_ = nullptr; // after a tray has gone: did the window reach the screen?
    bool applicationMinimized_ = false;
    int noFocusRound_ = 0; // the last raise that keeps the focus away for a moment
    std::optional<QPoint> placeBeforeHiding_; // the frame's place when it was last hidden
    bool keptMinimized_ = false; // the window state the program keeps: minimized or normal
    bool settingState_ = false;
};

} // namespace tikos
