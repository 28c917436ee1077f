#pragma once

#include <QElapsedTimer>
#include <QTest>

namespace tikos::test {

// Runs the event loop until pred holds or the time is up; the bound is only a safety net.
template <class Pred> bool waitUntil(Pred pred, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

} // namespace tikos::test
