/*
 * An application-wide event filter restarts a single-shot timer at each input; its timeout sets
 * the application's cursor flash time to 0, and the next input or the destructor restores the
 * saved one.
 */
#include "ui/caret_blink.h"

#include <QApplication>
#include <QEvent>

namespace tikos {

CaretBlinkPause::CaretBlinkPause(std::chrono::milliseconds restAfter, QObject* parent)
    : QObject(parent), flashTime_(QApplication::cursorFlashTime()) {
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(restAfter);
    connect(&restTimer_, &QTimer::timeout, this, &CaretBlinkPause::rest);
    qApp->installEventFilter(this);
    restTimer_.start();
}

CaretBlinkPause::~CaretBlinkPause() {
    qApp->removeEventFilter(this);
    wake();
}

[[gnu::hot]] bool CaretBlinkPause::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        wake();
        // Starting a running timer begins its interval anew: with 10 s, a key at 9 s puts the rest
        // off to 19 s.
        restTimer_.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkPause::rest() {
    // With a saved period of 0 nothing blinks, so resting_ stays false and wake() restores
    // nothing.
    if (!resting_ && flashTime_ > 0) {
        resting_ = true;
        // A period of 0 stops every running blink with the caret shown.
        QApplication::setCursorFlashTime(0);
    }
}

void CaretBlinkPause::wake() {
    if (resting_) {
        resting_ = false;
        QApplication::setCursorFlashTime(flashTime_);
    }
}

} // namespace tikos
