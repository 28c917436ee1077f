/*
 * Runs httpGet against local servers that answer with scripted bytes, and checks the success flag,
 * status, body and failure text of the response. A Behaviour sets what a server sends and whether
 * it then closes, holds the connection or sends byte by byte. The fixture builds the request, and
 * each test changes the fields it is about. Tables cover framing, broken answers and limits; the
 * timing tests compare the measured time with bounds that leave room for a slow machine.
 */
#include "platform/http_client.h"

#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <netdb.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace tikos::platform {
namespace {

using namespace std::chrono_literals;
using test::TestHttpServer;
using Behaviour = TestHttpServer::Behaviour;
using Clock = std::chrono::steady_clock;

class HttpClientTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A dead proxy everywhere a client might look; the requests must reach the servers anyway.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::setenv(name, "http://127.0.0.1:9", 1);
        }
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
    }

    // Fields not set here, such as the deadline and the body limit, keep the defaults of
    // HttpRequest.
    static HttpRequest request(int port, std::chrono::milliseconds connect = 2000ms,
                               std::chrono::milliseconds read = 5000ms) {
        HttpRequest r;
        r.host = TestHttpServer::host();
        r.port = port;
        r.path = "/verze/tikos.txt";
        r.connectTimeout = connect;
        r.readTimeout = read;
        return r;
    }

    // Runs the request and reports how long it took.
    static HttpResponse timedGet(const HttpRequest& r, std::chrono::milliseconds& took) {
        // A steady clock, so a change of the system time during the request does not distort the
        // result.
        const auto start = Clock::now();
        HttpResponse response = httpGet(r);
        // The cast drops fractions of a millisecond, so a wait can read slightly short; lower
        // bounds in the tests sit below the nominal time-out.
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return response;
    }
};

TEST_F(HttpClientTest, SendsExactlyTheRequestDirectlyToTheServer) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse("1511250")));
    // The port is known only once the server exists, so the server comes first.
    HttpRequest r = request(server.port());
    r.path = "/aktualizace/tikos.exe";

    const HttpResponse response = httpGet(r);

    ASSERT_TRUE(response.ok) << response.failure;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "1511250");
    EXPECT_TRUE(response.failure.empty());
    // The request line in origin form also shows that no proxy was asked.
    const std::string expected =
        "GET /aktualizace/tikos.exe HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
        std::to_string(server.port()) +
        "\r\n"
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;"
        "q=0.8\r\n"
        "Accept-Encoding: identity\r\n"
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
        "\r\n";
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0], expected);
}

// Has no field for the failure text: it is expected to be empty exactly when ok is true.
struct AnswerCase {
    const char* name;
    Behaviour behaviour;
    bool ok;
    long status;
    std::string body;
};

// Asks one server that behaves as the case says and checks the answer against it; returns
// how many requests the server saw.
std::size_t expectAnswer(const AnswerCase& c, const HttpRequest& base) {
    SCOPED_TRACE(c.name);
    TestHttpServer server(c.behaviour);
    // The callers pass a request with port 0, and the port of the server just made replaces it
    // here.
    HttpRequest r = base;
    r.port = server.port();
    const HttpResponse response = httpGet(r);
    EXPECT_EQ(response.ok, c.ok) << response.failure;
    EXPECT_EQ(response.status, c.status);
    // Compared inside EXPECT_TRUE so that a mismatch prints at most 200 bytes and not two whole
    // bodies.
    EXPECT_TRUE(response.body == c.body) << response.body.substr(0, 200);
    EXPECT_EQ(response.failure.empty(), c.ok) << response.failure;
    return server.requests().size();
}

