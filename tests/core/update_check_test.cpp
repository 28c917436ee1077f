/*
 * Runs the update check against two scripted servers and checks which attempts it makes, which
 * server it settles on and how it judges the answer. FakeServers supplies the fetch callback,
 * which records each call and plays back an answer, so the calls can be compared with kSixAttempts
 * or with its beginning. A failed attempt leads to the other server, while an answer ends the
 * attempts even if it is no number. In versionStatus 1 means that the running version is current,
 * 0 that the server has a newer one and 2 that it is undetermined.
 */
#include "core/errors.h"
#include "core/update_check.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tikos {
namespace {

struct Call {
    int server;
    int connectMs;
    int readMs;
    bool operator==(const Call&) const = default;
};

// Lets googletest print the calls in words when two sequences differ; it is found through the
// namespace of Call.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{server " << c.server << ", " << c.connectMs << "/" << c.readMs << " ms}";
}

// Two update servers as the check sees them: each answers its n-th request from its script
// (nothing = a failed attempt); past the end of a script the server keeps failing.
class FakeServers {
public:
    std::array<std::vector<std::optional<std::string>>, 2> script;
    std::vector<Call> calls;

    // The callback captures this, so the object must outlive it, and the calls are recorded in
    // this very object, not in a copy made of it.
    VersionFetch fetch() {
        return [this](int server, int connectMs, int readMs) -> std::optional<std::string> {
            // Recorded before the answer is looked up, so that failed attempts are among the calls
            // too.
            calls.push_back({server, connectMs, readMs});
            // Throws for any server but 0 and 1, which also keeps the plain index into served_
            // below within its range.
            auto& answers = script.at(static_cast<std::size_t>(server));
            // Each server counts its own requests. The sixth attempt overall is the third one for
            // server 1 and so reads index 2 of its script.
            const std::size_t n = served_[static_cast<std::size_t>(server)]++;
            return n < answers.size() ? answers[n] : std::nullopt;
        };
    }

    // Server `server` answers `body` to every request; the other one is down.
    static FakeServers onlyServer(int server, const std::string& body) {
        FakeServers f;
        // A full schedule asks each server three times, so six answers cannot run out.
        f.script.at(static_cast<std::size_t>(server)).assign(6, body);
        return f;
    }

private:
    std::array<std::size_t, 2> served_{};
};

// Each entry is the server, the connect timeout and the read timeout. The connect timeout doubles
// from 125 to 4000 ms. The read timeout equals it in the first attempt only and is twice as long
// in the others, so it goes from 125 straight to 500.
const std::vector<Call> kSixAttempts = {{0, 125, 125},   {1, 250, 500},   {0, 500, 1000},
                                        {1, 1000, 2000}, {0, 2000, 4000}, {1, 4000, 8000}};

TEST(UpdateAttemptSchedule, AlternatesServersAndDoublesTimeouts) {
    const auto& schedule = updateAttemptSchedule();
    std::vector<Call> asCalls;
    for (const auto& a : schedule) {
        asCalls.push_back({a.server, a.connectMs, a.readMs});
    }
    EXPECT_EQ(asCalls, kSixAttempts);
}

TEST(UpdateCheck, BothServersDownMakesSixAttemptsInOrderAndLeavesStatusUndetermined) {
    FakeServers servers;
    const UpdateCheckResult r = runUpdateCheck("1511250", servers.fetch());
    EXPECT_EQ(servers.calls, kSixAttempts);
    EXPECT_EQ(r.attempts, 6);
    EXPECT_EQ(r.versionStatus, 2);
    // Servers count from 0, so 1 is the second one. The sixth failure does not move on any more,
    // whereas a failure with attempts left does, as the cancel test shows.
    EXPECT_EQ(r.mirror, 1) << "the attempts stopped on server 2";
    EXPECT_FALSE(r.error);
}

TEST(UpdateCheck, FirstServerDownSecondAnsweringSelectsTheSecond) {
    FakeServers servers = FakeServers::onlyServer(1, "1511250");
    const UpdateCheckResult r = runUpdateCheck("1511250", servers.fetch());
    // Comparing with exactly the first two entries also shows that nothing was asked after the
    // answer.
    EXPECT_EQ(servers.calls, std::vector<Call>(kSixAttempts.begin(), kSixAttempts.begin() + 2));
    EXPECT_EQ(r.mirror, 1);
    EXPECT_EQ(r.versionStatus, 1);
    EXPECT_EQ(r.attempts, 2);
}

TEST(UpdateCheck, FirstServerAnsweringStopsAtOnce) {
    FakeServers servers = FakeServers::onlyServer(0, "1511251");
    const UpdateCheckResult r = runUpdateCheck("1511250", servers.fetch());
    EXPECT_EQ(servers.calls, std::vector<Call>(kSixAttempts.begin(), kSixAttempts.begin() + 1));
    EXPECT_EQ(r.mirror, 0);
    EXPECT_EQ(r.versionStatus, 0);
}

TEST(UpdateCheck, AnswerOnTheSixthAttemptStillCounts) {
    FakeServers servers;
    // Server 1 gets the second, fourth and sixth attempts, so its third entry answers the sixth.
    // Server 0 has no script and fails each time.
    servers.script[1] = {std::nullopt, std::nullopt, std::string("1511250")};
    const UpdateCheckResult r = runUpdateCheck("1511250", servers.fetch());
    EXPECT_EQ(servers.calls, kSixAttempts);
    EXPECT_EQ(r.attempts, 6);
    EXPECT_EQ(r.mirror, 1);
    EXPECT_EQ(r.versionStatus, 1);
}

