// The login manager's inhibitor, against a stand-in login manager on a private bus (taken as the
// system bus) that hands out one end of a pipe for each inhibitor, as the real one does: the
// inhibitor asked for is the block of sleep, the lid switch and the idle action with Tikoš's name
// and the reason; it is held while the program keeps its end, and released means that end is
// really closed (the stand-in sees the pipe hang up), also for an answer that comes only after
// the release. A refusal holds nothing and is only written to the log.
#include "platform/sleep_inhibitor.h"
#include "support/core_application.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <vector>

namespace tikos::platform {
namespace {

// The login manager: answers each Inhibit with the writing end of a new pipe, keeping the reading
// end to see when every copy of the other is closed; or with an error; or, while `delay` is set,
// not yet (answerNow() answers then).
class LoginStandIn final : public QDBusVirtualObject {
public:
    explicit LoginStandIn(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("login"))) {
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
        bus_.interface()->registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~LoginStandIn() override {
        for (const int fd : readEnds) {
            ::close(fd);
        }
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(bus_.name());
    }
    LoginStandIn(const LoginStandIn&) = delete;
    LoginStandIn& operator=(const LoginStandIn&) = delete;

    [[nodiscard]] QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& /*connection*/) override {
        if (m.interface() != QLatin1String("org.freedesktop.login1.Manager") ||
            m.member() != QLatin1String("Inhibit")) {
            return false;
        }
        QStringList args;
        for (const QVariant& a : m.arguments()) {
            args << a.toString();
        }
        asked.push_back(args);
        if (!refuse.isEmpty()) {
            bus_.send(m.createErrorReply(refuse, QStringLiteral("not now")));
        } else if (delay) {
            waiting_.push_back(m);
        } else {
            answer(m);
        }
        return true;
    }

    void answerNow() {
        for (const QDBusMessage& m : waiting_) {
            answer(m);
        }
        waiting_.clear();
    }

    // Whether the writing end of inhibitor i is closed everywhere.
    [[nodiscard]] bool closed(std::size_t i) const {
        pollfd p{readEnds.at(i), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
    }

    std::vector<QStringList> asked;
    std::vector<int> readEnds;
    QString refuse; // an error name to answer with
    bool delay = false;

private:
    void answer(const QDBusMessage& m) {
        std::array<int, 2> ends{};
        ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
        readEnds.push_back(ends[0]);
        {
            // The reply holds its own copy while it is sent; ours is closed at once.
            QDBusMessage reply =
                m.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
            ::close(ends[1]);
            bus_.send(reply);
        }
    }

    QDBusConnection bus_;
    std::vector<QDBusMessage> waiting_;
};

class SleepInhibitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::startCoreApplication("sleep_inhibitor_test");
        QString error;
        address_ = test::startPrivateSystemBus(QStringLiteral("si"), &error);
        ASSERT_FALSE(address_.isEmpty()) << error.toStdString();
        ASSERT_TRUE(QDBusConnection::systemBus().isConnected());
        login_ = new LoginStandIn(address_);
        ASSERT_TRUE(test::waitUntil(
            [] {
                return QDBusConnection::systemBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.login1"));
            },
            10000));
    }
    static void TearDownTestSuite() { delete login_; }

    void SetUp() override {
        login_->refuse.clear();
        login_->delay = false;
        first_ = login_->asked.size();
        logged_.clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { logged_ << text; });
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

    // The inhibitors asked for since the test began.
    [[nodiscard]] std::size_t asked() const { return login_->asked.size() - first_; }
    [[nodiscard]] bool closed(std::size_t i) const {
        return login_->closed(login_->readEnds.size() - asked() + i);
    }

    static inline QString address_;
    static inline LoginStandIn* login_ = nullptr;
    static inline QStringList logged_;
    QtMessageHandler previous_ = nullptr;
    std::size_t first_ = 0;
    std::unique_ptr<SleepInhibitor> inhibitor = makeLoginManagerInhibitor();
};

// Held while kept, closed for good when released, by release(), by a new hold, by the end.
TEST_F(SleepInhibitorTest, HeldUntilReleased) {
    enum class End { Release, NewHold, Destroyed };
    for (const End end : {End::Release, End::NewHold, End::Destroyed}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto inh = makeLoginManagerInhibitor();
        const std::size_t before = login_->asked.size();
        inh->hold(QStringLiteral("Buzení v 07:30"));
        ASSERT_TRUE(test::waitUntil([&] { return inh->holding(); }, 10000));
        ASSERT_EQ(login_->asked.size(), before + 1);
        EXPECT_EQ(
            login_->asked.back(),
            (QStringList{QStringLiteral("sleep:handle-lid-switch:idle"), QStringLiteral("Tikoš"),
                         QStringLiteral("Buzení v 07:30"), QStringLiteral("block")}));
        const int readEnd = login_->readEnds.back();
        const auto isClosed = [&] {
            pollfd p{readEnd, POLLIN, 0};
            return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
        };
        QTest::qWait(200);
        EXPECT_FALSE(isClosed()) << "held, yet the login manager's end hung up";
        switch (end) {
        case End::Release:
            inh->release();
            EXPECT_FALSE(inh->holding());
            break;
        case End::NewHold:
            inh->hold(QStringLiteral("Buzení v 07:35"));
            break;
        case End::Destroyed:
            inh.reset();
            break;
        }
        // Closed at once, not at some later turn of the event loop.
        EXPECT_TRUE(isClosed());
        if (end == End::NewHold) {
            ASSERT_TRUE(test::waitUntil([&] { return inh->holding(); }, 10000));
            EXPECT_EQ(login_->asked.back().value(2), QStringLiteral("Buzení v 07:35"));
            inh->release();
        }
    }
    EXPECT_TRUE(logged_.isEmpty()) << logged_.join(QLatin1Char('\n')).toStdString();
}

// Released before the login manager answered: the late answer's descriptor is closed as it
// comes, and nothing is held.
TEST_F(SleepInhibitorTest, ReleasedBeforeTheAnswer) {
    login_->delay = true;
    inhibitor->hold(QStringLiteral("Buzení v 07:30"));
    ASSERT_TRUE(test::waitUntil([&] { return asked() == 1; }, 10000));
    inhibitor->release();
    login_->answerNow();
    ASSERT_TRUE(test::waitUntil([&] { return closed(0); }, 10000));
    EXPECT_FALSE(inhibitor->holding());
}

// Refused: nothing held, one line in the log with the reason and the login manager's words.
TEST_F(SleepInhibitorTest, RefusalIsOnlyLogged) {
    login_->refuse = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
    inhibitor->hold(QStringLiteral("Buzení v 07:30"));
    ASSERT_TRUE(test::waitUntil([&] { return !logged_.isEmpty(); }, 10000));
    QTest::qWait(100);
    EXPECT_FALSE(inhibitor->holding());
    ASSERT_EQ(logged_.size(), 1);
    EXPECT_TRUE(logged_[0].contains(QStringLiteral("Buzení v 07:30")) &&
                logged_[0].contains(QStringLiteral("AccessDenied")))
        << logged_[0].toStdString();
}

} // namespace
} // namespace tikos::platform
