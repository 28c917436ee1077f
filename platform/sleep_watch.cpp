#include "platform/sleep_watch.h"

#include <QDBusConnection>

namespace tikos::platform {

std::unique_ptr<SleepWatch> watchLoginManager() {
    auto watch = std::make_unique<SleepWatch>();
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        // Matched by the name's owner, so a login manager that starts later is heard too. The
        // bus connects a signal to a slot by its name only.
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), watch.get(), SLOT(announce(bool)));
    }
    return watch;
}

} // namespace tikos::platform
