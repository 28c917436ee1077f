#include "platform/bus_connector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tikos::platform {
namespace {

using namespace std::chrono_literals;

TEST(BusConnector, AddressesGiveTheirLocalSocketsAndLeaveOtherTransportsToTheToolkit) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    struct Case {
        std::string address;
        std::vector<std::string> sockets;
    };
    const auto cases = std::to_array<Case>({
        {"unix:path=/run/user/1000/bus", {"/run/user/1000/bus"}},
        {"unix:abstract=/tmp/dbus-x,guid=0123abcd", {"@/tmp/dbus-x"}},
        {"unix:path=/tmp/a%20b%3bc;unix:path=/tmp/d", {"/tmp/a b;c", "/tmp/d"}},
        {"unix:runtime=yes", {"/run/user/1000/bus"}},
        {"unix:path=/tmp/a;", {"/tmp/a"}},
        {"tcp:host=localhost,port=4000", {}},
        {"unix:path=/tmp/a;tcp:host=localhost,port=4000", {}},
        {"unix:tmpdir=/tmp", {}},
        {"autolaunch:", {}},
        {"", {}},
    });
    for (const auto& c : cases) {
        EXPECT_EQ(socketsOfAddress(c.address), c.sockets) << c.address;
    }
}

// A listening socket in a folder of its own; what it does with a connection is the test's.
class Listener {
public:
    Listener() {
        path_ = dir_.filePath(QStringLiteral("bus")).toStdString();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path_.copy(a.sun_path, sizeof(a.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
    }
    ~Listener() {
        if (peer_.joinable()) {
            peer_.join();
        }
        close();
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Takes one connection on a thread, reads what it is sent up to the line's end, and then
    // writes `answer` (nothing: it closes).
    void answerWith(std::string answer) {
        peer_ = std::thread([this, answer = std::move(answer)] {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10000) != 1) {
                return;
            }
            const int c = ::accept(fd_, nullptr, nullptr);
            char ch = 0;
            while (::recv(c, &ch, 1, 0) == 1) {
                received += ch;
                if (ch == '\n') {
                    break;
                }
            }
            if (!answer.empty()) {
                [[maybe_unused]] auto n = ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        });
    }
    void join() { peer_.join(); }

    std::string received;

private:
    // In /tmp itself, whatever TMPDIR says: a socket path takes 107 bytes at most (99 for
    // dbus-daemon).
    QTemporaryDir dir_{QStringLiteral("/tmp/tikos-bc-XXXXXX")};
    std::string path_;
    int fd_ = -1;
    std::thread peer_;
};

TEST(BusConnector, AskingTellsABusThatAnswersFromOneThatNeverDoesAndFromNone) {
    // One that takes the connection and never answers: asked no longer than told.
    {
        Listener silent;
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(askBus({silent.path()}, 300ms), BusAnswer::Silent);
        EXPECT_GE(t.elapsed(), 250);
        EXPECT_LT(t.elapsed(), 5000);
    }
    // A bus that answers the greeting; the greeting is the bus library's: a NUL byte, then the
    // authentication by the user's id.
    {
        Listener bus;
        bus.answerWith("OK 0123456789abcdef0123456789abcdef\r\n");
        EXPECT_EQ(askBus({bus.path()}, 10s), BusAnswer::Answered);
        bus.join();
        ASSERT_FALSE(bus.received.empty());
        EXPECT_EQ(bus.received[0], '\0');
        EXPECT_EQ(bus.received.substr(1, 14), "AUTH EXTERNAL ");
    }
    // One that refuses us still answers; so does one that ends the connection: neither waits.
    for (const std::string answer : {"REJECTED EXTERNAL\r\n", ""}) {
        Listener bus;
        bus.answerWith(answer);
        EXPECT_EQ(askBus({bus.path()}, 10s), BusAnswer::Answered) << answer;
    }
    // Nothing listens: the first address is gone, so the second is asked; with none left, absent.
    {
        Listener gone;
        gone.close();
        Listener bus;
        bus.answerWith("OK 0123456789abcdef0123456789abcdef\r\n");
        EXPECT_EQ(askBus({gone.path(), bus.path()}, 10s), BusAnswer::Answered);
        EXPECT_EQ(askBus({gone.path(), "/nonexistent/bus"}, 10s), BusAnswer::Absent);
    }
}

// Those waiting for a bus run once it answers, in the order they asked, also one that asks while
// the others run; nothing runs for a context that is gone.
TEST(BusConnector, WhatWaitsForABusRunsOnceItAnswersInOrder) {
    int argc = 1;
    std::string name = "bus_connector_test";
    std::array<char*, 2> argv{name.data(), nullptr};
    QCoreApplication app(argc, argv.data());
    Listener session;
    session.answerWith("OK 0123456789abcdef0123456789abcdef\r\n");
    Listener system; // takes the connection and stays silent until the test lets it answer
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + session.path()).c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + system.path()).c_str(), 1);
    startBusConnector(5s);

    std::vector<std::string> ran;
    QObject context;
    auto gone = std::make_unique<QObject>();
    whenBusAnswers(MessageBus::System, &context, [&](const auto&) {
        ran.emplace_back("first");
        whenBusAnswers(MessageBus::System, &context,
                       [&](const auto&) { ran.emplace_back("asked while running"); });
    });
    whenBusAnswers(MessageBus::System, gone.get(), [&](const auto&) { ran.emplace_back("gone"); });
    whenBusAnswers(MessageBus::System, &context, [&](const auto&) { ran.emplace_back("second"); });
    gone.reset();
    QTest::qWait(300);
    EXPECT_TRUE(ran.empty()) << "ran before the bus answered";

    // The silent bus ends the connection it took and goes: the toolkit's own connection then
    // fails at once.
    system.answerWith("");
    system.join();
    system.close();
    QElapsedTimer t;
    t.start();
    while (ran.size() < 3 && t.elapsed() < 30000) {
        QTest::qWait(10);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "asked while running"}));
    // Once answered, at once.
    bool now = false;
    whenBusAnswers(MessageBus::System, &context, [&](const auto&) { now = true; });
    EXPECT_TRUE(now);
}

} // namespace
} // namespace tikos::platform
