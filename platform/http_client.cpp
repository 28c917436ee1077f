#include "platform/http_client.h"

#include "core/conversions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Plain sockets on purpose: the program runs all day and only ever speaks plain HTTP/1.1 on
// port 80, so a general transfer library would cost resident memory for nothing.

namespace tikos::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a running request looks at its cancel flag.
constexpr milliseconds kCancelPoll{50};
// A garbage server must not make us collect an endless header; real ones send a few hundred bytes.
constexpr std::size_t kMaxHeadBytes = std::size_t{100} * 1024;
constexpr const char* kMaxHeadText = "100 KiB";
// The most one receive asks for.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;

// Ends the request; the text becomes the response's failure and the status read so far stays.
class Failure : public std::runtime_error {
public:
    Failure(HttpFailure kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    [[nodiscard]] HttpFailure kind() const { return kind_; }

private:
    HttpFailure kind_;
};

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// strerror_r comes in two forms depending on the C library's feature macros.
[[maybe_unused]] std::string errorFromStrerror(int rc, const char* buffer, int err) {
    return rc == 0 ? std::string(buffer) : "error " + std::to_string(err);
}
[[maybe_unused]] std::string errorFromStrerror(const char* text, const char* /*buffer*/,
                                               int /*err*/) {
    return text;
}

// strerror itself may share one buffer between threads.
std::string systemError(int err) {
    std::array<char, 256> buffer{};
    return errorFromStrerror(::strerror_r(err, buffer.data(), buffer.size()), buffer.data(), err);
}

std::string ms(milliseconds d) {
    return std::to_string(d.count()) + " ms";
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits only: no sign, no blanks, no "0x", and no silent wrap-around.
std::optional<std::uint64_t> parseNumber(std::string_view text, unsigned base) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = base == 16 ? hexDigitValue(c) : (isDigit(c) ? c - '0' : -1);
        if (digit < 0 || value > (UINT64_MAX - static_cast<unsigned>(digit)) / base) {
            return std::nullopt;
        }
        value = value * base + static_cast<unsigned>(digit);
    }
    return value;
}

// "HTTP/1.x NNN reason"; the reason may be empty or left out.
std::optional<long> parseStatusLine(std::string_view line) {
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !isDigit(line[7]) || line[8] != ' ' ||
        (line.size() > 12 && line[12] != ' ')) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> code = parseNumber(line.substr(9, 3), 10);
    if (!code || *code < 100) {
        return std::nullopt;
    }
    return static_cast<long>(*code);
}

// Whether a status line that was cut off could still have become one.
bool couldBeStatusLine(std::string_view partial) {
    const std::string_view start = "HTTP/1.";
    return partial.size() <= start.size() ? start.substr(0, partial.size()) == partial
                                          : partial.substr(0, start.size()) == start;
}

bool validTarget(std::string_view path) {
    return !path.empty() && path.front() == '/' &&
           std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// "host" on port 80, "host:port" otherwise; literal IPv6 addresses in brackets, as HTTP asks.
std::string authority(const HttpRequest& request) {
    std::string host = request.host;
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    return request.port == 80 ? host : host + ":" + std::to_string(request.port);
}

struct Field {
    std::string name;
    std::string value;
};

// A name lookup on a thread of its own. getaddrinfo cannot be interrupted, so a request that is
// cancelled or runs out of time leaves the lookup behind; whichever of the two ends last frees
// the result.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int rc = 0;
    int error = 0;
    addrinfo* result = nullptr;

    Lookup() = default;
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    ~Lookup() {
        if (result != nullptr) {
            ::freeaddrinfo(result);
        }
    }
};

// One request from connect to the last byte of the answer.
class Exchange {
public:
    explicit Exchange(const HttpRequest& request)
        : request_(request), where_(authority(request)),
          closedEarly_(where_ + " closed the connection before the whole body arrived") {
        if (request_.deadline.count() > 0) {
            overall_ = Clock::now() + request_.deadline;
        }
    }

    HttpResponse run() {
        HttpResponse response;
        try {
            check();
            connect();
            send();
            const std::vector<Field> fields = readHead();
            if (status_ != 200) {
                // Whatever body follows is of no use to us; 204 and 206 are not the whole file.
                throw Failure(HttpFailure::Status,
                              where_ + " answered with status " + std::to_string(status_));
            }
            readBody(fields);
            response.ok = true;
            response.body = std::move(body_);
        } catch (const Failure& f) {
            response.failure = f.what();
            response.kind = f.kind();
        } catch (const std::bad_alloc&) {
            outOfMemory(response);
        } catch (const std::length_error&) {
            outOfMemory(response);
        }
        response.status = status_;
        return response;
    }

private:
    void outOfMemory(HttpResponse& response) {
        // Give the memory back before asking for more to say so.
        std::string().swap(body_);
        std::string().swap(in_);
        response.failure = "the answer from " + where_ + " does not fit in memory";
        response.kind = HttpFailure::TooLarge;
    }

