#include "platform/single_instance.h"
#include "support/core_application.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tikos::platform {
namespace {

// Hostile peers of the socket. Each runs in a process of its own (so that its descriptors are not
// this one's), with plain system calls only, ends by itself, and tells by its exit code what it
// met; this process turns its event loop meanwhile, for the server under test lives here.
enum PeerResult { Closed = 0, NotClosed = 1, NoConnection = 2, Unrefused = 3 };

class Peer {
public:
    explicit Peer(const std::function<int()>& body) : pid_(::fork()) {
        if (pid_ == 0) {
            ::_exit(body());
        }
    }
    ~Peer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Its exit code, or nothing when it had not ended by itself after ms (it is killed then).
    std::optional<int> wait(
        int ms, const std::function<void()>& each = [] {}) {
        int status = 0;
        const bool ended = test::waitUntil(
            [&] {
                each();
                return ::waitpid(pid_, &status, WNOHANG) == pid_;
            },
            ms);
        if (!ended) {
            return std::nullopt;
        }
        pid_ = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

private:
    pid_t pid_;
};

int connectTo(const std::string& path, bool nonBlocking) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes (or, endless, bytes without a line break until 64 MiB have gone), then waits for
// the server to close the connection.
int sendAndWaitForTheClose(const std::string& path, const std::string& bytes, bool endless) {
    const int fd = connectTo(path, false);
    if (fd < 0) {
        return NoConnection;
    }
    const timeval limit{3, 0}; // a server that neither reads nor closes holds a send this long
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (endless) {
        const std::string chunk(std::size_t{64} * 1024, 'x');
        for (int i = 0; i < 1024; ++i) {
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) {
                return errno == EAGAIN ? NotClosed : Closed;
            }
        }
        return Unrefused;
    }
    if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        return NoConnection;
    }
    std::array<char, 64> buffer{};
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return Closed;
        }
        if (n < 0) {
            return NotClosed;
        }
    }
}

// Opens up to count connections and holds them, sending nothing, until the server has closed
// every one (or 15 s have passed); writes how many it got to reportFd.
int holdConnections(const std::string& path, int count, int reportFd) {
    std::vector<pollfd> held;
    for (int i = 0; i < count; ++i) {
        const int fd = connectTo(path, true);
        if (fd >= 0) {
            held.push_back(pollfd{fd, POLLIN, 0});
        }
    }
    const int got = static_cast<int>(held.size());
    if (::write(reportFd, &got, sizeof got) != sizeof got) {
        return NoConnection;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!held.empty() && std::chrono::steady_clock::now() < until) {
        ::poll(held.data(), held.size(), 100);
        for (auto it = held.begin(); it != held.end();) {
            char byte = 0;
            const ssize_t n = it->revents == 0 ? -1 : ::recv(it->fd, &byte, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && it->revents != 0 && errno != EAGAIN)) {
                ::close(it->fd);
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }
    return held.empty() ? Closed : NotClosed;
}

int openDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
}

// The soft limit on descriptors set to what is open now and room besides, for one test.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int room) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(openDescriptors()) + static_cast<rlim_t>(room);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::startCoreApplication("single_instance_test"); }
    // A short path: a socket's path has room for 107 bytes only, as in the user's runtime folder.
    QTemporaryDir folder{QStringLiteral("/tmp/tikos-si-XXXXXX")};
};

// The lock is the kernel's per open file, so a second holder in this same process is refused
// exactly as another process would be.
TEST_F(SingleInstanceTest, SecondStartAsksTheFirstAndIsNotFirst) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(folder.path());
        EXPECT_FALSE(later.isFirst());
        EXPECT_TRUE(test::waitUntil([&] { return asked.count() == start; }, 5000))
            << "the running one was not asked to show its window";
    }
    QTest::qWait(50);
    EXPECT_EQ(asked.count(), 2) << "one request per start";
}

TEST_F(SingleInstanceTest, EndedOrCrashedInstanceBlocksNothing) {
    {
        SingleInstance first(folder.path());
        ASSERT_TRUE(first.isFirst());
    }
    SingleInstance next(folder.path());
    EXPECT_TRUE(next.isFirst());
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplaced) {
    // What a killed Tikoš leaves: the socket file, no lock holder.
    QFile stale(folder.filePath(QStringLiteral("tikos.socket")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.isFirst());
    EXPECT_TRUE(test::waitUntil([&] { return asked.count() == 1; }, 5000));
}

// A runtime folder may be swept of files untouched for hours; only sticky ones are kept, and a
// swept lock would let a second Tikoš start beside this one.
TEST_F(SingleInstanceTest, LockAndSocketAreStickyAndClosedToOthers) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    for (const char* name : {"tikos.lock", "tikos.socket"}) {
        struct stat st {};
        ASSERT_EQ(
            ::lstat(QFile::encodeName(folder.filePath(QString::fromLatin1(name))).constData(), &st),
            0)
            << name;
        EXPECT_EQ(st.st_mode & 07777, 01600U) << name;
    }
}

