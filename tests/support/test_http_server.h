#pragma once

// A small HTTP server for tests: listens on 127.0.0.1 on a port of its own choosing, records the
// exact bytes of every request head it receives and answers as told. It is deliberately dumb: it
// sends the raw bytes it is given, so odd answers (interim 100, chunked, redirections, broken
// lengths) are written out by the test itself.
//
// Every connection is served on its own thread. No wait in here is unbounded: all waits are cut
// into short slices that look at the stop flag, and the destructor stops and joins everything.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tikos::test {

class TestHttpServer {
public:
    // What the server does with one connection once it has read the request head (up to the
    // empty line; anything else that arrived with it is recorded too).
    struct Behaviour {
        enum class Kind {
            Respond,     // send `response`, then close (or hold, see keepOpen)
            NeverAnswer, // send nothing and hold the connection until the client or server ends
            CloseAtOnce, // close without sending a byte
        };
        Kind kind = Kind::Respond;
        std::string response;                    // raw bytes: status line, headers, body
        std::chrono::milliseconds firstDelay{0}; // pause before the first byte
        std::chrono::milliseconds byteGap{0};    // non-zero: one byte at a time, this pause between
        bool keepOpen = false; // after sending, hold the connection open instead of closing it

        // Sends the bytes at once and closes.
        static Behaviour respond(std::string raw);
        // Sends the bytes one by one with `gap` before each byte after the first, then closes.
        static Behaviour trickle(std::string raw, std::chrono::milliseconds gap);
        // Sends the bytes, then holds the connection (a body shorter than its Content-Length
        // then stalls the client).
        static Behaviour respondAndHold(std::string raw);
        static Behaviour neverAnswer();
        static Behaviour closeAtOnce();
    };

    // Starts listening at once; connections not covered by queueBehaviour get `behaviour`.
    explicit TestHttpServer(Behaviour behaviour = Behaviour::respond(okResponse("")));
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    [[nodiscard]] static std::string host() { return "127.0.0.1"; }
    [[nodiscard]] int port() const { return port_; }

    // The behaviour for every later connection that the queue does not cover.
    void setBehaviour(Behaviour behaviour);
    // A behaviour for exactly one later connection; queued ones are used first, in order.
    void queueBehaviour(Behaviour behaviour);

    // The bytes of each request received so far, in order of arrival (closeAtOnce connections
    // record theirs too).
    [[nodiscard]] std::vector<std::string> requests() const;
    [[nodiscard]] int connectionCount() const { return connections_.load(); }
    // Waits until at least `count` requests have been recorded or `timeout` has passed.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // Answer builders.
    // A complete answer with Content-Length; extraHeaders are whole lines without CR LF.
    [[nodiscard]] static std::string response(int status, std::string_view reason,
                                              std::string_view body,
                                              const std::vector<std::string>& extraHeaders = {});
    [[nodiscard]] static std::string okResponse(std::string_view body);
    // A 200 answer in chunked transfer coding, one chunk per element.
    [[nodiscard]] static std::string chunkedResponse(const std::vector<std::string>& chunks);
    // Bytes of every value 0-255 in a fixed pseudo-random order; the same seed gives the same
    // bytes.
    [[nodiscard]] static std::string binaryBody(std::size_t size, unsigned seed = 1);

private:
    void acceptLoop();
    void serve(int fd, Behaviour behaviour);
    Behaviour nextBehaviour();

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    Behaviour default_;
    std::deque<Behaviour> queue_;
    std::vector<std::string> requests_;
    std::vector<std::thread> handlers_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens: a connection there is refused at once.
[[nodiscard]] int refusedPort();

// A listening port whose accept queue is kept full and never served, so a new connection there
// is neither accepted nor refused: the client waits in its connect until its own time-out.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    [[nodiscard]] int port() const { return port_; }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace tikos::test
