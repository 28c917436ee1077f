/*
 * Checks when a timer firing refreshes the clock and where the next firing is aimed. After its
 * start TickTiming is aligning: a firing is due once its second differs from the start's. A
 * refresh that worked ends the aligning, and from then on a firing is compared with the moment of
 * the last refresh. The caller asks due, refreshes, then reports the outcome through refreshed;
 * the first test plays that caller.
 */
#include "core/tick_timing.h"

#include <array>
#include <gtest/gtest.h>

#include <optional>

namespace tikos {
namespace {

LocalDateTime at(int h, int m, int s, int ms) {
    return {2026, 12, 15, h, m, s, ms, 0};
}

// Each case is one start of the program: the timer's firings in order, each with whether it
// refreshes, whether that refresh works, and where the next firing is aimed.
TEST(TickTiming, FiringsAfterTheStart) {
    struct Firing {
        LocalDateTime now;
        bool refreshes;
        bool refreshWorks;
        // The aim is one millisecond past the change of second, so this is 1001 less the firing's
        // milliseconds: 990 gives 11, 2 gives 999 and 0 gives 1001.
        int nextInMs;
        bool alignedAfter;
    };
    struct Case {
        const char* what;
        LocalDateTime start;
        std::vector<Firing> firings;
    };
    const auto cases = std::to_array<Case>({
        {"the aligning waits for the change of second, then ticks on it",
         at(7, 0, 5, 250),
         {{at(7, 0, 5, 990), false, true, 11, false},
          {at(7, 0, 6, 2), true, true, 999, true},
          {at(7, 0, 7, 1), true, true, 1000, true}}},
        {"a late tick refreshes at once and the next is aimed from it",
         at(7, 0, 5, 250),
         {{at(7, 0, 6, 1), true, true, 1000, true},
          {at(7, 0, 7, 40), true, true, 961, true},
          {at(7, 0, 9, 500), true, true, 501, true}}},
        {"an early tick does not repeat its second",
         at(7, 0, 5, 250),
         {{at(7, 0, 6, 1), true, true, 1000, true},
          {at(7, 0, 6, 998), false, true, 3, true},
          {at(7, 0, 7, 0), true, true, 1001, true}}},
        {"a failed refresh keeps aligning",
         at(7, 0, 5, 250),
         {{at(7, 0, 6, 1), true, false, 1000, false},
          {at(7, 0, 6, 500), true, false, 501, false},
          {at(7, 0, 7, 1), true, true, 1000, true}}},
        {"while aligning only the second counts, not the minute",
         at(7, 0, 5, 250),
         {{at(7, 1, 5, 1), false, true, 1000, false}, {at(7, 1, 6, 1), true, true, 1000, true}}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TickTiming timing;
        std::optional<LocalDateTime> last = c.start;
        timing.start(c.start);
        EXPECT_FALSE(timing.aligned());
        EXPECT_EQ(TickTiming::msToNextTick(c.start), 751);
        for (const Firing& f : c.firings) {
            SCOPED_TRACE(testing::Message() << f.now.second << "." << f.now.millisecond);
            const bool due = timing.due(f.now, last);
            EXPECT_EQ(due, f.refreshes);
            if (due) {
                // Moved on even when the refresh fails. In the failed-refresh case 7:00:06.500 is
                // still due after 7:00:06.001, because aligning goes by the start's second, 5, and
                // not by this value.
                last = f.now;
                timing.refreshed(f.refreshWorks);
            }
            EXPECT_EQ(TickTiming::msToNextTick(f.now), f.nextInMs);
            EXPECT_EQ(timing.aligned(), f.alignedAfter);
        }
    }
}

// Once aligned, a firing in another second refreshes whatever way the clock went, a second
// read twice does not; the same local second in another zone is another moment.
TEST(TickTiming, AlignedTicksCompareMoments) {
    TickTiming timing;
    timing.start(at(7, 0, 5, 0));
    // Ends the aligning, so the start's second no longer matters: 7:00:05.001 below is due
    // although it shares that second.
    timing.refreshed(true);
    const LocalDateTime last = at(7, 0, 6, 1);
    // Date and time of day stay equal, so utcOffset alone makes the two moments differ.
    LocalDateTime otherZone = last;
    otherZone.utcOffset = 3600;
    EXPECT_FALSE(timing.due(at(7, 0, 6, 999), last));
    EXPECT_TRUE(timing.due(at(7, 0, 5, 1), last)) << "the clock set back";
    EXPECT_TRUE(timing.due(at(8, 0, 6, 1), last)) << "the clock set on by an hour";
    EXPECT_TRUE(timing.due(otherZone, last));
    EXPECT_TRUE(timing.due(at(7, 0, 6, 1), std::nullopt));
}

} // namespace
} // namespace tikos
