/*
 * Asks the login manager over D-Bus for a descriptor that keeps the machine up for as long as it
 * stays open. The request passes through two asynchronous steps, the bus connection and then the
 * reply, and a shared counter ties each step to the hold that began it. A step whose number is out
 * of date changes nothing, so a late answer can't bring back a released hold.
 */
#include "platform/sleep_inhibitor.h"

#include "platform/bus_connector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

namespace tikos::platform {
namespace {

class LoginManagerInhibitor final : public SleepInhibitor {
public:
    void hold(const QString& why) override {
        release();
        // The number of this request. A first hold gets 2, since release() has already counted to
        // 1; a release before the answer makes it 3, and the answer carrying 2 is dropped.
        const unsigned asked = ++asked_;
        whenBusAnswers(MessageBus::System, &alive_, [this, why, asked](QDBusConnection bus) {
            if (asked != asked_) {
                return; // released meanwhile
            }
            if (!bus.isConnected()) {
                qInfo("The machine is not kept awake (%s): no system bus", qUtf8Printable(why));
                return;
            }
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
            m << QStringLiteral("sleep:handle-lid-switch:idle") << QStringLiteral("Tikoš") << why
              << QStringLiteral("block");
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m), &alive_);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &alive_,
                             [this, why, asked](QDBusPendingCallWatcher* w) {
                                 const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                                 // Deleted later because this runs inside the watcher's own
                                 // signal.
                                 w->deleteLater();
                                 answered(reply, why, asked);
                             });
        });
    }

    void release() override {
        ++asked_;
        held_ = QDBusUnixFileDescriptor(); // closes our copy: the login manager sees it go
    }

    // Still false between hold() and the login manager's answer, and after a refusal.
    [[nodiscard]] bool holding() const override { return held_.isValid(); }

private:
    void answered(const QDBusPendingReply<QDBusUnixFileDescriptor>& reply, const QString& why,
                  unsigned asked) {
        if (reply.isError()) {
            qInfo("The machine is not kept awake (%s): %s: %s", qUtf8Printable(why),
                  qUtf8Printable(reply.error().name()), qUtf8Printable(reply.error().message()));
            return;
        }
        // A hold released before its answer came: the descriptor goes with the reply.
        if (asked == asked_) {
            held_ = reply.value();
        }
    }

    QDBusUnixFileDescriptor held_;
    unsigned asked_ = 0;
    // Declared last so that it is destroyed first, which cuts off the callbacks while the other
    // fields still exist.
    QObject alive_; // answers still under way go with the inhibitor
};

} // namespace

std::unique_ptr<SleepInhibitor> makeLoginManagerInhibitor() {
    return std::make_unique<LoginManagerInhibitor>();
}

} // namespace tikos::platform
