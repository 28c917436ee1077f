// The wake service against stand-in helpers on a private bus (taken as the system bus): a hold
// that finds the helper ending is asked once more, and only once; a helper that leaves the bus
// while holding the wake hands it on, asked for again, to the next helper; a withdrawn or past
// wake is not asked for again.
#include "platform/wake_service.h"
#include "support/core_application.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDateTime>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tikos::platform {
namespace {

// A helper on the bus: answers each Hold by its script, in turn (an error name, or "" for yes),
// and yes once the script is used up.
class StandIn final : public QDBusVirtualObject {
public:
    StandIn(const QString& address, const QString& connectionName, std::vector<QString> script)
        : bus_(QDBusConnection::connectToBus(address, connectionName)), script_(std::move(script)) {
        bus_.registerVirtualObject(QStringLiteral("/cz/tikos/Wake"), this);
        // Queued behind the owner there is, as a helper the bus starts meanwhile would be.
        bus_.interface()->registerService(QStringLiteral("cz.tikos.Wake"),
                                          QDBusConnectionInterface::QueueService,
                                          QDBusConnectionInterface::AllowReplacement);
    }
    ~StandIn() override { leave(); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void leave() {
        if (bus_.isConnected()) {
            bus_.unregisterObject(QStringLiteral("/cz/tikos/Wake"));
            bus_.interface()->unregisterService(QStringLiteral("cz.tikos.Wake"));
            QDBusConnection::disconnectFromBus(bus_.name());
        }
    }
    [[nodiscard]] bool owns() const {
        return QDBusConnection::systemBus().interface()->serviceOwner(
                   QStringLiteral("cz.tikos.Wake")) == bus_.baseService();
    }

    [[nodiscard]] QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        if (m.member() != QLatin1String("Hold")) {
            return false;
        }
        holds.push_back(m.arguments().value(0).toLongLong());
        const QString error = script_.empty() ? QString() : script_.front();
        if (!script_.empty()) {
            script_.erase(script_.begin());
        }
        connection.send(error.isEmpty() ? m.createReply(QVariant(true))
                                        : m.createErrorReply(error, QStringLiteral("no")));
        return true;
    }

    std::vector<std::int64_t> holds;

private:
    QDBusConnection bus_;
    std::vector<QString> script_;
};

class WakeServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::startCoreApplication("wake_service_test");
        // The service's system bus is the test's own.
        QString error;
        address_ = test::startPrivateSystemBus(QStringLiteral("ws"), &error);
        ASSERT_FALSE(address_.isEmpty()) << error.toStdString();
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
    }

    static std::int64_t ahead(int seconds) { return QDateTime::currentSecsSinceEpoch() + seconds; }

    static inline QString address_;
    std::unique_ptr<WakeService> service = makeSystemWakeService();
    std::vector<WakeResult> results;
    std::function<void(WakeResult)> record() {
        return [this](WakeResult r) { results.push_back(r); };
    }
};

// A hold that meets a helper ending is asked once more; a second "ended" is the answer.
TEST_F(WakeServiceTest, EndedIsAskedOnceMore) {
    const QString ended = QStringLiteral("cz.tikos.Wake.Error.Ended");
    struct Case {
        const char* name;
        std::vector<QString> script;
        std::size_t holds;
        WakeResult result;
    };
    const auto cases = std::to_array<Case>({
        {"held at the second asking", {ended}, 2, WakeResult::Held},
        {"ended twice", {ended, ended}, 2, WakeResult::Failed},
        {"denied is not asked again",
         {QStringLiteral("cz.tikos.Wake.Error.Denied")},
         1,
         WakeResult::Denied},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn helper(address_, QString::fromLatin1(c.name), c.script);
        ASSERT_TRUE(test::waitUntil([&] { return helper.owns(); }, 10000));
        results.clear();
        const std::int64_t moment = ahead(3600);
        service->hold(moment, record());
        ASSERT_TRUE(test::waitUntil([&] { return !results.empty(); }, 10000));
        QTest::qWait(100); // a third asking would come now
        EXPECT_EQ(results, std::vector<WakeResult>{c.result});
        EXPECT_EQ(helper.holds, std::vector<std::int64_t>(c.holds, moment));
        service->withdraw();
    }
}

// The helper holding the wake leaves the bus: the wake is asked for again from the next one,
// unless it was withdrawn or its moment has passed.
TEST_F(WakeServiceTest, AHelperThatLeavesHandsTheWakeOn) {
    struct Case {
        const char* name;
        int ahead;
        bool withdraw;
        bool again;
    };
    const auto cases = std::to_array<Case>({
        {"held: asked again", 3600, false, true},
        {"withdrawn: not asked", 3600, true, false},
        {"passed: not asked", 1, false, false},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first =
            std::make_unique<StandIn>(address_, QStringLiteral("first"), std::vector<QString>{});
        ASSERT_TRUE(test::waitUntil([&] { return first->owns(); }, 10000));
        StandIn next(address_, QStringLiteral("next"), {});
        results.clear();
        const std::int64_t moment = ahead(c.ahead);
        service->hold(moment, record());
        ASSERT_TRUE(test::waitUntil([&] { return !results.empty(); }, 10000));
        ASSERT_EQ(first->holds.size(), 1U);
        if (c.withdraw) {
            service->withdraw();
        }
        if (c.ahead < 60) {
            QTest::qWait(2100); // the moment passes
        }
        first->leave();
        ASSERT_TRUE(test::waitUntil([&] { return next.owns(); }, 10000));
        QTest::qWait(300);
        if (c.again) {
            ASSERT_TRUE(test::waitUntil([&] { return !next.holds.empty(); }, 10000));
            EXPECT_EQ(next.holds, std::vector<std::int64_t>{moment});
            EXPECT_EQ(results, (std::vector<WakeResult>{WakeResult::Held, WakeResult::Held}));
        } else {
            EXPECT_TRUE(next.holds.empty());
        }
        first.reset();
        service->withdraw();
    }
}

} // namespace
} // namespace tikos::platform