TEST_F(HttpClientTest, TakesOnlyWhole200AnswersAndTheirBodiesAsTheyAre) {
    // Opens with the two bytes that begin gzip data, though the rest is plain text. Announced as
    // gzip, it must be refused with an empty body, so the coded bytes are not passed on as if they
    // were the file.
    const std::string notReallyGzip = "\x1f\x8b not compressed at all";
    // Failed answers keep their status but lose their body: the 206 row sends "151" and expects
    // nothing. The chunks "15", "112" and "53" join to "1511253". Without an announced length the
    // close ends the body properly, whereas 5 bytes followed by a close are a failure when 10 were
    // announced.
    const auto cases = std::to_array<AnswerCase>({
        {"200", Behaviour::respond(TestHttpServer::okResponse("1511251")), true, 200, "1511251"},
        {"empty 200", Behaviour::respond(TestHttpServer::okResponse("")), true, 200, ""},
        // Not the whole file: an empty 204, a part of it, a coding we do not decode.
        {"204", Behaviour::respond("HTTP/1.1 204 No Content\r\n\r\n"), false, 204, ""},
        {"206",
         Behaviour::respond(TestHttpServer::response(206, "Partial Content", "151",
                                                     {"Content-Range: bytes 0-2/7"})),
         false, 206, ""},
        {"content coding",
         Behaviour::respond(
             TestHttpServer::response(200, "OK", notReallyGzip, {"Content-Encoding: gzip"})),
         false, 200, ""},
        {"identity content coding",
         Behaviour::respond(
             TestHttpServer::response(200, "OK", "1511250", {"Content-Encoding: identity"})),
         true, 200, "1511250"},
        {"transfer coding other than chunked",
         Behaviour::respond("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
                            "7\r\n1511250\r\n0\r\n\r\n"),
         false, 200, ""},
        {"transfer coding without chunked",
         Behaviour::respond("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n1511250"), false,
         200, ""},
        {"interim 100 before 200",
         Behaviour::respond("HTTP/1.1 100 Continue\r\n\r\n" +
                            TestHttpServer::okResponse("1511252")),
         true, 200, "1511252"},
        {"chunked", Behaviour::respond(TestHttpServer::chunkedResponse({"15", "112", "53"})), true,
         200, "1511253"},
        {"body up to the close",
         Behaviour::respond("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n1511254"), true, 200,
         "1511254"},
        {"404", Behaviour::respond(TestHttpServer::response(404, "Not Found", "<html>no</html>")),
         false, 404, ""},
        {"500", Behaviour::respond(TestHttpServer::response(500, "Internal Server Error", "")),
         false, 500, ""},
        {"body shorter than announced",
         Behaviour::respond("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n15112"), false, 200, ""},
        {"closed without an answer", Behaviour::closeAtOnce(), false, 0, ""},
        {"not HTTP at all", Behaviour::respond("1511250"), false, 0, ""},
    });
    for (const auto& c : cases) {
        // Exactly one request, so a failure is not retried, not even when the server closes
        // without an answer.
        EXPECT_EQ(expectAnswer(c, request(0)), 1U) << c.name;
    }
}

