#include "platform/wake_service.h"

#include "platform/bus_connector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

namespace tikos::platform {
namespace {

const QString kName = QStringLiteral("cz.tikos.Wake");
const QString kPath = QStringLiteral("/cz/tikos/Wake");

WakeResult resultOf(const QDBusError& e) {
    const QString name = e.name();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ExecFailed") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Spawn.FileInvalid")) {
        return WakeResult::NotInstalled;
    }
    if (name == QLatin1String("cz.tikos.Wake.Error.NoAuthority")) {
        return WakeResult::NoAuthority;
    }
    if (name == QLatin1String("cz.tikos.Wake.Error.Denied") ||
        name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        return WakeResult::Denied;
    }
    if (name == QLatin1String("cz.tikos.Wake.Error.NoAlarmClock")) {
        return WakeResult::NoAlarmClock;
    }
    return WakeResult::Failed;
}

class BusWakeService final : public WakeService {
public:
    // Asked in order once the system bus answers; one that does not holds nothing else.
    void hold(std::int64_t moment, std::function<void(WakeResult)> done) override {
        whenBusAnswers(MessageBus::System, &alive_,
                       [moment, done = std::move(done)](QDBusConnection bus) mutable {
                           ask(bus, moment, std::move(done));
                       });
    }

    void withdraw() override {
        whenBusAnswers(MessageBus::System, &alive_, [](QDBusConnection bus) {
            if (bus.isConnected()) {
                // Nobody waits for the answer: a withdrawal that is lost is made by the
                // connection's end all the same.
                bus.send(QDBusMessage::createMethodCall(kName, kPath, kName,
                                                        QStringLiteral("Withdraw")));
            }
        });
    }

private:
    static void ask(QDBusConnection& bus, std::int64_t moment,
                    std::function<void(WakeResult)> done) {
        if (!bus.isConnected()) {
            done(WakeResult::NoBus);
            return;
        }
        QDBusMessage m =
            QDBusMessage::createMethodCall(kName, kPath, kName, QStringLiteral("Hold"));
        m << static_cast<qlonglong>(moment);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m), nullptr);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<bool> reply = *w;
                             w->deleteLater();
                             if (reply.isError()) {
                                 done(resultOf(reply.error()));
                                 return;
                             }
                             // Held, but with no clock in the kernel that wakes the machine.
                             done(reply.value() ? WakeResult::Held : WakeResult::NoAlarmClock);
                         });
    }

    QObject alive_; // what waits for the bus goes with the service
};

} // namespace

std::unique_ptr<WakeService> makeSystemWakeService() {
    return std::make_unique<BusWakeService>();
}

} // namespace tikos::platform
