/*
 * Runs the update check over real HTTP against local ports. The check hands its callback a server
 * index and two timeouts; the callback turns them into a request and gives back the body, or
 * nullopt on failure.
 */
#include "core/update_check.h"
#include "platform/http_client.h"

#include "support/test_http_server.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

using test::TestHttpServer;

TEST(UpdateCheckOverHttp, FirstServerRefusingSecondAnsweringEndsOnTheSecond) {
    TestHttpServer answering(
        TestHttpServer::Behaviour::respond(TestHttpServer::okResponse("1511251")));
    // Index 0 refuses the connection and index 1 answers, which fixes the order of the attempts.
    const std::array<int, 2> ports = {test::refusedPort(), answering.port()};

    const UpdateCheckResult result =
        runUpdateCheck("1511250", [&](int server, int connectMs, int readMs) {
            platform::HttpRequest request;
            request.host = TestHttpServer::host();
            request.port = ports.at(static_cast<std::size_t>(server));
            request.path = versionFileUrlPath();
            request.connectTimeout = std::chrono::milliseconds(connectMs);
            request.readTimeout = std::chrono::milliseconds(readMs);
            platform::HttpResponse response = platform::httpGet(request);
            return response.ok ? std::optional<std::string>(std::move(response.body))
                               : std::nullopt;
        });

    // The mirror is an index from 0, while attempts are counted: one refused plus one answered
    // makes 2.
    EXPECT_EQ(result.mirror, 1);
    EXPECT_EQ(result.attempts, 2);
    EXPECT_EQ(result.versionStatus, 0);
    EXPECT_FALSE(result.error);
    ASSERT_EQ(answering.requests().size(), 1U);
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(answering.requests()[0].rfind("GET /verze/tikos.txt HTTP/1.1\r\n", 0), 0U)
        << answering.requests()[0];
}

} // namespace
} // namespace tikos