// Answers whose end only the framing tells: the server holds the connection afterwards, so a
// client that waits for the close instead runs into its read time-out.
TEST_F(HttpClientTest, FindsTheEndOfTheBodyByItsFraming) {
    // The chunks of 3 and 4 bytes give "151" and "1250", together "1511250". Extensions after the
    // size are skipped, including one with a semicolon inside quotes, and the trailer fields after
    // the last chunk must not end up in the body.
    const std::string chunkedWithExtras = "HTTP/1.1 200 OK\r\n"
                                          "Transfer-Encoding: chunked\r\n"
                                          "\r\n"
                                          "3;name=value\r\n"
                                          "151\r\n"
                                          "4 ; x=\"y;z\"\r\n"
                                          "1250\r\n"
                                          "0;last\r\n"
                                          "Expires: never\r\n"
                                          "X-Checksum: 1\r\n"
                                          "\r\n";
    // Holds what looks like a last chunk and a new status line. A client that searches for the end
    // instead of counting the bytes of the chunk would stop after "1511250".
    const std::string framingInsideTheData = "1511250\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n";
    // With chunked and a length of 3 both present, going by the length would give "7" and a line
    // end. The 99 announced by the interim 103 must not carry over to the final answer. The filler
    // is inserted at 17, the length of "HTTP/1.1 200 OK" with its line end, so it becomes the
    // first header field.
    const auto cases = std::to_array<AnswerCase>({
        {"chunked wins over Content-Length",
         Behaviour::respondAndHold("HTTP/1.1 200 OK\r\n"
                                   "Content-Length: 3\r\n"
                                   "transfer-encoding: CHUNKED\r\n"
                                   "\r\n"
                                   "7\r\n1511250\r\n0\r\n\r\n"),
         true, 200, "1511250"},
        {"chunk extensions and trailers", Behaviour::respondAndHold(chunkedWithExtras), true, 200,
         "1511250"},
        {"chunked, one byte at a time", Behaviour::trickle(chunkedWithExtras, 1ms), true, 200,
         "1511250"},
        {"framing bytes inside chunk data",
         Behaviour::respondAndHold(TestHttpServer::chunkedResponse({framingInsideTheData, "x"})),
         true, 200, framingInsideTheData + "x"},
        {"bare LF line ends with Content-Length",
         Behaviour::respondAndHold(
             "HTTP/1.1 200 OK\nContent-Type: text/plain\nContent-Length: 7\n\n1511250"),
         true, 200, "1511250"},
        {"bare LF line ends, chunked",
         Behaviour::respondAndHold(
             "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n7\n1511250\n0\n\n"),
         true, 200, "1511250"},
        {"bytes after the announced length are not body",
         Behaviour::respond("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n1511250 and more"), true,
         200, "1511250"},
        {"repeated Content-Length that agrees",
         Behaviour::respondAndHold(
             "HTTP/1.1 200 OK\r\nContent-Length: 7, 7\r\nCONTENT-LENGTH: 7\r\n\r\n1511250"),
         true, 200, "1511250"},
        {"interim answers with headers before the final one",
         Behaviour::respondAndHold("HTTP/1.1 102 Processing\r\n\r\n"
                                   "HTTP/1.1 103 Early Hints\r\n"
                                   "Link: </styl.css>; rel=preload\r\n"
                                   "Content-Length: 99\r\n"
                                   "\r\n" +
                                   TestHttpServer::okResponse("1511250")),
         true, 200, "1511250"},
        {"HTTP/1.0 answer without a length", Behaviour::respond("HTTP/1.0 200 OK\r\n\r\n1511250"),
         true, 200, "1511250"},
        {"a long header line within the limit",
         Behaviour::respondAndHold(TestHttpServer::okResponse("1511250").insert(
             17, "X-Filler: " + std::string(std::size_t{60} * 1024, 'a') + "\r\n")),
         true, 200, "1511250"},
    });
    for (const auto& c : cases) {
        expectAnswer(c, request(0));
    }
}

