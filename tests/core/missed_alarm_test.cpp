/*
 * Drives AlarmWatch with pairs of local times, the previous refresh and the current one, and
 * checks whether it reports a ring, a miss or neither. Single pairs use a fresh watch. A run of
 * ticks shares one watch, with the end of one pair as the start of the next, as in a running
 * program. The Czech notice text for a miss is checked apart from that.
 */
#include "core/alarm_moment.h"
#include "core/missed_alarm.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

// Both ends of a gap share the year and month, so cases differ by day and time alone.
LocalDateTime at(int day, int h, int m, int s) {
    return {2026, 12, day, h, m, s, 0};
}

// Between two refreshes an alarm moment either rings (at most five minutes late), is missed
// (later than that), or was not there at all; never both.
TEST(MissedAlarm, RingsLateOrIsMissedOrNeither) {
    struct Case {
        const char* what;
        LocalDateTime prev, now;
        int ah, am;
        bool due, missed;
    };
    // The limit is inclusive: 7:35:00 is 300 seconds after 7:30 and rings, 7:35:01 is 301 and is
    // missed.
    const auto cases = std::to_array<Case>({
        {"on time", at(15, 7, 29, 59), at(15, 7, 30, 0), 7, 30, true, false},
        {"five minutes late: still rings", at(15, 7, 29, 30), at(15, 7, 35, 0), 7, 30, true, false},
        {"a second more: missed", at(15, 7, 29, 30), at(15, 7, 35, 1), 7, 30, false, true},
        {"slept an hour", at(15, 7, 0, 0), at(15, 8, 0, 0), 7, 30, false, true},
        {"the moment before the gap", at(15, 7, 31, 0), at(15, 7, 50, 0), 7, 30, false, false},
        {"the moment after the gap", at(15, 6, 0, 0), at(15, 7, 29, 59), 7, 30, false, false},
        {"over midnight", at(15, 23, 50, 0), at(16, 0, 10, 0), 23, 58, false, true},
        {"over midnight, alarm at 0:00", at(15, 23, 50, 0), at(16, 0, 10, 0), 0, 0, false, true},
        {"two days asleep", at(13, 8, 0, 0), at(15, 7, 0, 0), 7, 30, false, true},
        {"a day asleep, woken just before", at(14, 7, 20, 0), at(15, 7, 20, 0), 7, 30, false, true},
        {"an ordinary tick", at(15, 12, 0, 0), at(15, 12, 0, 1), 7, 30, false, false},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new watch per case keeps what an earlier case found from affecting the next.
        AlarmWatch watch;
        const AlarmFinding found = watch.refresh(FixedZone(), c.prev, c.now, c.ah, c.am);
        EXPECT_EQ(found == AlarmFinding::Ring, c.due);
        EXPECT_EQ(found == AlarmFinding::Missed, c.missed);
    }
}

// Refresh after refresh across a sleep, the miss is found by one refresh only.
TEST(MissedAlarm, FoundOnceAcrossTheTicksAfterAGap) {
    // The jump from 7:10:01 to 7:45:00 passes 7:30 by fifteen minutes, so that pair is the miss;
    // the later pairs begin after 7:30.
    const auto ticks = std::to_array<LocalDateTime>(
        {at(15, 7, 10, 0), at(15, 7, 10, 1), at(15, 7, 45, 0), at(15, 7, 45, 1), at(15, 7, 45, 2)});
    int missed = 0;
    AlarmWatch watch;
    for (std::size_t i = 1; i < std::size(ticks); ++i) {
        missed += watch.refresh(FixedZone(), ticks[i - 1], ticks[i], 7, 30) == AlarmFinding::Missed
                      ? 1
                      : 0;
    }
    EXPECT_EQ(missed, 1);
}

// The hour is written without padding and the minute with two digits: 0 and 5 give 0:05.
TEST(MissedAlarm, NoticeNamesTheTimeAndTheReason) {
    EXPECT_EQ(missedAlarmNotice(7, 30, MissReason::Sleep), "Buzení v 7:30 zmeškáno: počítač spal.");
    EXPECT_EQ(missedAlarmNotice(0, 5, MissReason::ClockJump),
              "Buzení v 0:05 zmeškáno: hodiny počítače poskočily dopředu.");
    EXPECT_EQ(missedAlarmNotice(23, 59, MissReason::Sleep),
              "Buzení v 23:59 zmeškáno: počítač spal.");
}

} // namespace
} // namespace tikos