    void check() const {
        if (request_.port < 1 || request_.port > 65535) {
            throw Failure(HttpFailure::Other, "cannot connect to " + where_ + ": not a valid port");
        }
        if (!validTarget(request_.path)) {
            throw Failure(HttpFailure::Other, "cannot ask " + where_ + " for \"" + request_.path +
                                                  "\": not a valid path");
        }
    }

    // A wait's own deadline, cut short by the whole request's.
    [[nodiscard]] std::optional<Clock::time_point>
    bounded(std::optional<Clock::time_point> own) const {
        if (!own) {
            return overall_;
        }
        return overall_ ? std::min(*own, *overall_) : own;
    }

    [[nodiscard]] std::optional<Clock::time_point> readDeadline() const {
        if (request_.readTimeout.count() <= 0) {
            return bounded(std::nullopt);
        }
        return bounded(Clock::now() + request_.readTimeout);
    }

    // After a wait ran out: when it was the whole request's time, that is what is said.
    void failIfOverallPassed() const {
        if (overall_ && Clock::now() >= *overall_) {
            throw Failure(HttpFailure::TimedOut,
                          "no complete answer from " + where_ + " within " + ms(request_.deadline));
        }
    }

    void checkCancelled() const {
        if (request_.cancelled && request_.cancelled()) {
            throw Failure(HttpFailure::Cancelled, "the request was cancelled");
        }
    }

    // Waits for `events` on `fd`; false once `deadline` has passed. Looks at the cancel flag
    // before every slice of the wait.
    [[nodiscard]] bool waitFor(int fd, short events,
                               std::optional<Clock::time_point> deadline) const {
        while (true) {
            checkCancelled();
            int timeout = -1;
            if (deadline) {
                const auto left = *deadline - Clock::now();
                if (left <= Clock::duration::zero()) {
                    return false;
                }
                timeout = static_cast<int>(
                    std::min<std::int64_t>(std::chrono::ceil<milliseconds>(left).count(), INT_MAX));
            }
            if (request_.cancelled) {
                const int slice = static_cast<int>(kCancelPoll.count());
                timeout = timeout < 0 ? slice : std::min(timeout, slice);
            }
            pollfd p{fd, events, 0};
            const int rc = ::poll(&p, 1, timeout);
            if (rc > 0) {
                return true; // errors and hang-ups too: the next call on the socket tells which
            }
            if (rc < 0 && errno != EINTR) {
                throw Failure(HttpFailure::Broken,
                              "waiting for " + where_ + " failed: " + systemError(errno));
            }
        }
    }