// Broken or hostile answers fail cleanly; the status stays once a status line has been read.
TEST_F(HttpClientTest, RejectsBrokenAnswers) {
    // A correct head, so in the rows built on it the chunks alone decide and the status is 200.
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Pastes the value in as it is, before a body of 7 bytes. Values such as "+7" and "7x" would
    // therefore fit the body if a lenient number parser took them.
    const auto withLength = [](const std::string& value) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + value + "\r\n\r\n1511250";
    };
    // Each field is 64 to 67 bytes long, harmless by itself, but 2000 of them make about 130 KiB.
    // Only a limit on the sum of the header can refuse this.
    std::string manyFields = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 2000; ++i) {
        manyFields += "X-Filler-" + std::to_string(i) + ": " + std::string(50, 'a') + "\r\n";
    }
    // The length and the body agree, which leaves the size of the header as the reason to refuse.
    manyFields += "Content-Length: 7\r\n\r\n1511250";
    struct Case {
        const char* name;
        Behaviour behaviour;
        // 0 where no final status line was accepted; an interim 100 followed by the close counts
        // as none.
        long status;
        // Null asks just for some failure text, whatever its words.
        const char* failureHas; // may be null
    };
    // 18446744073709551623 is 2 to the 64th plus 7, so it would wrap round to the true length 7.
    // 18446744073709551615 still fits into 64 bits and has to be refused for its size. In the row
    // with chunk size 3, a line end is due after "151" but "1" follows.
    const auto cases = std::to_array<Case>({
        {"last chunk never comes", Behaviour::respond(chunkedHead + "7\r\n1511250\r\n"), 200,
         nullptr},
        {"closed inside a chunk", Behaviour::respond(chunkedHead + "7\r\n151"), 200, nullptr},
        {"chunk size not hex", Behaviour::respond(chunkedHead + "zz\r\n1511250\r\n0\r\n\r\n"), 200,
         nullptr},
        {"chunk size with a sign", Behaviour::respond(chunkedHead + "-7\r\n1511250\r\n0\r\n\r\n"),
         200, nullptr},
        {"chunk size with 0x", Behaviour::respond(chunkedHead + "0x7\r\n1511250\r\n0\r\n\r\n"), 200,
         nullptr},
        // Wraps round to 7 in 64 bits.
        {"chunk size overflowing",
         Behaviour::respond(chunkedHead + "10000000000000007\r\n1511250\r\n0\r\n\r\n"), 200,
         nullptr},
        {"chunk longer than its size",
         Behaviour::respond(chunkedHead + "3\r\n1511250\r\n0\r\n\r\n"), 200, nullptr},
        {"conflicting Content-Length",
         Behaviour::respond("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nContent-Length: 9\r\n\r\n"
                            "1511250"),
         200, nullptr},
        {"Content-Length with a plus", Behaviour::respond(withLength("+7")), 200, nullptr},
        {"Content-Length negative", Behaviour::respond(withLength("-1")), 200, nullptr},
        {"Content-Length with trailing junk", Behaviour::respond(withLength("7x")), 200, nullptr},
        {"Content-Length empty", Behaviour::respond(withLength("")), 200, nullptr},
        {"Content-Length overflowing", Behaviour::respond(withLength("18446744073709551623")), 200,
         nullptr},
        {"Content-Length beyond any memory", Behaviour::respond(withLength("18446744073709551615")),
         200, nullptr},
        {"one header line over the limit",
         Behaviour::respond(TestHttpServer::okResponse("1511250").insert(
             17, "X-Filler: " + std::string(std::size_t{101} * 1024, 'a') + "\r\n")),
         200, nullptr},
        {"header fields adding up over the limit", Behaviour::respond(manyFields), 200, nullptr},
        {"closed in the middle of the status line", Behaviour::respond("HTTP/1.1 20"), 0, nullptr},
        {"closed in the middle of the header", Behaviour::respond("HTTP/1.1 200 OK\r\nContent-Le"),
         200, nullptr},
        {"closed after an interim answer", Behaviour::respond("HTTP/1.1 100 Continue\r\n\r\n"), 0,
         nullptr},
        {"HTTP/2 status line", Behaviour::respond("HTTP/2 200\r\n\r\n"), 0, nullptr},
        {"four-digit status", Behaviour::respond("HTTP/1.1 2000 OK\r\n\r\n"), 0, nullptr},
        // The status alone decides; a client waiting for the body would time out instead.
        {"304 has no body",
         Behaviour::respondAndHold("HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n"), 304,
         "answered with status 304"},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server(c.behaviour);
        const HttpResponse response = httpGet(request(server.port()));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, c.status);
        // Also where part of the body had come, as with "151" before the close.
        EXPECT_TRUE(response.body.empty());
        EXPECT_FALSE(response.failure.empty());
        if (c.failureHas != nullptr) {
            EXPECT_NE(response.failure.find(c.failureHas), std::string::npos) << response.failure;
        }
    }
}

TEST_F(HttpClientTest, RedirectionIsAFailureAndIsNotFollowed) {
    for (const int status : {301, 302}) {
        SCOPED_TRACE(status);
        // Would give a perfectly good answer, so a client that followed the redirection would
        // report success.
        TestHttpServer elsewhere(Behaviour::respond(TestHttpServer::okResponse("1511250")));
        const std::string location =
            "Location: http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/verze/tikos.txt";
        TestHttpServer server(Behaviour::respond(TestHttpServer::response(
            status, status == 301 ? "Moved Permanently" : "Found", "moved", {location})));

        const HttpResponse response = httpGet(request(server.port()));

        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, status);
        EXPECT_TRUE(response.body.empty());
        EXPECT_NE(response.failure.find(std::to_string(status)), std::string::npos)
            << response.failure;
        // Counts connections, not requests, so even connecting to the other server fails the test.
        EXPECT_EQ(elsewhere.connectionCount(), 0);
    }
}

