#include "ui/window_presence.h"

#include "platform/desktop_session.h"
#include "ui/message_boxes.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tikos {
namespace {

// The way of the window to the tray and back, for a trace when a click seems lost:
// QT_LOGGING_RULES="tikos.window.debug=true".
Q_LOGGING_CATEGORY(lcWindow, "tikos.window", QtWarningMsg)

// A window raised by the alarm takes no focus for this long, or until it is clicked (see
// showWithoutFocus).
constexpr int kNoFocusMs = 1000;

} // namespace

WindowPresence::WindowPresence(QWidget* window, std::function<bool()> trayShown)
    : window_(window), trayShown_(std::move(trayShown)) {
    shownCheck_ = new QTimer(this);
    shownCheck_->setSingleShot(true);
    connect(shownCheck_, &QTimer::timeout, this,
            [this] { guarded([&] { checkWindowReachedScreen(); }); });
    window_->installEventFilter(this);
}

// The window state is the one the program keeps: some window managers (xfwm4, marco) stop
// reporting a window minimized once it is hidden.
Visibility WindowPresence::visibility() const {
    return {window_->isVisible(), keptMinimized_, applicationMinimized_};
}

void WindowPresence::applyVisibility(Visibility v) {
    v = keepReachable(v, trayShown_());
    qCDebug(lcWindow) << "visible" << v.visible << "minimized" << v.minimized << "marked"
                      << v.appMarkedMinimized << "from state" << window_->windowState();
    settingState_ = true;
    applicationMinimized_ = v.appMarkedMinimized;
    keptMinimized_ = v.minimized;
    const Qt::WindowStates state = v.minimized ? (window_->windowState() | Qt::WindowMinimized)
                                               : (window_->windowState() & ~Qt::WindowMinimized);
    if (v.visible) {
        // Some window managers (marco) place a window shown again elsewhere, a little further
        // each time, unless its place is set again: it comes back where it was hidden.
        if (!window_->isVisible() && placeBeforeHiding_) {
            window_->move(*placeBeforeHiding_);
        }
        window_->setWindowState(state);
        window_->show();
    } else {
        if (window_->isVisible()) {
            placeBeforeHiding_ = window_->pos();
        }
        // A hidden window keeps its state in the program's mark only: given to the withdrawn
        // window, a minimized state goes to the window manager as a request to iconify it, and
        // openbox then leaves the window unmapped when it is shown again.
        window_->hide();
    }
    settingState_ = false;
}

void WindowPresence::applicationRestore() {
    const Visibility before = visibility();
    const Visibility after = tikos::applicationRestore(before);
    if (after != before) {
        applyVisibility(after);
        window_->activateWindow();
    }
}

void WindowPresence::showWithoutFocus(Visibility v) {
    if (!window_->isActiveWindow()) {
        emit raisedByAlarm(true);
    }
    // Some window managers (xfwm4) focus any window that is raised or mapped, whatever its user
    // time: for a moment the window says it takes no focus, long enough for the window manager
    // to have acted on it. Said before the show (a minimized window is mapped at once) and again
    // after it (a show may give the window its widget's flags).
    const auto refuseFocus = [this] {
        if (QWindow* handle = window_->windowHandle()) {
            handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        }
    };
    refuseFocus();
    if (window_->windowHandle() != nullptr) {
        // A click in it gives the focus back at once.
        window_->windowHandle()->installEventFilter(this);
    }
    // Told to the window manager with the map (on X11 a user time of 0): do not focus it.
    window_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    applyVisibility(v);
    window_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    refuseFocus();
    const int round = ++noFocusRound_;
    QTimer::singleShot(kNoFocusMs, this, [this, round] {
        if (round == noFocusRound_) {
            acceptFocus();
        }
    });
    window_->raise(); // on top, also when it was visible under other windows
}

void WindowPresence::acceptFocus() {
    ++noFocusRound_;
    emit raisedByAlarm(false);
    if (QWindow* handle = window_->windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
}

void WindowPresence::applicationBringToFront() {
    acceptFocus(); // the user's own command: the window is to take the keyboard
    if (window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
    }
}

void WindowPresence::minimizeToTray() {
    applyVisibility(hideToTray(visibility()));
}

void WindowPresence::trayClicked() {
    qCDebug(lcWindow) << "tray click; shown" << window_->isVisible() << "kept minimized"
                      << keptMinimized_;
    if (!visibility().minimized) {
        minimizeToTray();
        return;
    }
    applyVisibility(showFromTray(visibility()));
    applicationBringToFront();
}

void WindowPresence::openCommand() {
    const Visibility v = visibility();
    applyVisibility(tikos::openCommand(v));
    if (!v.visible || v.minimized) {
        applicationBringToFront();
    }
}

void WindowPresence::bringForward() {
    applyVisibility(showFromTray(visibility()));
    applicationBringToFront();
}

// The window comes back minimized.
void WindowPresence::trayAvailabilityChanged() {
    if (!trayShown_()) {
        applyVisibility(visibility());
        // A tray often ends together with its window manager (a restart of either, the end of a
        // session), and the request that shows the window may have gone to a window manager that
        // never answered it: look again a little later, and then less and less often.
        shownCheck_->start(1000);
    }
}

void WindowPresence::checkWindowReachedScreen() {
    constexpr int kLastWait = 32000;
    if (!window_->isVisible() || platform::windowReachedScreen(window_->windowHandle())) {
        return;
    }
    if (shownCheck_->interval() < kLastWait) {
        shownCheck_->start(shownCheck_->interval() * 2);
    }
}

[[gnu::hot]] bool WindowPresence::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_->windowHandle() && event->type() == QEvent::MouseButtonPress &&
        window_->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        acceptFocus();
        window_->activateWindow();
    }
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        stateChanged();
    }
    return QObject::eventFilter(watched, event);
}

// While the window is shown, the window manager's minimize and restore are the user's; what it
// reports of a hidden window is not.
void WindowPresence::stateChanged() {
    qCDebug(lcWindow) << "state" << window_->windowState() << "shown" << window_->isVisible()
                      << "ours" << settingState_;
    if (settingState_ || !window_->isVisible()) {
        return;
    }
    keptMinimized_ = (window_->windowState() & Qt::WindowMinimized) != 0;
    // The minimize button marks the application minimized and hides the window to the tray.
    if (keptMinimized_) {
        QTimer::singleShot(0, this, [this] {
            if (window_->isVisible() && window_->windowState().testFlag(Qt::WindowMinimized)) {
                applyVisibility(minimizeCommand(visibility()));
            }
        });
    }
}

} // namespace tikos
