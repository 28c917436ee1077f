#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct addrinfo;

namespace tikos::platform {

// One plain-HTTP GET, in the exact form the update servers have always received:
//
//   GET <path> HTTP/1.1
//   Host: <host>
//   Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8
//   Accept-Encoding: identity
//   User-Agent: Mozilla/3.0 (compatible; Indy Library)
//
// and nothing else. Proxies named in the environment are not used, redirections are not
// followed, interim 1xx answers are read past and a chunked body is decoded; the body is
// otherwise taken byte for byte. Only a whole 200 answer counts: any other status (204 and 206
// too), a body in a content coding or a transfer coding other than chunked, a body larger than
// the request's limit and an answer not complete by its deadline are failures.
struct HttpRequest {
    std::string host; // bare host name
    // The program always talks to port 80; other ports exist for tests, and then the Host
    // header carries "host:port" as HTTP asks.
    int port = 80;
    std::string path; // "/verze/tikos.txt"
    // Bounds the TCP connect. The host name is resolved before this wait starts and is not
    // counted in it. 0: no limit of our own.
    std::chrono::milliseconds connectTimeout{0};
    // Bounds each wait for further data of the answer (status line, headers, body) once the
    // connection stands, not the answer as a whole. 0: wait without limit.
    std::chrono::milliseconds readTimeout{0};
    // Bounds the whole request, from the name lookup to the last byte. 0: no limit of our own.
    std::chrono::milliseconds deadline{0};
    // The largest body accepted; a larger one (announced or received) fails the request.
    std::size_t maxBodyBytes = std::size_t{64} * 1024;
    // Optional; asked several times a second while the request runs, true aborts it. The name
    // lookup is abandoned too: it runs on a thread of its own that nothing waits for.
    std::function<bool()> cancelled;
    // Optional: the body goes here piece by piece as it arrives instead of into the response;
    // false fails the request (the receiver could not keep it).
    std::function<bool(std::string_view)> bodySink;
    // The name lookup; getaddrinfo unless a test puts a slow one in its place.
    std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** out)>
        lookup;
};

// What kind of thing went wrong, for a caller that tells the user in words of its own.
enum class HttpFailure {
    None,      // the request succeeded
    NoHost,    // the host name could not be resolved
    NoServer,  // no connection: refused, unreachable, no usable address
    TimedOut,  // the connect, a wait for data or the whole request ran out of time
    Broken,    // the connection broke or closed before the whole answer had come
    Status,    // a whole answer with a status other than 200 (see status)
    BadAnswer, // not HTTP, or framing or codings we cannot take
    TooLarge,  // the body is larger than the request's limit, or than memory
    NotStored, // the body's receiver could not keep it
    Cancelled, // the caller cancelled it
    Other,     // a bad request or an error of our own
};

struct HttpResponse {
    bool ok = false;     // the whole answer arrived with status 200
    long status = 0;     // the final status, 0 when no answer came
    std::string body;    // the body; empty unless ok, and always with a bodySink
    std::string failure; // what went wrong, in plain words; empty when ok
    HttpFailure kind = HttpFailure::None;
};

// Blocks until the answer is complete or the request has failed. Never throws; safe to call
// from several threads at once.
[[nodiscard]] HttpResponse httpGet(const HttpRequest& request);

} // namespace tikos::platform
