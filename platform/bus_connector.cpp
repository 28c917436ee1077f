#include "platform/bus_connector.h"

#include "core/conversions.h"
#include "platform/desktop_session.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace tikos::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One question's wait; a bus that has not answered is asked again after a pause that doubles.
constexpr milliseconds kAskWithin{5000};
constexpr milliseconds kFirstPause{1000};
constexpr milliseconds kLastPause{30000};
// Where accessibility goes while the session bus does not answer and the X display names no
// accessibility bus: a name that refuses every connection at once.
constexpr const char* kNoAccessibilityBus = "unix:path=/dev/null";

int indexOf(MessageBus bus) {
    return bus == MessageBus::System ? 1 : 0;
}

QDBusConnection connectionOf(int index) {
    return index == 1 ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

// What the workers and the user-interface thread share. A worker keeps it alive as long as it
// runs, so a worker still waiting when the program ends touches nothing that is gone.
struct Shared {
    Shared() : sessionAnswered(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Shared() {
        if (sessionAnswered >= 0) {
            ::close(sessionAnswered);
        }
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    std::mutex mutex;
    std::array<bool, 2> asking{};   // a worker asks this bus (set before the workers start)
    std::array<bool, 2> answered{}; // the bus has answered
    QObject* relay = nullptr;       // on the user-interface thread; null once it is gone
    // Told when the session bus answers. The start waits on it with a time-out the kernel
    // counts: a waiting condition counts to a moment of the monotonic clock, which a test's
    // shifted clock (libfaketime) moves far ahead.
    const int sessionAnswered;
};

std::shared_ptr<Shared>& shared() {
    static std::shared_ptr<Shared> s;
    return s;
}

struct Waiting {
    QPointer<QObject> context;
    std::function<void(const QDBusConnection&)> use;
};

// Those waiting for each bus; the user-interface thread's alone.
std::array<std::deque<Waiting>, 2>& waiting() {
    static std::array<std::deque<Waiting>, 2> w;
    return w;
}

// Each is taken off the list before it runs, so that one asking anew while the rest wait comes
// after them.
void runWaiting(int index) {
    auto& list = waiting()[static_cast<std::size_t>(index)];
    while (!list.empty()) {
        Waiting w = std::move(list.front());
        list.pop_front();
        if (!w.context.isNull()) {
            w.use(connectionOf(index));
        }
    }
}

void reportAnswer(const std::shared_ptr<Shared>& s, int index) {
    const std::lock_guard lock(s->mutex);
    s->answered[static_cast<std::size_t>(index)] = true;
    if (index == 0 && s->sessionAnswered >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(s->sessionAnswered, &one, sizeof one);
    }
    if (s->relay != nullptr) {
        QMetaObject::invokeMethod(
            s->relay, [index] { runWaiting(index); }, Qt::QueuedConnection);
    }
}

void askUntilAnswered(const std::shared_ptr<Shared>& s, int index,
                      const std::vector<std::string>& sockets) {
    milliseconds pause = kFirstPause;
    while (askBus(sockets, kAskWithin) == BusAnswer::Silent) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLastPause);
    }
    reportAnswer(s, index);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string runtimeBusSocket() {
    const std::string folder = environment("XDG_RUNTIME_DIR");
    return folder.empty() ? std::string() : folder + "/bus";
}

// An address value with its %XX escapes undone.
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hexDigitValue(value[i + 1]) >= 0 &&
            hexDigitValue(value[i + 2]) >= 0) {
            out +=
                static_cast<char>(hexDigitValue(value[i + 1]) * 16 + hexDigitValue(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Waits for the descriptor to be ready for `events` until the deadline; false at the deadline.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return true; // the read or write that follows tells what is wrong
        }
    }
}

// The first words of the bus's authentication: a NUL byte, then our user id, as the bus
// library sends them. Any answer at all, or the end of the connection, means the bus is there
// and awake.
BusAnswer greet(int fd, Clock::time_point deadline) {
    std::string hello(1, '\0');
    hello += "AUTH EXTERNAL ";
    for (char c : std::to_string(::getuid())) {
        static constexpr std::string_view kHex = "0123456789abcdef";
        hello += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
        hello += kHex[static_cast<unsigned char>(c) & 0xf];
    }
    hello += "\r\n";
    std::size_t sent = 0;
    while (sent < hello.size()) {
        const ssize_t n = ::send(fd, hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline)) {
                return BusAnswer::Silent;
            }
        } else {
            return BusAnswer::Answered; // it has ended the connection
        }
    }
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline)) {
            return BusAnswer::Silent;
        }
        char c = 0;
        const ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        return BusAnswer::Answered;
    }
}

// The accessibility bus's address that the accessibility service puts on the X display's root
// window for programs that cannot ask the session bus; empty when there is none.
QByteArray accessibilityBusOnDisplay() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return {};
    }
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t name = internAtom(c, "AT_SPI_BUS");
    if (screen == nullptr || name == XCB_ATOM_NONE) {
        return {};
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, name, XCB_ATOM_STRING, 0, 1024), nullptr);
    QByteArray address;
    if (reply != nullptr && reply->format == 8) {
        address = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                             xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return address;
}

