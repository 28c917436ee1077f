#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tikos::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a running request looks at its cancel flag.
constexpr milliseconds kCancelPoll{50};
// The longest single wait when nothing else asks for a shorter one.
constexpr milliseconds kIdlePoll{1000};

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

void append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    (void)list.release();
    list.reset(grown);
}

// What the callbacks of one transfer share with the loop that drives it.
struct Transfer {
    std::string body;
    bool outOfMemory = false;
    bool connected = false;
    Clock::time_point lastData;
    std::vector<curl_socket_t> sockets; // the sockets curl has open for this transfer
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    try {
        t->body.append(data, size * count);
    } catch (...) {
        t->outOfMemory = true;
        return 0; // makes curl end the transfer with a write error
    }
    t->lastData = Clock::now();
    return size * count;
}

size_t onHeader(char* /*data*/, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->lastData = Clock::now();
    return size * count;
}

// Called once the TCP connection stands, just before the request goes out: from here on the
// read time-out applies.
int onConnected(void* user, char* /*primaryIp*/, char* /*localIp*/, int /*primaryPort*/,
                int /*localPort*/) {
    auto* t = static_cast<Transfer*>(user);
    t->connected = true;
    t->lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// We open and close the sockets ourselves only to know them: a socket that has become readable
// means data arrived, even when it is half a header line that curl does not report yet.
curl_socket_t onOpenSocket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) {
        return CURL_SOCKET_BAD;
    }
    try {
        t->sockets.push_back(fd);
    } catch (...) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

int onCloseSocket(void* user, curl_socket_t fd) {
    auto* t = static_cast<Transfer*>(user);
    t->sockets.erase(std::remove(t->sockets.begin(), t->sockets.end(), fd), t->sockets.end());
    return ::close(fd);
}

bool dataWaiting(const Transfer& t) {
    std::vector<pollfd> fds;
    fds.reserve(t.sockets.size());
    for (const curl_socket_t fd : t.sockets) {
        fds.push_back({fd, POLLIN, 0});
    }
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) {
        return false;
    }
    return std::any_of(fds.begin(), fds.end(),
                       [](const pollfd& p) { return (p.revents & (POLLIN | POLLHUP)) != 0; });
}

// Resolves the host ourselves and hands the addresses to curl, so that curl's connect time-out
// covers the connect alone. Returns the entry for CURLOPT_RESOLVE, or nothing with `failure` set.
std::optional<std::string> resolveEntry(const HttpRequest& request, std::string& failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(request.host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        failure = "cannot resolve the host name " + request.host + ": " + ::gai_strerror(rc);
        return std::nullopt;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(found, &::freeaddrinfo);
    std::string addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        std::string address;
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
                address = text;
            }
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            if (::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) != nullptr) {
                address = "[" + std::string(text) + "]";
            }
        }
        if (!address.empty() &&
            ("," + addresses + ",").find("," + address + ",") == std::string::npos) {
            addresses += (addresses.empty() ? "" : ",") + address;
        }
    }
    if (addresses.empty()) {
        failure = "the host name " + request.host + " has no usable address";
        return std::nullopt;
    }
    return request.host + ":" + std::to_string(request.port) + ":" + addresses;
}

std::string hostHeader(const HttpRequest& request) {
    return request.port == 80 ? request.host : request.host + ":" + std::to_string(request.port);
}

HttpResponse get(const HttpRequest& request) {
    HttpResponse response;
    const std::string where = hostHeader(request);

    std::string failure;
    const std::optional<std::string> resolved = resolveEntry(request, failure);
    if (!resolved) {
        response.failure = failure;
        return response;
    }

    // Everything curl points into is declared before the handles, so it outlives them: closing
    // a connection calls back into `transfer`, even from the multi handle's cleanup.
    Transfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url =
        "http://" + request.host + ":" + std::to_string(request.port) + request.path;
    Slist resolve;
    append(resolve, *resolved);
    // Our own header lines, in our order; curl then adds none of its own for these names.
    Slist headers;
    append(headers, "Host: " + where);
    append(headers, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    append(headers, "Accept-Encoding: identity");
    append(headers, "User-Agent: Mozilla/3.0 (compatible; Indy Library)");

    initCurlOnce();
    std::unique_ptr<CURL, CurlEasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        response.failure = "cannot start an HTTP transfer";
        return response;
    }

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
    // The environment's proxies are not ours to use.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // 0 leaves curl's own limit, longer than the system lets a connect wait anyway.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &onOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &onCloseSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &transfer);

    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
        response.failure = "cannot start an HTTP transfer";
        return response;
    }
    // Taken off again before either handle is cleaned up.
    struct Detach {
        CURLM* m;
        CURL* h;
        ~Detach() { curl_multi_remove_handle(m, h); }
    } detach{multi.get(), e};

    const milliseconds readTimeout = request.readTimeout;
    std::string abortReason;
    int running = 1;
    while (true) {
        // Look before curl reads: once it has, the bytes are gone from the socket.
        if (transfer.connected && dataWaiting(transfer)) {
            transfer.lastData = Clock::now();
        }
        if (const CURLMcode mc = curl_multi_perform(multi.get(), &running); mc != CURLM_OK) {
            abortReason = std::string("the HTTP transfer failed: ") + curl_multi_strerror(mc);
            break;
        }
        if (running == 0) {
            break;
        }
        if (request.cancelled && request.cancelled()) {
            abortReason = "the request was cancelled";
            break;
        }
        milliseconds wait = request.cancelled ? kCancelPoll : kIdlePoll;
        if (transfer.connected && readTimeout.count() > 0) {
            const auto idle = Clock::now() - transfer.lastData;
            if (idle >= readTimeout) {
                abortReason = "no data from " + where + " within " +
                              std::to_string(readTimeout.count()) + " ms";
                break;
            }
            wait = std::min(wait, std::chrono::ceil<milliseconds>(readTimeout - idle));
        }
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }

    if (!abortReason.empty()) {
        response.failure = abortReason;
        return response;
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
            result = msg->data.result;
        }
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    if (transfer.outOfMemory) {
        response.failure = "the answer from " + where + " does not fit in memory";
    } else if (result == CURLE_COULDNT_CONNECT) {
        response.failure = "cannot connect to " + where + ": " + detail;
    } else if (result == CURLE_OPERATION_TIMEDOUT && !transfer.connected) {
        response.failure = "no connection to " + where + " within " +
                           std::to_string(request.connectTimeout.count()) + " ms";
    } else if (result != CURLE_OK) {
        response.failure = "the transfer from " + where + " failed: " + detail;
    } else if (response.status < 200 || response.status > 299) {
        response.failure = where + " answered with status " + std::to_string(response.status);
    } else {
        response.ok = true;
        response.body = std::move(transfer.body);
    }
    return response;
}

} // namespace

HttpResponse httpGet(const HttpRequest& request) {
    try {
        return get(request);
    } catch (const std::exception& e) {
        HttpResponse response;
        response.failure = std::string("the HTTP request failed: ") + e.what();
        return response;
    } catch (...) {
        HttpResponse response;
        response.failure = "the HTTP request failed";
        return response;
    }
}

} // namespace tikos::platform
