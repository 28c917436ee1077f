#include "platform/sleep_watch.h"

#include "platform/bus_connector.h"

#include <QDBusConnection>

namespace tikos::platform {

std::unique_ptr<SleepWatch> watchLoginManager() {
    auto watch = std::make_unique<SleepWatch>();
    // Once the system bus answers: one that does not holds nothing else.
    whenBusAnswers(MessageBus::System, watch.get(), [w = watch.get()](QDBusConnection bus) {
        if (!bus.isConnected()) {
            return;
        }
        // Matched by the name's owner, so a login manager that starts later is
        // heard too. The bus connects a signal to a slot by its name only.
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), w, SLOT(announce(bool)));
    });
    return watch;
}

} // namespace tikos::platform