struct AnswerCase {
    const char* body;
    int versionStatus;
    std::optional<std::string> error;
};

TEST(UpdateCheck, ComparesTheAnswerAsANumberWithTheRunningVersion) {
    // Blanks and a plus sign may precede the digits, but nothing may follow them, not even a line
    // end. 2147483648 is one more than a signed 32-bit integer holds and is refused like text.
    const auto cases = std::to_array<AnswerCase>({
        {"1511250", 1, std::nullopt},   // equal: current
        {"1511249", 1, std::nullopt},   // older on the server: current
        {"1511251", 0, std::nullopt},   // newer on the server
        {"999", 1, std::nullopt},       // fewer digits is a smaller number, not a larger text
        {"10000000", 0, std::nullopt},  // more digits is a larger number
        {"  1511250", 1, std::nullopt}, // leading blanks are allowed
        {"+1511251", 0, std::nullopt},
        {"1511250\n", 2, "'1511250\n' is not a valid integer value"},
        {"1511250 ", 2, "'1511250 ' is not a valid integer value"},
        {"", 2, "'' is not a valid integer value"},
        {"<html>1511251</html>", 2, "'<html>1511251</html>' is not a valid integer value"},
        {"2147483648", 2, "'2147483648' is not a valid integer value"},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "body '" << c.body << "'");
        FakeServers servers = FakeServers::onlyServer(0, c.body);
        const UpdateCheckResult r = runUpdateCheck("1511250", servers.fetch());
        EXPECT_EQ(r.versionStatus, c.versionStatus);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.attempts, 1) << "an answer that is not a number is not retried";
    }
}

// A server that answers with a web page (a captive portal, say) is reported by the page's
// beginning only: a whole page would fill the screen and hold the window while the box is built.
TEST(UpdateCheck, AnAnswerThatIsNoNumberIsReportedByItsBeginning) {
    std::string page = "<html><head><title>Přihlášení k síti</title></head><body><h1>Přihlaste "
                       "se</h1><p><b>Připojení</b> vyžaduje přihlášení.";
    const std::string beginning = page;
    page += std::string(std::size_t{64} * 1024, 'x') + "</p></body></html>";
    FakeServers servers = FakeServers::onlyServer(0, page);
    const UpdateCheckResult r = runUpdateCheck("1511250", servers.fetch());
    EXPECT_EQ(r.versionStatus, 2);
    ASSERT_TRUE(r.error);
    // The expected message is built with the same function, so this checks that the error uses the
    // shortening; where the cut falls is checked by the next test.
    const std::string shown = shortenedForDisplay(page);
    EXPECT_EQ(*r.error, "'" + shown + "' is not a valid integer value");
    // Searching backwards from position 0 can match only at the very start, so the result is
    // either 0 or npos.
    EXPECT_EQ(shown.rfind(beginning.substr(0, 60), 0), 0U) << "it starts as the page does";
    EXPECT_LT(r.error->size(), 400U);
}

// The limit is 100 characters, not bytes: a hundred č take 200 bytes and stay whole, and only a
// 101st character brings the ellipsis. In the last case ě is character 100 but fills bytes 100 and
// 101, so a cut after 100 bytes would split it.
TEST(UpdateCheck, ShortenedTextsCutBetweenCharacters) {
    const std::string cz100 = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) {
            s += "č";
        }
        return s;
    }();
    struct Case {
        std::string text;
        std::string shown;
    };
    const auto cases = std::to_array<Case>({
        {"", ""},
        {std::string(100, 'a'), std::string(100, 'a')},
        {std::string(101, 'a'), std::string(100, 'a') + "…"},
        {cz100, cz100},
        {cz100 + "ř", cz100 + "…"},
        {std::string(99, 'a') + "ěš", std::string(99, 'a') + "ě…"},
    });
    for (const Case& c : cases) {
        EXPECT_EQ(shortenedForDisplay(c.text), c.shown) << c.text;
    }
}

TEST(UpdateCheck, CancelStopsBetweenAttemptsWithStatusUndetermined) {
    // Server 1 would report a newer version on the second attempt, so a status of 2 shows that it
    // was not reached.
    FakeServers servers = FakeServers::onlyServer(1, "1511251");
    bool cancel = false;
    auto fetch = servers.fetch();
    // Cancelled while the first (failing) attempt runs: no second attempt follows.
    const UpdateCheckResult r = runUpdateCheck(
        "1511250",
        [&](int server, int c, int rd) {
            cancel = true;
            return fetch(server, c, rd);
        },
        [&] { return cancel; });
    EXPECT_EQ(r.attempts, 1);
    EXPECT_EQ(r.versionStatus, 2);
    EXPECT_EQ(r.mirror, 1) << "the failed attempt has already moved on to the other server";
    EXPECT_FALSE(r.error);

    // The cancel query comes before the first request too, so even a server ready to answer is not
    // called.
    FakeServers untouched = FakeServers::onlyServer(0, "1511251");
    const UpdateCheckResult before =
        runUpdateCheck("1511250", untouched.fetch(), [] { return true; });
    EXPECT_TRUE(untouched.calls.empty());
    EXPECT_EQ(before.versionStatus, 2);
}

} // namespace
} // namespace tikos