TEST_F(HttpClientTest, LargeBinaryBodyArrivesByteForByte) {
    // 17 bytes over 4 MiB, so that reads into a buffer of a round size end with a partly filled
    // one.
    const std::string body = TestHttpServer::binaryBody(4 * 1024 * 1024 + 17);
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse(body)));
    HttpRequest r = request(server.port());
    // The limit equals the size of the body: reaching it exactly is allowed.
    r.maxBodyBytes = body.size();
    const HttpResponse response = httpGet(r);
    ASSERT_TRUE(response.ok) << response.failure;
    // The sizes are compared first, since two numbers say more in a failure than the plain true or
    // false of the next check.
    ASSERT_EQ(response.body.size(), body.size());
    EXPECT_TRUE(response.body == body);

    // The same piece by piece into a receiver: nothing of it is held in the response.
    std::string received;
    std::size_t pieces = 0;
    // The piece is a view, so its bytes are copied before returning. Returning true asks for more;
    // false ends the request, as the last part of this test shows.
    r.bodySink = [&](std::string_view piece) {
        received += piece;
        ++pieces;
        return true;
    };
    const HttpResponse streamed = httpGet(r);
    ASSERT_TRUE(streamed.ok) << streamed.failure;
    EXPECT_TRUE(streamed.body.empty());
    EXPECT_TRUE(received == body);
    // More than one piece shows that the body was passed on while it arrived, not gathered first.
    EXPECT_GT(pieces, 1U);

    // A receiver that cannot keep it ends the request.
    r.bodySink = [](std::string_view) { return false; };
    const HttpResponse refused = httpGet(r);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.failure.find("could not be stored"), std::string::npos) << refused.failure;
}

// A server decides neither how much memory the client takes nor how long it runs.
TEST_F(HttpClientTest, BodyLimitAndDeadlineHoldAgainstHostileServers) {
    // No length is announced and the connection stays open, so neither a count nor a close ends
    // this body.
    const std::string endless =
        "HTTP/1.1 200 OK\r\n\r\n" + std::string(std::size_t{8} * 1024 * 1024, '7');
    // 200 chunks of hexadecimal 8000, which is 32768 bytes, make 6553600 bytes, and the last chunk
    // of size 0 does not follow.
    const std::string chunkedEndless =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + [] {
            std::string chunks;
            for (int i = 0; i < 200; ++i) {
                chunks += "8000\r\n" + std::string(0x8000, '7') + "\r\n";
            }
            return chunks;
        }();
    struct Case {
        const char* name;
        Behaviour behaviour;
        const char* failureHas;
    };
    // The third row announces 64 MiB but sends a single byte, so the limit has to be applied to
    // the announced length; waiting for more bytes would end in the read time-out with another
    // text. The trickle takes 50 ms a byte against a read time-out of 1000 ms, but its 200 body
    // bytes alone need 10 seconds.
    const auto cases = std::to_array<Case>({
        {"a body without end", Behaviour::respondAndHold(endless), "larger than 1024 bytes"},
        {"chunks without end", Behaviour::respondAndHold(chunkedEndless), "larger than 1024 bytes"},
        {"an announced length beyond the limit",
         Behaviour::respondAndHold("HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\n1"),
         "larger than 1024 bytes"},
        // Each byte well within the read time-out, the whole far beyond the deadline.
        {"a trickle", Behaviour::trickle(TestHttpServer::okResponse(std::string(200, '7')), 50ms),
         "within 1500 ms"},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server(c.behaviour);
        HttpRequest r = request(server.port(), 1000ms, 1000ms);
        r.maxBodyBytes = 1024;
        r.deadline = 1500ms;
        std::chrono::milliseconds took{};
        const HttpResponse response = timedGet(r, took);
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.body.empty());
        EXPECT_NE(response.failure.find(c.failureHas), std::string::npos) << response.failure;
        // Below what the trickle needs to finish, so it must have been cut off.
        EXPECT_LT(took, 10000ms);
    }
    // Linux gives ru_maxrss in KiB, hence the division by 1024. The figure covers the whole
    // process with the test's own servers and is printed without being checked.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::cout << "largest resident size of the test so far: " << usage.ru_maxrss / 1024 << " MiB\n";
}