TEST_F(SingleInstanceTest, FolderIsMadeWhenMissing) {
    const QString nested = folder.filePath(QStringLiteral("a/b"));
    SingleInstance first(nested);
    EXPECT_TRUE(first.isFirst());
    EXPECT_TRUE(QDir(nested).exists());
    SingleInstance later(nested);
    EXPECT_FALSE(later.isFirst());
}

// Whatever a client sends, the server reads one short line of it at the most and closes the
// connection after its line or a second; only a whole "show" line asks for the window.
TEST_F(SingleInstanceTest, EachConnectionGetsOneShortLineAndASecond) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    const std::string path = folder.filePath(QStringLiteral("tikos.socket")).toStdString();
    struct Case {
        const char* peer;
        std::string sends;
        bool endless;
        int asks;
    };
    const auto cases = std::to_array<Case>({
        {"64 MiB without a line break", "", true, 0},
        {"a line longer than any request", std::string(100, 'x') + "\n", false, 0},
        {"show without its line break, held open", "show", false, 0},
        {"nothing, held open", "", false, 0},
        {"show, held open", "show\n", false, 1},
        {"show three times on one connection", "show\nshow\nshow\n", false, 1},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peer);
        const int before = static_cast<int>(asked.count());
        const auto start = std::chrono::steady_clock::now();
        Peer peer([&] { return sendAndWaitForTheClose(path, c.sends, c.endless); });
        const auto result = peer.wait(10000);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(result, std::optional<int>(Closed))
            << "1: not closed within 3 s, 2: no connection, 3: all 64 MiB were taken";
        std::cout << c.peer << ": ended after " << took.count() << " ms\n";
        QTest::qWait(20);
        EXPECT_EQ(asked.count() - before, c.asks);
    }
    const int before = static_cast<int>(asked.count());
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.isFirst());
    EXPECT_TRUE(test::waitUntil([&] { return asked.count() == before + 1; }, 5000))
        << "a later start no longer reaches the running one";
}

// Hundreds of connections held open by one client: the server takes a few at a time (it runs
// with few descriptors to spare, as a process near its limit would), never stops listening, and
// a later start that comes meanwhile still reaches it.
TEST_F(SingleInstanceTest, ManyHeldConnectionsNeitherUseUpDescriptorsNorKeepALaterStartOut) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    const std::string path = folder.filePath(QStringLiteral("tikos.socket")).toStdString();
    std::array<int, 2> report{};
    ASSERT_EQ(::pipe2(report.data(), O_CLOEXEC | O_NONBLOCK), 0);
    const int base = openDescriptors();
    const DescriptorLimit limit(40);
    Peer peer([&] { return holdConnections(path, 300, report[1]); });
    ::close(report[1]);
    int held = 0;
    ASSERT_TRUE(test::waitUntil([&] { return ::read(report[0], &held, sizeof held) > 0; }, 10000));
    ::close(report[0]);
    ASSERT_GT(held, static_cast<int>(SingleInstance::kMaxConnections));

    bool laterFirst = true;
    QThread* laterStart = QThread::create([&] {
        SingleInstance later(folder.path());
        laterFirst = later.isFirst();
    });
    laterStart->start();
    int most = 0;
    EXPECT_EQ(peer.wait(20000, [&] { most = std::max(most, openDescriptors() - base); }),
              std::optional<int>(Closed))
        << "the held connections were not all closed by the server";
    EXPECT_TRUE(laterStart->wait(10000));
    delete laterStart;
    EXPECT_FALSE(laterFirst);
    EXPECT_TRUE(test::waitUntil([&] { return asked.count() == 1; }, 5000))
        << "the later start did not reach the running one";
    std::cout << held << " connections held; at most " << most << " descriptors more in use\n";
    EXPECT_LE(most, static_cast<int>(SingleInstance::kMaxConnections) + 6);
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("tikos.socket"))).exists());
}