// The toolkit asks the session bus, on this thread and without a time limit, when it makes its
// accessibility bridge (at the first window) and when it makes a menu bar (whether a global
// menu takes it). Its accessibility bridge reads an address given in AT_SPI_BUS_ADDRESS instead
// of asking the session bus; it is made here, while the variable is set, and the variable goes
// again so that programs started from Tikoš ask their own session bus.
void keepToolkitOffSessionBus() {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) {
        return; // the user's own choice; the toolkit does not ask the session bus then
    }
    const QByteArray address = accessibilityBusOnDisplay();
    qputenv("AT_SPI_BUS_ADDRESS", address.isEmpty() ? QByteArray(kNoAccessibilityBus) : address);
    [[maybe_unused]] const bool active = QAccessible::isActive();
    qunsetenv("AT_SPI_BUS_ADDRESS");
    std::fprintf(stderr,
                 "Tikoš: the session bus does not answer; going on without it until it does%s\n",
                 address.isEmpty() ? " (accessibility is off for this run)" : "");
}

} // namespace

std::vector<std::string> socketsOfAddress(const std::string& address) {
    std::vector<std::string> sockets;
    for (const std::string& entry : split(address, ';')) {
        if (entry.empty()) {
            continue;
        }
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos || entry.substr(0, colon) != "unix") {
            return {};
        }
        std::string socket;
        for (const std::string& pair : split(entry.substr(colon + 1), ',')) {
            const std::size_t eq = pair.find('=');
            const std::string key = pair.substr(0, eq);
            const std::string value =
                eq == std::string::npos ? std::string() : unescaped(pair.substr(eq + 1));
            if (key == "path") {
                socket = value;
            } else if (key == "abstract") {
                socket = "@" + value;
            } else if (key == "runtime" && value == "yes") {
                socket = runtimeBusSocket();
            }
        }
        if (socket.empty() || socket == "@") {
            return {}; // a listening form (dir=, tmpdir=), not one to connect to
        }
        sockets.push_back(socket);
    }
    return sockets;
}

std::vector<std::string> localBusSockets(MessageBus bus) {
    if (bus == MessageBus::System) {
        const std::string address = environment("DBUS_SYSTEM_BUS_ADDRESS");
        return socketsOfAddress(address.empty() ? "unix:path=/var/run/dbus/system_bus_socket"
                                                : address);
    }
    const std::string address = environment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) {
        return socketsOfAddress(address);
    }
    // Without an address the bus library takes the session's bus in the runtime folder when
    // there is one, or starts a bus: that is left to it.
    struct stat st {};
    const std::string socket = runtimeBusSocket();
    if (!socket.empty() && ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_uid == ::getuid()) {
        return {socket};
    }
    return {};
}

BusAnswer askBus(const std::vector<std::string>& sockets, std::chrono::milliseconds within) {
    const Clock::time_point deadline = Clock::now() + within;
    for (const std::string& name : sockets) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const bool abstract = !name.empty() && name[0] == '@';
        if (name.size() >= sizeof(address.sun_path)) {
            continue;
        }
        std::copy(name.begin(), name.end(), address.sun_path);
        if (abstract) {
            address.sun_path[0] = '\0';
        }
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                                                   (abstract ? 0 : 1));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return BusAnswer::Silent; // out of descriptors: asked again later
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EINPROGRESS) {
                return BusAnswer::Silent; // its queue is full: it takes nothing in
            }
            continue; // nothing listens there
        }
        const BusAnswer answer = greet(fd, deadline);
        ::close(fd);
        return answer;
    }
    return BusAnswer::Absent;
}

void startBusConnector(std::chrono::milliseconds wait) {
    auto s = std::make_shared<Shared>();
    shared() = s;
    auto* relay = new QObject(QCoreApplication::instance());
    s->relay = relay;
    QObject::connect(relay, &QObject::destroyed, [s] {
        const std::lock_guard lock(s->mutex);
        s->relay = nullptr;
    });
    for (const auto bus : {MessageBus::Session, MessageBus::System}) {
        std::vector<std::string> sockets = localBusSockets(bus);
        if (sockets.empty()) {
            continue; // left to the toolkit, as it always was
        }
        const int index = indexOf(bus);
        s->asking[static_cast<std::size_t>(index)] = true;
        std::thread(askUntilAnswered, s, index, std::move(sockets)).detach();
    }
    bool answered = !s->asking[0];
    if (!answered && s->sessionAnswered >= 0) {
        pollfd p{s->sessionAnswered, POLLIN, 0};
        int n = 0;
        do {
            n = ::poll(&p, 1, static_cast<int>(wait.count()));
        } while (n < 0 && errno == EINTR);
        answered = n > 0;
    }
    if (!answered) {
        keepToolkitOffSessionBus();
    }
}

void whenBusAnswers(MessageBus bus, QObject* context,
                    std::function<void(const QDBusConnection&)> use) {
    const int index = indexOf(bus);
    auto& list = waiting()[static_cast<std::size_t>(index)];
    bool now = true;
    if (const std::shared_ptr<Shared>& s = shared()) {
        const std::lock_guard lock(s->mutex);
        const auto i = static_cast<std::size_t>(index);
        now = !s->asking[i] || (s->answered[i] && list.empty());
    }
    if (now) {
        use(connectionOf(index));
        return;
    }
    list.push_back({context, std::move(use)});
}

} // namespace tikos::platform