// A lookup that hangs holds up neither a cancel nor the request's deadline; an address that
// does not answer leaves time for the next one.
TEST_F(HttpClientTest, ASlowLookupIsAbandonedAndAnAddressThatDoesNotAnswerIsPassedOver) {
    // Takes the arguments of getaddrinfo and delays the real call by 3 seconds. The requests below
    // must return while it still sleeps, so it captures nothing that could go out of scope in the
    // meantime.
    const auto slowLookup = [](const char* host, const char* port, const addrinfo* hints,
                               addrinfo** out) {
        std::this_thread::sleep_for(3s);
        return ::getaddrinfo(host, port, hints, out);
    };
    {
        SCOPED_TRACE("cancelled during the lookup");
        TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse("1511250")));
        HttpRequest r = request(server.port());
        r.lookup = slowLookup;
        const auto cancelAt = Clock::now() + 100ms;
        // Captures the instant by value and turns true 100 ms after it was set up, well inside the
        // 3 seconds of the lookup.
        r.cancelled = [cancelAt] { return Clock::now() >= cancelAt; };
        std::chrono::milliseconds took{};
        const HttpResponse response = timedGet(r, took);
        EXPECT_NE(response.failure.find("cancel"), std::string::npos) << response.failure;
        EXPECT_LT(took, 1000ms);
    }
    {
        SCOPED_TRACE("the deadline passes during the lookup");
        // No server is needed: the deadline of 200 ms passes before there is an address to connect
        // to.
        HttpRequest r = request(80);
        r.lookup = slowLookup;
        r.deadline = 200ms;
        std::chrono::milliseconds took{};
        const HttpResponse response = timedGet(r, took);
        EXPECT_NE(response.failure.find("within 200 ms"), std::string::npos) << response.failure;
        EXPECT_LT(took, 1000ms);
    }
    {
        SCOPED_TRACE("the first address does not answer, the second does");
        test::StalledListener stalled;
        TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse("1511250")));
        // 300 ms go to the address that does not answer, which leaves about 2700 ms of the
        // deadline for the second.
        HttpRequest r = request(server.port(), 300ms, 2000ms);
        r.deadline = 3000ms;
        const int stalledPort = stalled.port();
        // Resolves the host twice, first with the stalled port and then with the server's, and
        // returns one list in that order, so the client meets the stalled address first.
        r.lookup = [stalledPort](const char* host, const char* port, const addrinfo* hints,
                                 addrinfo** out) {
            addrinfo* first = nullptr;
            const std::string other = std::to_string(stalledPort);
            int rc = ::getaddrinfo(host, other.c_str(), hints, &first);
            if (rc != 0) {
                return rc;
            }
            addrinfo* second = nullptr;
            rc = ::getaddrinfo(host, port, hints, &second);
            // On failure the caller gets no list, so the first one has to be freed here.
            if (rc != 0) {
                ::freeaddrinfo(first);
                return rc;
            }
            // A lookup may return several entries, so the second list is attached after the last
            // of them.
            addrinfo* last = first;
            while (last->ai_next != nullptr) {
                last = last->ai_next;
            }
            // From here on both lists hang on the first head, which passes to the caller; freeing
            // the second separately would free it twice.
            last->ai_next = second;
            *out = first;
            return 0;
        };
        const HttpResponse response = httpGet(r);
        EXPECT_TRUE(response.ok) << response.failure;
        EXPECT_EQ(response.body, "1511250");
    }
}

TEST_F(HttpClientTest, RefusedConnectionFailsAtOnce) {
    std::chrono::milliseconds took{};
    // The connect time-out of 10 seconds is twice the bound checked below, so a client that waits
    // it out fails the test.
    const HttpResponse response = timedGet(request(test::refusedPort(), 10000ms), took);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.failure.empty());
    EXPECT_LT(took, 5000ms) << "a refusal must not wait for the connect time-out";
}

