#include "platform/wake_service.h"

#include "platform/bus_connector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QObject>

#include <optional>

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

// The wake as asked for, shared with the answers still under way (which may outlive the service
// at the program's end).
struct Wanted {
    std::optional<std::int64_t> moment; // the moment last asked for; none once withdrawn
    bool held = false;                  // the helper holds it
    std::function<void(WakeResult)> done;
};

// Asks the helper to hold the moment. An answer that never came (the helper died on the way) or
// "ended" (it was giving up its name as the request came) is asked once more: the bus starts the
// helper again.
void sendHold(QDBusConnection bus, const std::shared_ptr<Wanted>& wanted, std::int64_t moment,
              bool again) {
    QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, kName, QStringLiteral("Hold"));
    m << static_cast<qlonglong>(moment);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m), nullptr);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus, weak = std::weak_ptr<Wanted>(wanted), done = wanted->done, moment,
                      again](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<bool> reply = *w;
                         w->deleteLater();
                         const auto still = weak.lock();
                         const bool current = still && still->moment == moment;
                         if (reply.isError()) {
                             const QString name = reply.error().name();
                             if (again && current &&
                                 (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                                  name == QLatin1String("cz.tikos.Wake.Error.Ended"))) {
                                 sendHold(bus, still, moment, false);
                                 return;
                             }
                             done(resultOf(reply.error()));
                             return;
                         }
                         if (current) {
                             still->held = true;
                         }
                         // Held, but with no clock in the kernel that wakes the machine.
                         done(reply.value() ? WakeResult::Held : WakeResult::NoAlarmClock);
                     });
}

class BusWakeService final : public WakeService {
public:
    // Asked in order once the system bus answers; one that does not holds nothing else.
    void hold(std::int64_t moment, std::function<void(WakeResult)> done) override {
        whenBusAnswers(MessageBus::System, &alive_,
                       [this, moment, done = std::move(done)](QDBusConnection bus) mutable {
                           ask(bus, moment, std::move(done));
                       });
    }

    void withdraw() override {
        whenBusAnswers(MessageBus::System, &alive_, [this](QDBusConnection bus) {
            wanted_->moment.reset();
            wanted_->held = false;
            if (bus.isConnected()) {
                // Nobody waits for the answer: a withdrawal that is lost is made by the
                // connection's end all the same.
                bus.send(QDBusMessage::createMethodCall(kName, kPath, kName,
                                                        QStringLiteral("Withdraw")));
            }
        });
    }

private:
    void ask(const QDBusConnection& bus, std::int64_t moment,
             std::function<void(WakeResult)> done) {
        if (!bus.isConnected()) {
            done(WakeResult::NoBus);
            return;
        }
        watch(bus);
        wanted_->moment = moment;
        wanted_->held = false;
        wanted_->done = std::move(done);
        sendHold(bus, wanted_, moment, true);
    }

    // A helper that leaves the bus while it holds the wake (killed, out of memory, ended) took
    // the wake with it: it is asked for again, which starts the helper anew (or reaches the one
    // that took the name over).
    void watch(const QDBusConnection& bus) {
        if (watcher_) {
            return;
        }
        watcher_ = std::make_unique<QDBusServiceWatcher>(kName, bus,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(
            watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcher_.get(),
            [bus, wanted = wanted_](const QString&, const QString& oldOwner, const QString&) {
                if (!oldOwner.isEmpty() && wanted->held && wanted->moment &&
                    *wanted->moment > QDateTime::currentSecsSinceEpoch()) {
                    wanted->held = false;
                    sendHold(bus, wanted, *wanted->moment, true);
                }
            });
    }

    std::shared_ptr<Wanted> wanted_ = std::make_shared<Wanted>();
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    QObject alive_; // what waits for the bus goes with the service
};

} // namespace

std::unique_ptr<WakeService> makeSystemWakeService() {
    return std::make_unique<BusWakeService>();
}

} // namespace tikos::platform