    // The addresses of the host. The lookup is bounded by the request's deadline and its cancel
    // flag, not by the connect time-out.
    std::shared_ptr<Lookup> resolve(const addrinfo& hints) {
        const std::string port = std::to_string(request_.port);
        auto lookup = std::make_shared<Lookup>();
        if (!request_.lookup) {
            // A literal address needs no lookup at all.
            addrinfo numeric = hints;
            numeric.ai_flags |= AI_NUMERICHOST;
            if (::getaddrinfo(request_.host.c_str(), port.c_str(), &numeric, &lookup->result) ==
                0) {
                return lookup;
            }
            lookup->result = nullptr;
        }
        std::thread([lookup, host = request_.host, port, hints, fn = request_.lookup] {
            addrinfo* found = nullptr;
            const int rc = fn ? fn(host.c_str(), port.c_str(), &hints, &found)
                              : ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            const int err = errno;
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->rc = rc;
            lookup->error = err;
            lookup->result = rc == 0 ? found : nullptr;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();

        std::unique_lock<std::mutex> lock(lookup->mutex);
        while (!lookup->finished) {
            checkCancelled();
            auto slice = std::chrono::duration_cast<Clock::duration>(kCancelPoll);
            if (overall_) {
                const auto left = *overall_ - Clock::now();
                if (left <= Clock::duration::zero()) {
                    throw Failure(HttpFailure::TimedOut, "cannot resolve the host name " +
                                                             request_.host + " within " +
                                                             ms(request_.deadline));
                }
                slice = std::min(slice, left);
            }
            lookup->done.wait_for(lock, slice);
        }
        if (lookup->rc != 0) {
            const std::string why =
                lookup->rc == EAI_SYSTEM ? systemError(lookup->error) : ::gai_strerror(lookup->rc);
            throw Failure(HttpFailure::NoHost,
                          "cannot resolve the host name " + request_.host + ": " + why);
        }
        return lookup;
    }

    void connect() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        const std::shared_ptr<Lookup> found = resolve(hints);

        // Each address gets the connect time-out, all of them together the request's deadline:
        // an address that does not answer does not keep the next one from being tried.
        int lastError = 0;
        bool timedOut = false;
        for (const addrinfo* a = found->result; a != nullptr; a = a->ai_next) {
            Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                              a->ai_protocol));
            if (!s.valid()) {
                lastError = errno;
                continue;
            }
            if (::connect(s.get(), a->ai_addr, a->ai_addrlen) != 0) {
                if (errno != EINPROGRESS && errno != EINTR) {
                    lastError = errno;
                    continue;
                }
                std::optional<Clock::time_point> deadline;
                if (request_.connectTimeout.count() > 0) {
                    deadline = Clock::now() + request_.connectTimeout;
                }
                if (!waitFor(s.get(), POLLOUT, bounded(deadline))) {
                    failIfOverallPassed();
                    timedOut = true;
                    continue;
                }
                int err = 0;
                socklen_t len = sizeof err;
                if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                    err = errno;
                }
                if (err != 0) {
                    lastError = err;
                    continue;
                }
            }
            socket_ = std::move(s);
            return;
        }
        if (timedOut) {
            throw Failure(HttpFailure::TimedOut,
                          "no connection to " + where_ + " within " + ms(request_.connectTimeout));
        }
        throw Failure(HttpFailure::NoServer,
                      "cannot connect to " + where_ + ": " +
                          (lastError != 0 ? systemError(lastError) : "no usable address"));
    }

    void send() {
        const std::string text =
            "GET " + request_.path + " HTTP/1.1\r\nHost: " + where_ +
            "\r\n"
            "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
            "Accept-Encoding: identity\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "\r\n";
        std::string_view left = text;
        while (!left.empty()) {
            // MSG_NOSIGNAL: a peer that has gone must not end the whole program with SIGPIPE.
            const ssize_t n = ::send(socket_.get(), left.data(), left.size(), MSG_NOSIGNAL);
            if (n >= 0) {
                left.remove_prefix(static_cast<std::size_t>(n));
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!waitFor(socket_.get(), POLLOUT, readDeadline())) {
                    failIfOverallPassed();
                    throw Failure(HttpFailure::TimedOut, "could not send the request to " + where_ +
                                                             " within " + ms(request_.readTimeout));
                }
            } else if (errno != EINTR) {
                throw Failure(HttpFailure::Broken,
                              "the connection to " + where_ + " broke: " + systemError(errno));
            }
        }
    }

    // Appends what the next receive brings to `into`, at most `most` bytes; 0 when the server
    // has closed the connection.
    std::size_t receive(std::string& into, std::size_t most) {
        while (true) {
            if (!waitFor(socket_.get(), POLLIN, readDeadline())) {
                failIfOverallPassed();
                throw Failure(HttpFailure::TimedOut,
                              "no data from " + where_ + " within " + ms(request_.readTimeout));
            }
            const std::size_t old = into.size();
            into.resize(old + most);
            const ssize_t n = ::recv(socket_.get(), into.data() + old, most, 0);
            const int err = errno;
            into.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
                throw Failure(HttpFailure::Broken,
                              "the connection to " + where_ + " broke: " + systemError(err));
            }
        }
    }

    [[nodiscard]] std::size_t buffered() const { return in_.size() - pos_; }

    // More bytes into the line buffer; false at the end of the connection.
    bool fill() {
        if (pos_ == in_.size()) {
            in_.clear();
            pos_ = 0;
        } else if (pos_ >= kReadSize) {
            in_.erase(0, pos_);
            pos_ = 0;
        }
        return receive(in_, kReadSize) > 0;
    }

    // The next line without its line end (CR LF or a bare LF); nothing when the connection ends
    // first, with the partial line left in the buffer. The line's bytes are taken from
    // `allowance`; a line that would need more fails with `tooLong`.
    std::optional<std::string> readLine(std::size_t& allowance, const std::string& tooLong) {
        std::size_t searched = 0; // counted from pos_, which fill() may move
        while (true) {
            const std::size_t nl = in_.find('\n', pos_ + searched);
            if (nl != std::string::npos) {
                const std::size_t length = nl - pos_ + 1;
                if (length > allowance) {
                    throw Failure(HttpFailure::BadAnswer, tooLong);
                }
                allowance -= length;
                std::string line = in_.substr(pos_, nl - pos_);
                pos_ = nl + 1;
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return line;
            }
            searched = buffered();
            if (searched >= allowance) {
                throw Failure(HttpFailure::BadAnswer, tooLong);
            }
            if (!fill()) {
                return std::nullopt;
            }
        }
    }

    // Reads status lines and header blocks up to the final answer's; interim 1xx answers are
    // read past. Sets status_ from the final status line.
    std::vector<Field> readHead() {
        std::size_t allowance = kMaxHeadBytes; // for all the heads together
        const std::string tooLong =
            "the header of the answer from " + where_ + " is longer than " + kMaxHeadText;
        while (true) {
            const std::optional<std::string> statusLine = readLine(allowance, tooLong);
            if (!statusLine) {
                const std::string_view partial = std::string_view(in_).substr(pos_);
                if (!couldBeStatusLine(partial)) {
                    throw Failure(HttpFailure::BadAnswer, where_ + " did not answer in HTTP");
                }
                throw Failure(HttpFailure::Broken,
                              where_ + (partial.empty()
                                            ? " closed the connection without an answer"
                                            : " closed the connection in the middle of the "
                                              "status line"));
            }
            const std::optional<long> status = parseStatusLine(*statusLine);
            if (!status) {
                throw Failure(HttpFailure::BadAnswer, where_ + " did not answer in HTTP");
            }
            // 101 would switch protocols, which we never ask for: it counts as a final answer.
            const bool interim = *status < 200 && *status != 101;
            if (!interim) {
                status_ = *status;
            }
            std::vector<Field> fields;
            while (true) {
                std::optional<std::string> line = readLine(allowance, tooLong);
                if (!line) {
                    throw Failure(
                        HttpFailure::Broken,
                        where_ + " closed the connection before the end of the answer's header");
                }
                if (line->empty()) {
                    break;
                }
                if (isSpace(line->front())) {
                    // An old-style continuation of the field before.
                    if (!fields.empty()) {
                        fields.back().value += " ";
                        fields.back().value += trim(*line);
                    }
                    continue;
                }
                const std::size_t colon = line->find(':');
                if (colon == std::string::npos) {
                    continue; // not a field; nothing we could use
                }
                fields.push_back({line->substr(0, colon),
                                  std::string(trim(std::string_view(*line).substr(colon + 1)))});
            }
            if (!interim) {
                return fields;
            }
        }
    }

    // The values of all fields called `name`, as one comma-separated list.
    static std::string fieldList(const std::vector<Field>& fields, std::string_view name) {
        std::string list;
        for (const Field& f : fields) {
            if (equalsNoCase(f.name, name)) {
                list += (list.empty() ? "" : ",") + f.value;
            }
        }
        return list;
    }

    static std::vector<std::string_view> splitList(std::string_view list) {
        std::vector<std::string_view> items;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view item = trim(list.substr(0, comma));
            if (!item.empty()) {
                items.push_back(item);
            }
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
        return items;
    }

    [[noreturn]] void tooLarge() const {
        throw Failure(HttpFailure::TooLarge, "the answer from " + where_ + " is larger than " +
                                                 std::to_string(request_.maxBodyBytes) + " bytes");
    }

    // Body bytes to their receiver, within the request's limit.
    void deliver(std::string_view bytes) {
        if (bytes.size() > request_.maxBodyBytes - received_) {
            tooLarge();
        }
        received_ += bytes.size();
        if (request_.bodySink) {
            if (!request_.bodySink(bytes)) {
                throw Failure(HttpFailure::NotStored,
                              "the answer from " + where_ + " could not be stored");
            }
        } else {
            body_.append(bytes);
        }
    }

    // Body framing as HTTP/1.1 lays it down, in its order of precedence. A coding we do not
    // decode would hand over something other than the file.
    void readBody(const std::vector<Field>& fields) {
        const std::string contentCodings = fieldList(fields, "Content-Encoding");
        for (const std::string_view coding : splitList(contentCodings)) {
            if (!equalsNoCase(coding, "identity")) {
                throw Failure(HttpFailure::BadAnswer,
                              where_ + " sent the body in the content coding \"" +
                                  std::string(coding) + "\"");
            }
        }
        const std::string transfer = fieldList(fields, "Transfer-Encoding");
        if (!transfer.empty()) {
            for (const std::string_view coding : splitList(transfer)) {
                if (!equalsNoCase(coding, "chunked")) {
                    throw Failure(HttpFailure::BadAnswer,
                                  where_ + " sent the body in the transfer coding \"" +
                                      std::string(coding) + "\"");
                }
            }
            readChunked();
            return;
        }
        const bool hasLength = std::any_of(fields.begin(), fields.end(), [](const Field& f) {
            return equalsNoCase(f.name, "Content-Length");
        });
        if (!hasLength) {
            readToClose();
            return;
        }
        // Repeated values are allowed when they agree; anything else leaves the end unknown.
        std::optional<std::uint64_t> length;
        const std::string values = fieldList(fields, "Content-Length");
        for (const std::string_view value : splitList(values)) {
            const std::optional<std::uint64_t> n = parseNumber(value, 10);
            if (!n || (length && *n != *length)) {
                throw Failure(HttpFailure::BadAnswer, where_ + " sent an invalid Content-Length");
            }
            length = n;
        }
        if (!length) {
            throw Failure(HttpFailure::BadAnswer, where_ + " sent an invalid Content-Length");
        }
        if (*length > request_.maxBodyBytes) {
            tooLarge();
        }
        if (!request_.bodySink) {
            body_.reserve(static_cast<std::size_t>(*length));
        }
        readExactly(*length);
    }

    // `count` bytes of body, first from the line buffer, then straight from the socket.
    void readExactly(std::uint64_t count) {
        const auto fromBuffer =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered()));
        deliver(std::string_view(in_).substr(pos_, fromBuffer));
        pos_ += fromBuffer;
        count -= fromBuffer;
        while (count > 0) {
            chunk_.clear();
            const std::size_t got = receive(
                chunk_, static_cast<std::size_t>(std::min<std::uint64_t>(count, kReadSize)));
            if (got == 0) {
                throw Failure(HttpFailure::Broken, closedEarly_);
            }
            deliver(chunk_);
            count -= got;
        }
    }

    void readToClose() {
        deliver(std::string_view(in_).substr(pos_));
        pos_ = in_.size();
        while (true) {
            chunk_.clear();
            if (receive(chunk_, kReadSize) == 0) {
                return;
            }
            deliver(chunk_);
        }
    }

    void readChunked() {
        const std::string lineTooLong =
            "a chunk header from " + where_ + " is longer than " + kMaxHeadText;
        while (true) {
            std::size_t allowance = kMaxHeadBytes;
            const std::optional<std::string> line = readLine(allowance, lineTooLong);
            if (!line) {
                throw Failure(HttpFailure::Broken, closedEarly_);
            }
            // Chunk extensions after ';' mean nothing to us.
            const std::string_view sizeText =
                trim(std::string_view(*line).substr(0, line->find(';')));
            const std::optional<std::uint64_t> size = parseNumber(sizeText, 16);
            if (!size) {
                throw Failure(HttpFailure::BadAnswer, where_ + " sent an invalid chunk size");
            }
            if (*size == 0) {
                break;
            }
            if (*size > request_.maxBodyBytes - received_) {
                tooLarge();
            }
            readExactly(*size);
            allowance = kMaxHeadBytes;
            const std::optional<std::string> end = readLine(allowance, lineTooLong);
            if (!end) {
                throw Failure(HttpFailure::Broken, closedEarly_);
            }
            if (!end->empty()) {
                throw Failure(HttpFailure::BadAnswer,
                              where_ + " sent a chunk longer than its size");
            }
        }
        // Trailer fields, up to the empty line. The body is complete already, so a server that
        // closes before that line has still given us all we need.
        std::size_t allowance = kMaxHeadBytes;
        const std::string trailerTooLong =
            "the trailer of the answer from " + where_ + " is longer than " + kMaxHeadText;
        while (true) {
            const std::optional<std::string> line = readLine(allowance, trailerTooLong);
            if (!line || line->empty()) {
                return;
            }
        }
    }

    const HttpRequest& request_;
    const std::string where_;
    const std::string closedEarly_;
    Socket socket_;
    std::string in_;      // received bytes of the head and of chunk framing
    std::size_t pos_ = 0; // where in in_ the unread bytes start
    long status_ = 0;
    std::optional<Clock::time_point> overall_;
    std::string body_;
    std::string chunk_;          // one receive of body bytes on their way to deliver()
    std::uint64_t received_ = 0; // body bytes delivered so far
};

} // namespace

HttpResponse httpGet(const HttpRequest& request) {
    try {
        return Exchange(request).run();
    } catch (const std::exception& e) {
        HttpResponse response;
        response.failure = std::string("the HTTP request failed: ") + e.what();
        response.kind = HttpFailure::Other;
        return response;
    } catch (...) {
        HttpResponse response;
        response.failure = "the HTTP request failed";
        response.kind = HttpFailure::Other;
        return response;
    }
}

} // namespace tikos::platform
