#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace tikos {

// The desktop's notification server. A notice goes out as an alarm's does (critical urgency,
// which servers keep until the user dismisses it), with the program's icon and menu entry, and
// replaces the notice before it; a click on it is told. Nothing here waits for the server.
class DesktopNotices final : public QObject {
    Q_OBJECT
public:
    // Until the session bus has answered, notices go the other way.
    DesktopNotices();

    // The notice shown another way: when no server takes it (refused), and already while the
    // server has not answered within a moment (early: says whether it could), so that a server
    // that the bus is still starting, or that hangs, never makes the notice late. The server's
    // notice that comes after an early stand-in is kept, and the stand-in goes (withdraw): the
    // alarm is told once, by the notice that stays until the user dismisses it and that can bring
    // the window.
    struct StandIn {
        std::function<bool()> early;
        std::function<void()> refused;
        std::function<void()> withdraw;
    };

    void show(const QString& title, const QString& text, StandIn standIn);
    // Sent without waiting for an answer; the program may be about to end.
    void close();

signals:
    void clicked();

private:
    Q_SLOT void actionInvoked(uint id, const QString& action);
    Q_SLOT void notificationClosed(uint id, uint reason);

    static QVariantMap hints();

    QDBusConnection bus_{QString()}; // not connected until the session bus has answered
    uint lastId_ = 0;                // the notice shown now, 0 for none
};

} // namespace tikos