TEST_F(HttpClientTest, ConnectionNotMadeFailsAfterTheConnectTimeout) {
    test::StalledListener stalled;
    std::chrono::milliseconds took{};
    const HttpResponse response = timedGet(request(stalled.port(), 300ms, 3000ms), took);
    EXPECT_FALSE(response.ok);
    // "300 ms" does not occur within "3000 ms", so the text must name the connect time-out and not
    // the read time-out.
    EXPECT_NE(response.failure.find("300 ms"), std::string::npos) << response.failure;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5000ms);
}

TEST_F(HttpClientTest, SilenceLongerThanTheReadTimeoutFails) {
    struct Case {
        const char* name;
        Behaviour behaviour;
    };
    // The first row stays silent from the start; the second sends 3 of the 7 bytes announced and
    // then stalls. The three bytes must not show up in the response.
    const auto cases = std::to_array<Case>({
        {"no answer at all", Behaviour::neverAnswer()},
        {"headers, then a stalled body",
         Behaviour::respondAndHold("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n151")},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server(c.behaviour);
        std::chrono::milliseconds took{};
        const HttpResponse response = timedGet(request(server.port(), 2000ms, 400ms), took);
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.body.empty());
        // The connect time-out is 2000 ms here, so this text shows that the read time-out ended
        // the wait.
        EXPECT_NE(response.failure.find("400 ms"), std::string::npos) << response.failure;
        EXPECT_GE(took, 390ms);
        EXPECT_LT(took, 8000ms);
    }
}

TEST_F(HttpClientTest, TricklingAnswerSucceedsWhileEachGapIsWithinTheReadTimeout) {
    // Status line, headers and body all come one byte at a time: far longer in total than the
    // read time-out, but no single wait comes near it.
    const std::string raw = TestHttpServer::okResponse("1511250");
    // At 25 ms a byte, more than 40 bytes take over a second, twice the read time-out of 500 ms,
    // while a single gap uses a twentieth of it. A client that counted the read time-out from the
    // start of the answer would fail.
    TestHttpServer server(Behaviour::trickle(raw, 25ms));
    std::chrono::milliseconds took{};
    const HttpResponse response = timedGet(request(server.port(), 2000ms, 500ms), took);
    ASSERT_TRUE(response.ok) << response.failure;
    EXPECT_EQ(response.body, "1511250");
    EXPECT_GT(took, 1000ms) << "the answer should have taken longer than the read time-out";
}

TEST_F(HttpClientTest, CancelAbortsARunningRequest) {
    // Both listeners are made outside the loop because the table stores just their ports; they
    // have to stay open until the last case is done.
    TestHttpServer silent(Behaviour::neverAnswer());
    test::StalledListener stalled;
    struct Case {
        const char* name;
        int port;
    };
    const auto cases = std::to_array<Case>(
        {{"waiting for the answer", silent.port()}, {"waiting to connect", stalled.port()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The connect time-out is a minute and the read time-out is 0, which must not end the wait
        // at once. That leaves the cancel after 200 ms to end both cases.
        HttpRequest r = request(c.port, 60000ms, 0ms);
        const auto cancelAt = Clock::now() + 200ms;
        // False when the request starts, so the client has to ask again while it waits; asking
        // once at the beginning would miss it.
        r.cancelled = [cancelAt] { return Clock::now() >= cancelAt; };
        std::chrono::milliseconds took{};
        const HttpResponse response = timedGet(r, took);
        EXPECT_FALSE(response.ok);
        EXPECT_NE(response.failure.find("cancel"), std::string::npos) << response.failure;
        EXPECT_LT(took, 5000ms);
    }
}

TEST_F(HttpClientTest, RequestsFromSeveralThreadsAtOnce) {
    TestHttpServer server(Behaviour::respond(TestHttpServer::okResponse("1511250")));
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The threads share the server and the counter by reference, but each builds a request of
        // its own.
        threads.emplace_back([&] {
            if (httpGet(request(server.port())).body == "1511250") {
                // Successes are counted in an atomic and checked once on the main thread, after
                // the joins.
                ++succeeded;
            }
        });
    }
    for (auto& t : threads) {
        // Joined before the count is read, and before the server and the counter that the threads
        // refer to go out of scope.
        t.join();
    }
    EXPECT_EQ(succeeded.load(), 4);
}

} // namespace
} // namespace tikos::platform
