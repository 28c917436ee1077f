#include "support/test_http_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tikos::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every blocking wait is cut into slices of this length so that a stop is noticed quickly.
constexpr milliseconds kSlice{20};
// How long a request head may take to arrive before the server gives up on the connection.
constexpr milliseconds kRequestLimit{10000};
// How long a closing connection waits for the client to close its side first.
constexpr milliseconds kLingerLimit{1000};
// "Until the client or the server ends it"; the stop flag still cuts it short.
constexpr milliseconds kHoldLimit{std::chrono::hours(1)};

void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

int boundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("getsockname failed");
    }
    return ntohs(addr.sin_port);
}

// A socket bound to 127.0.0.1 on a free port.
int boundSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in addr = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

// Waits one slice for `events`; true when they are there.
bool pollSlice(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, static_cast<int>(kSlice.count())) > 0;
}

// Sleeps for `d`, in slices; false when the server is stopping.
bool pause(milliseconds d, const std::atomic<bool>& stop) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
        if (stop.load()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - Clock::now()));
    }
    return !stop.load();
}

// Sends all bytes; false when the client went away or the server is stopping.
bool sendAll(int fd, std::string_view bytes, const std::atomic<bool>& stop) {
    while (!bytes.empty()) {
        if (stop.load()) {
            return false;
        }
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollSlice(fd, POLLOUT);
        } else {
            return false;
        }
    }
    return true;
}

// Waits until the client closes its side (or sends something), the limit passes, or a stop.
void waitForClient(int fd, milliseconds limit, const std::atomic<bool>& stop) {
    const auto until = Clock::now() + limit;
    std::array<char, 4096> buf{};
    while (!stop.load() && Clock::now() < until) {
        if (!pollSlice(fd, POLLIN)) {
            continue;
        }
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return;
        }
    }
}

} // namespace

TestHttpServer::Behaviour TestHttpServer::Behaviour::respond(std::string raw) {
    Behaviour b;
    b.response = std::move(raw);
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::trickle(std::string raw, milliseconds gap) {
    Behaviour b = respond(std::move(raw));
    b.byteGap = gap;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::respondAndHold(std::string raw) {
    Behaviour b = respond(std::move(raw));
    b.keepOpen = true;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::neverAnswer() {
    Behaviour b;
    b.kind = Kind::NeverAnswer;
    return b;
}

TestHttpServer::Behaviour TestHttpServer::Behaviour::closeAtOnce() {
    Behaviour b;
    b.kind = Kind::CloseAtOnce;
    return b;
}

TestHttpServer::TestHttpServer(Behaviour behaviour) : default_(std::move(behaviour)) {
    listenFd_ = boundSocket();
    if (::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    setNonBlocking(listenFd_);
    port_ = boundPort(listenFd_);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    stop_.store(true);
    acceptor_.join();
    // The acceptor has ended, so the list of handlers no longer grows.
    for (auto& t : handlers_) {
        t.join();
    }
    ::close(listenFd_);
}

void TestHttpServer::setBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    default_ = std::move(behaviour);
}

void TestHttpServer::queueBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(behaviour));
}

std::vector<std::string> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestHttpServer::waitForRequests(std::size_t count, milliseconds timeout) const {
    const auto until = Clock::now() + timeout;
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (requests_.size() >= count) {
                return true;
            }
        }
        if (Clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

TestHttpServer::Behaviour TestHttpServer::nextBehaviour() {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
        Behaviour b = std::move(queue_.front());
        queue_.pop_front();
        return b;
    }
    return default_;
}

void TestHttpServer::acceptLoop() {
    while (!stop_.load()) {
        if (!pollSlice(listenFd_, POLLIN)) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++connections_;
        Behaviour behaviour = nextBehaviour();
        std::lock_guard lock(mutex_);
        handlers_.emplace_back([this, fd, b = std::move(behaviour)] { serve(fd, b); });
    }
}

void TestHttpServer::serve(int fd, Behaviour behaviour) {
    // Read the request head: everything up to the empty line.
    std::string request;
    const auto until = Clock::now() + kRequestLimit;
    bool complete = false;
    std::array<char, 4096> buf{};
    while (!complete && !stop_.load() && Clock::now() < until) {
        if (!pollSlice(fd, POLLIN)) {
            continue;
        }
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n > 0) {
            request.append(buf.data(), static_cast<std::size_t>(n));
            complete = request.find("\r\n\r\n") != std::string::npos;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    if (!request.empty()) {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    if (complete) {
        switch (behaviour.kind) {
        case Behaviour::Kind::CloseAtOnce:
            break;
        case Behaviour::Kind::NeverAnswer:
            waitForClient(fd, kHoldLimit, stop_);
            break;
        case Behaviour::Kind::Respond: {
            bool sent = pause(behaviour.firstDelay, stop_);
            if (sent && behaviour.byteGap.count() > 0) {
                for (std::size_t i = 0; sent && i < behaviour.response.size(); ++i) {
                    sent = (i == 0 || pause(behaviour.byteGap, stop_)) &&
                           sendAll(fd, std::string_view(behaviour.response).substr(i, 1), stop_);
                }
            } else if (sent) {
                sent = sendAll(fd, behaviour.response, stop_);
            }
            if (sent && behaviour.keepOpen) {
                waitForClient(fd, kHoldLimit, stop_);
            } else if (sent) {
                // Close our side first and let the client read to the end, so that no unread
                // byte turns our close into a reset that could cut the answer short.
                ::shutdown(fd, SHUT_WR);
                waitForClient(fd, kLingerLimit, stop_);
            }
            break;
        }
        }
    }
    ::close(fd);
}

std::string TestHttpServer::response(int status, std::string_view reason, std::string_view body,
                                     const std::vector<std::string>& extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    for (const auto& h : extraHeaders) {
        out += h + "\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

std::string TestHttpServer::okResponse(std::string_view body) {
    return response(200, "OK", body, {"Content-Type: text/plain"});
}

std::string TestHttpServer::chunkedResponse(const std::vector<std::string>& chunks) {
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::array<char, 32> size{};
    for (const auto& c : chunks) {
        std::snprintf(size.data(), size.size(), "%zx\r\n", c.size());
        out += size.data() + c + "\r\n";
    }
    out += "0\r\n\r\n";
    return out;
}

std::string TestHttpServer::binaryBody(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out) {
        c = static_cast<char>(gen() & 0xFF);
    }
    return out;
}

int refusedPort() {
    const int fd = boundSocket();
    const int port = boundPort(fd);
    ::close(fd);
    return port;
}

StalledListener::StalledListener() {
    listenFd_ = boundSocket();
    // A backlog of 0 leaves room for one waiting connection; once that is taken, the kernel
    // drops further connection requests instead of refusing them.
    if (::listen(listenFd_, 0) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("listen failed");
    }
    port_ = boundPort(listenFd_);
    const sockaddr_in addr = loopback(port_);
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Non-blocking: the outcome is read below, once the socket is writable.
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, 200) > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
            err == 0) {
            fillers_.push_back(fd);
            continue;
        }
        // This one was neither accepted nor refused: the queue is full.
        ::close(fd);
        return;
    }
    for (int fd : fillers_) {
        ::close(fd);
    }
    ::close(listenFd_);
    throw std::runtime_error("could not fill the accept queue");
}

StalledListener::~StalledListener() {
    for (int fd : fillers_) {
        ::close(fd);
    }
    ::close(listenFd_);
}

} // namespace tikos::test