// With no descriptor left the server cannot take a connection; it goes on listening, and takes
// the waiting one as soon as it can.
TEST_F(SingleInstanceTest, NoDescriptorToAcceptWithDoesNotEndTheListening) {
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.isFirst());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    const std::string path = folder.filePath(QStringLiteral("tikos.socket")).toStdString();
    std::vector<int> fillers;
    std::optional<Peer> peer;
    {
        const DescriptorLimit limit(4);
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            fillers.push_back(fd);
        }
        peer.emplace([&] {
            for (const int fd : fillers) {
                ::close(fd);
            }
            return sendAndWaitForTheClose(path, "show\n", false);
        });
        QTest::qWait(300);
        EXPECT_EQ(asked.count(), 0) << "taken without a descriptor?";
        for (const int fd : fillers) {
            ::close(fd);
        }
    }
    EXPECT_EQ(peer->wait(10000), std::optional<int>(Closed));
    EXPECT_TRUE(test::waitUntil([&] { return asked.count() == 1; }, 5000))
        << "the waiting start was not taken once descriptors were free";
    SingleInstance later(folder.path());
    EXPECT_FALSE(later.isFirst());
    EXPECT_TRUE(test::waitUntil([&] { return asked.count() == 2; }, 5000))
        << "the server stopped listening";
}

// The environment variables of one case, put back afterwards.
class Environment {
public:
    Environment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<QByteArray>(qgetenv(name))
                                          : std::nullopt);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Without a runtime folder of the user's own (none named, or the toolkit's stand-in in the
// temporary folder refused because another user made it first), the lock and the socket go to a
// private folder of the program's own in the user's cache folder: never "/tikos.lock".
TEST_F(SingleInstanceTest, ARefusedRuntimeFolderGivesAPrivateOneOfOurOwn) {
    const bool root = ::geteuid() == 0;
    const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const bool rootHadALock = QFileInfo::exists(QStringLiteral("/tikos.lock"));
    enum Made { Nothing, MyPrivateFolder, AFile, AnotherUsersFolder };
    struct Case {
        const char* situation;
        Made runtimeDir; // XDG_RUNTIME_DIR: Nothing leaves it unset
        Made standIn;    // <temporary folder>/runtime-<user>
        bool fallsBack;
    };
    const auto cases = std::to_array<Case>({
        {"a private runtime folder is used as it is", MyPrivateFolder, Nothing, false},
        {"none named, the stand-in is a file", Nothing, AFile, true},
        {"none named, another user made the stand-in", Nothing, AnotherUsersFolder, true},
        {"both another user's", AnotherUsersFolder, AnotherUsersFolder, true},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        if (!root && (c.runtimeDir == AnotherUsersFolder || c.standIn == AnotherUsersFolder)) {
            std::cout << "skipped without root: " << c.situation << "\n";
            continue;
        }
        const Environment environment{"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};
        const QTemporaryDir base(QStringLiteral("/tmp/tikos-rt-XXXXXX"));
        const QString tmp = base.filePath(QStringLiteral("tmp"));
        const QString cache = base.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(tmp));
        ::chmod(QFile::encodeName(tmp).constData(), 01777);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        const auto make = [](Made what, const QString& where) {
            const QByteArray path = QFile::encodeName(where);
            if (what == AFile) {
                QFile file(where);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            } else if (what != Nothing) {
                ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
                if (what == AnotherUsersFolder) {
                    ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
                }
            }
        };
        const QString runtime = base.filePath(QStringLiteral("run"));
        make(c.runtimeDir, runtime);
        if (c.runtimeDir == Nothing) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
        make(c.standIn, tmp + QStringLiteral("/runtime-") + user);

        const QString got = userRuntimeFolder();
        ASSERT_FALSE(got.isEmpty());
        if (c.fallsBack) {
            EXPECT_TRUE(got.startsWith(cache + QLatin1Char('/'))) << got.toStdString();
        } else {
            EXPECT_EQ(got, runtime);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(got).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700U);

        SingleInstance first(got);
        EXPECT_TRUE(first.isFirst());
        EXPECT_TRUE(QFileInfo::exists(got + QStringLiteral("/tikos.lock")));
        QSignalSpy asked(&first, &SingleInstance::activationRequested);
        SingleInstance later(userRuntimeFolder());
        EXPECT_FALSE(later.isFirst()) << "a second start with the same environment ran too";
        EXPECT_TRUE(test::waitUntil([&] { return asked.count() == 1; }, 5000));
    }
    // No folder at all: the start runs, and nothing is made at the root.
    SingleInstance none{QString()};
    EXPECT_TRUE(none.isFirst());
    if (!rootHadALock) {
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tikos.lock")));
    }
}

} // namespace
} // namespace tikos::platform
