#pragma once

#include <chrono>
#include <functional>
#include <string>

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
// otherwise taken byte for byte.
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
    // Optional; asked several times a second while the request runs, true aborts it.
    std::function<bool()> cancelled;
};

struct HttpResponse {
    bool ok = false;     // the whole answer arrived with a status of 200-299
    long status = 0;     // the final status, 0 when no answer came
    std::string body;    // the body; empty unless ok
    std::string failure; // what went wrong, in plain words; empty when ok
};

// Blocks until the answer is complete or the request has failed. Never throws; safe to call
// from several threads at once.
[[nodiscard]] HttpResponse httpGet(const HttpRequest& request);

} // namespace tikos::platform
