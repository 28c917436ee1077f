/*
 * Runs Wakes through scripted steps against a fake of the kernel's timers and checks after each
 * script that the wakes held and the timers armed are the same map. The current time is passed in
 * as a plain number, so nothing here waits or reads a clock. Further tests fill the table of wakes
 * up to its bound, take LogBudget through a row of instants, and compare the names that answers
 * map to.
 */
#include "fake_timers.h"
#include "helper/wake_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tikos::wake {
namespace {

// The "now" handed to all calls of hold in this file, so kNow + 60 reads as 60 seconds ahead.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

using test::FakeTimers;

struct Step {
    // Hold, Withdraw, Gone and Fired each call one method of Wakes. NoClock calls none: it makes
    // the fake timers refuse from then on.
    enum Op { Hold, Withdraw, Gone, Fired, NoClock } op;
    std::uint32_t uid = 0;
    std::string connection;
    std::int64_t moment = 0; // absolute
    // Compared for Hold steps only; the runner checks a Withdraw against Withdrawn itself.
    Answer expected = Answer::Held;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::map<std::uint32_t, std::int64_t> held; // afterwards: uid -> moment
};

// Held is the default, so a script names an answer just where it expects a refusal.
Step hold(std::uint32_t uid, const char* connection, std::int64_t moment,
          Answer expected = Answer::Held) {
    return {Step::Hold, uid, connection, moment, expected};
}
Step withdraw(std::uint32_t uid) {
    return {Step::Withdraw, uid, "", 0, Answer::Withdrawn};
}
Step gone(const char* connection) {
    return {Step::Gone, 0, connection, 0, Answer::Withdrawn};
}
Step fired(std::uint32_t uid) {
    return {Step::Fired, uid, "", 0, Answer::Withdrawn};
}
Step noAlarmClock() {
    return {Step::NoClock, 0, "", 0, Answer::Withdrawn};
}

TEST(WakeRules, Table) {
    // Both edges are tried from both sides: kNow is Past and kNow + 1 is held, kNow +
    // kMostAheadSeconds is held and one second more is TooFar. kMin minus kNow does not fit into
    // 64 signed bits, so the row of extremes reaches a range check that subtracts before it
    // compares.
    const auto cases = std::to_array<Case>({
        {"past and now are refused",
         {hold(1000, ":1.5", kNow, Answer::Past), hold(1000, ":1.5", kNow - 1, Answer::Past)},
         {}},
        {"a moment just ahead is held", {hold(1000, ":1.5", kNow + 1)}, {{1000, kNow + 1}}},
        {"25 hours ahead is the limit",
         {hold(1000, ":1.5", kNow + kMostAheadSeconds + 1, Answer::TooFar),
          hold(1000, ":1.5", kNow + kMostAheadSeconds)},
         {{1000, kNow + kMostAheadSeconds}}},
        {"the extremes neither overflow nor pass",
         {hold(1000, ":1.5", kMax, Answer::TooFar), hold(1000, ":1.5", kMin, Answer::Past),
          hold(1000, ":1.5", 0, Answer::Past)},
         {}},
        {"a refused moment leaves the earlier wake",
         {hold(1000, ":1.5", kNow + 60), hold(1000, ":1.5", kNow - 5, Answer::Past)},
         {{1000, kNow + 60}}},
        {"a new moment replaces the user's wake",
         {hold(1000, ":1.5", kNow + 60), hold(1000, ":1.5", kNow + 3600)},
         {{1000, kNow + 3600}}},
        {"withdrawal", {hold(1000, ":1.5", kNow + 60), withdraw(1000)}, {}},
        {"withdrawing nothing", {withdraw(1000)}, {}},
        {"another user's wake is neither replaced nor withdrawn",
         {hold(1000, ":1.5", kNow + 60), hold(1001, ":1.6", kNow + 120), withdraw(1001),
          hold(1002, ":1.7", kNow + 180)},
         {{1000, kNow + 60}, {1002, kNow + 180}}},
        {"a connection's end takes its wakes and no other",
         {hold(1000, ":1.5", kNow + 60), hold(1001, ":1.6", kNow + 120), gone(":1.5")},
         {{1001, kNow + 120}}},
        {"the wake belongs to the connection that asked last",
         {hold(1000, ":1.5", kNow + 60), hold(1000, ":1.9", kNow + 90), gone(":1.5")},
         {{1000, kNow + 90}}},
        {"a name that never asked changes nothing",
         {hold(1000, ":1.5", kNow + 60), gone(":1.50"), gone("")},
         {{1000, kNow + 60}}},
        {"a wake that has run out is done",
         {hold(1000, ":1.5", kNow + 60), hold(1001, ":1.6", kNow + 60), fired(1000)},
         {{1001, kNow + 60}}},
        {"a kernel without an alarm clock holds nothing, not even the old wake",
         {hold(1000, ":1.5", kNow + 60), noAlarmClock(),
          hold(1000, ":1.5", kNow + 90, Answer::NoAlarmClock)},
         {}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTimers timers;
        // Works on the same timers object that the steps change, which is why a refusal set in the
        // middle of a script affects the next hold. Declared after the timers, it is also
        // destroyed before them.
        Wakes wakes(timers);
        for (const Step& s : c.steps) {
            switch (s.op) {
            case Step::Hold:
                EXPECT_EQ(wakes.hold(s.uid, s.connection, s.moment, kNow), s.expected)
                    << "moment " << s.moment;
                break;
            case Step::Withdraw:
                EXPECT_EQ(wakes.withdraw(s.uid), Answer::Withdrawn);
                break;
            case Step::Gone:
                wakes.connectionGone(s.connection);
                break;
            case Step::Fired:
                wakes.fired(s.uid);
                break;
            case Step::NoClock:
                // In the row that uses this, the wake for kNow + 60 is already held. The empty map
                // expected afterwards means that the refused hold must drop that wake as well.
                timers.refuse = true;
                break;
            }
        }
        // Collects just the users the case names, so an unexpected extra wake does not show in
        // this map; the comparison of sizes below catches it.
        std::map<std::uint32_t, std::int64_t> held;
        for (const auto& [uid, moment] : c.held) {
            // An ASSERT, as the next line dereferences the pointer; a missing wake ends the whole
            // test here.
            ASSERT_NE(wakes.momentOf(uid), nullptr) << "uid " << uid;
            held[uid] = *wakes.momentOf(uid);
        }
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(wakes.size(), c.held.size());
        EXPECT_EQ(wakes.empty(), c.held.empty());
        EXPECT_EQ(timers.armed, c.held) << "the kernel's timers follow the wakes";
        // Holds for the row that withdraws with nothing held, too.
        EXPECT_EQ(timers.strayDisarms, 0);
    }
}

// One wake per user, and a bound on users, so no caller can make the helper hold more.
TEST(WakeRules, AtMostOneWakePerUserAndABoundOnUsers) {
    FakeTimers timers;
    Wakes wakes(timers);
    for (std::uint32_t uid = 0; uid < kMostWakes; ++uid) {
        // Each user asks for 60, 61 and 62 seconds ahead. If a repeat took a new place instead of
        // replacing the old wake, the table would be full after a third of the users.
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(wakes.hold(uid, ":1." + std::to_string(uid), kNow + 60 + again, kNow),
                      Answer::Held);
        }
    }
    EXPECT_EQ(wakes.size(), kMostWakes);
    // Users 0 to kMostWakes - 1 hold a wake, so this number is the first one without.
    EXPECT_EQ(wakes.hold(kMostWakes, ":1.999", kNow + 60, kNow), Answer::Busy);
    EXPECT_EQ(wakes.hold(7, ":1.7", kNow + 600, kNow), Answer::Held) << "a holder may move";
    EXPECT_EQ(timers.armed.size(), kMostWakes);
    // One withdrawal frees one place, and the user refused above now gets it.
    wakes.withdraw(3);
    EXPECT_EQ(wakes.hold(kMostWakes, ":1.999", kNow + 60, kNow), Answer::Held);
}

// The trail in a flood: a few lines a window, then one that tells how many were held back.
TEST(WakeRules, LogBudget) {
    // Three lines to a window of 60. The window opened at 1000 still covers 1059, and 1060 opens
    // the next.
    LogBudget budget(3, 60);
    std::uint64_t held = 99;
    struct Try {
        std::int64_t now;
        bool written;
        std::uint64_t held; // written: lines held back before; not: 1 for the first held
    };
    // 1002 and 1059 are held back, so the first line at 1060 reports 2. 1062 is held back in the
    // second window, so the line at 500 reports 1.
    const auto tries =
        std::to_array<Try>({{1000, true, 0},
                            {1001, true, 0},
                            {1001, true, 0},
                            {1002, false, 1},
                            {1059, false, 0},
                            {1060, true, 2},
                            {1060, true, 0},
                            {1061, true, 0},
                            {1062, false, 1},
                            {500, true, 1}}); // a clock that went back starts a window
    for (const Try& t : tries) {
        SCOPED_TRACE(t.now);
        // No row expects 99, so a written line passes only if allow itself set the count, even to
        // 0.
        held = 99;
        ASSERT_EQ(budget.allow(t.now, held), t.written);
        if (t.written) {
            EXPECT_EQ(held, t.held);
        } else {
            // True for the first line held back in a window and false for later ones: 1002 gives
            // true, 1059 false, 1062 true again.
            EXPECT_EQ(budget.firstHeld(), t.held == 1);
        }
    }
}

TEST(WakeRules, ErrorNames) {
    // The two answers that refuse nothing have an empty name, unlike the refusals below.
    EXPECT_TRUE(errorName(Answer::Held).empty());
    EXPECT_TRUE(errorName(Answer::Withdrawn).empty());
    EXPECT_EQ(errorName(Answer::Past), "cz.tikos.Wake.Error.Past");
    EXPECT_EQ(errorName(Answer::TooFar), "cz.tikos.Wake.Error.TooFar");
    EXPECT_EQ(errorName(Answer::NoAlarmClock), "cz.tikos.Wake.Error.NoAlarmClock");
}

} // namespace
} // namespace tikos::wake
