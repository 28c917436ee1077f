/*
 * Checks the countdown arithmetic, the texts built from it, the watch that looks for an alarm
 * moment between two clock readings, and the conversion of local times to seconds. Countdowns are
 * tested against worked rows and then against a separate modulo sum over a grid of alarms and
 * times. The watch takes a previous and a current reading on each call; the table gives each row a
 * new watch, while the stepping test keeps one over two simulated days.
 */
#include "core/alarm_moment.h"
#include "core/countdown.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

// A span of whole hours is expected as one hour fewer plus 60 minutes: 6:30:00 to 7:30 is 0h 60m,
// while 6:29:00 gives 1h 1m.
struct Row {
    int h, m, s;      // snapshot
    int ah, am;       // alarm fields
    Countdown expect; // hoursLeft, minutesLeft, secondsLeft
    const char* label;
};

// The worked values, the 60-minute rows among them.
const auto kRows = std::to_array<Row>({
    {7, 29, 59, 7, 30, {0, 0, 1}, "0h 0m 1s)."},
    {7, 30, 0, 7, 30, {23, 60, 0}, "23h 60m 0s)."},
    {7, 30, 1, 7, 30, {23, 59, 59}, "23h 59m 59s)."},
    {6, 30, 0, 7, 30, {0, 60, 0}, "0h 60m 0s)."},
    {6, 29, 0, 7, 30, {1, 1, 0}, "1h 1m 0s)."},
    {6, 47, 27, 7, 30, {0, 42, 33}, "0h 42m 33s)."},
    {8, 0, 0, 7, 30, {23, 30, 0}, "23h 30m 0s)."},
    {23, 59, 0, 0, 0, {0, 1, 0}, "0h 1m 0s)."},
    {23, 59, 1, 0, 0, {0, 0, 59}, "0h 0m 59s)."},
    {0, 0, 0, 0, 0, {23, 60, 0}, "23h 60m 0s)."},
    {11, 59, 30, 12, 0, {0, 0, 30}, "0h 0m 30s)."},
});

TEST(Countdown, WorkedValuesAndLabel) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(testing::Message()
                     << r.h << ":" << r.m << ":" << r.s << " alarm " << r.ah << ":" << r.am);
        const Countdown c = countdown(r.ah, r.am, r.h, r.m, r.s);
        EXPECT_EQ(c, r.expect);
        EXPECT_EQ(countdownLabelText(c), r.label);
    }
}

// The three values always describe the span to the next alarm moment; a snapshot exactly at
// the moment counts a full day.
TEST(Countdown, SumIsExactForEveryAlarmAndMoment) {
    for (int ah = 0; ah < 24; ah += 5) {
        for (int am = 0; am < 60; am += 7) {
            // 97 shares no factor with 60, so the snapshots run through all the seconds of a
            // minute instead of repeating a few.
            for (int t = 0; t < 86400; t += 97) {
                const int h = t / 3600;
                const int m = t / 60 % 60;
                const int s = t % 60;
                const Countdown c = countdown(ah, am, h, m, s);
                // The added day keeps the dividend positive once the alarm is past: alarm 0:00 at
                // t = 86330 gives 70 seconds.
                int expected = (ah * 3600 + am * 60 - t + 86400) % 86400;
                if (expected == 0) {
                    expected = 86400;
                }
                ASSERT_EQ(c.hoursLeft * 3600 + c.minutesLeft * 60 + c.secondsLeft, expected)
                    << h << ":" << m << ":" << s << " alarm " << ah << ":" << am;
                ASSERT_GE(c.hoursLeft, 0);
                ASSERT_LE(c.hoursLeft, 23);
                ASSERT_GE(c.minutesLeft, 0);
                ASSERT_LE(c.minutesLeft, 60);
            }
        }
    }
}

TEST(Countdown, ClockTextsArePadded) {
    const ClockTexts t = clockTexts(9, 5, 3);
    EXPECT_EQ(t.hourText, "09");
    EXPECT_EQ(t.minuteText, "05");
    EXPECT_EQ(t.secondText, "03");
    EXPECT_EQ(t.clockDigits, "090503");
    EXPECT_EQ(clockTexts(23, 59, 59).clockDigits, "235959");
}

TEST(Countdown, TrayHintKeepsFieldTextsAndUsesCarriageReturn) {
    EXPECT_EQ(trayHintText("7", "30", {0, 42, 33}), "Tikoš - 7h 30m\rzbývá: 0h 42m 33s");
    EXPECT_EQ(trayHintText("05", "07", {1, 2, 3}), "Tikoš - 05h 07m\rzbývá: 1h 2m 3s");
    EXPECT_EQ(trayHintText("7", "5", {23, 60, 0}), "Tikoš - 7h 5m\rzbývá: 23h 60m 0s");
}

// Month and year are fixed, so only the day tells dates apart.
LocalDateTime at(int day, int h, int m, int s) {
    return {2026, 12, day, h, m, s, 0};
}

TEST(AlarmMoment, DueOnceAndNeverSkipped) {
    struct Case {
        LocalDateTime prev, now;
        int ah, am;
        bool due;
        const char* why;
    };
    // A row is due when the moment lies after prev, not after now, and at most 300 seconds before
    // now: 7:35:00 still rings for 7:30, 7:35:01 does not. A moment equal to prev belongs to the
    // refresh before, which is why 7:30:00 to 7:30:01 gives nothing.
    const auto cases = std::to_array<Case>({
        {at(15, 7, 29, 59), at(15, 7, 30, 0), 7, 30, true, "on-time tick at second 0"},
        {at(15, 7, 30, 0), at(15, 7, 30, 1), 7, 30, false, "one second later"},
        {at(15, 7, 29, 58), at(15, 7, 29, 59), 7, 30, false, "one second before"},
        {at(15, 7, 29, 59), at(15, 7, 30, 1), 7, 30, true, "a skipped second 0 rings late"},
        {at(15, 7, 29, 0), at(15, 7, 34, 0), 7, 30, true, "a tick held four minutes"},
        {at(15, 7, 29, 0), at(15, 7, 35, 0), 7, 30, true, "exactly five minutes late"},
        {at(15, 7, 29, 0), at(15, 7, 35, 1), 7, 30, false, "more than five minutes late"},
        {at(15, 23, 59, 59), at(16, 0, 0, 0), 0, 0, true, "midnight"},
        {at(15, 23, 59, 58), at(16, 0, 0, 2), 0, 0, true, "late across midnight"},
        {at(15, 7, 30, 5), at(15, 7, 29, 0), 7, 30, false, "clock set back"},
        {at(15, 7, 30, 0), at(15, 7, 30, 0), 7, 30, false, "the same snapshot twice"},
        {at(15, 6, 59, 59), at(15, 7, 0, 0), 7, 30, false, "another minute"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        AlarmWatch watch;
        // Only Ring is told apart, so a row that is not due accepts any other finding.
        EXPECT_EQ(watch.refresh(FixedZone(), c.prev, c.now, c.ah, c.am) == AlarmFinding::Ring,
                  c.due);
    }
}

TEST(AlarmMoment, StepsOfOneSecondRingExactlyOncePerDay) {
    int rings = 0;
    AlarmWatch watch;
    LocalDateTime prev = at(15, 0, 0, 0);
    // Starting one second after prev, the loop ends on the 17th at 0:00:00 and so passes 7:30 on
    // the 15th and the 16th. Each now becomes the next prev, leaving no gap or overlap between the
    // spans.
    const std::int64_t first = civilSeconds(prev) + 1;
    for (std::int64_t t = first; t < first + std::int64_t{2} * 86400; ++t) {
        const LocalDateTime now = fromCivilSeconds(t);
        if (watch.refresh(FixedZone(), prev, now, 7, 30) == AlarmFinding::Ring) {
            ++rings;
            EXPECT_EQ(now.hour, 7);
            EXPECT_EQ(now.minute, 30);
            EXPECT_EQ(now.second, 0);
        }
        prev = now;
    }
    EXPECT_EQ(rings, 2);
}

TEST(Clock, CivilSecondsRoundTripAndOrder) {
    // Milliseconds are zero because a count of whole seconds could not bring them back.
    for (const LocalDateTime t : {at(15, 0, 0, 0), LocalDateTime{2024, 2, 29, 23, 59, 59, 0},
                                  LocalDateTime{1999, 12, 31, 12, 0, 1, 0}}) {
        EXPECT_EQ(fromCivilSeconds(civilSeconds(t)), t);
    }
    EXPECT_EQ(civilSeconds(LocalDateTime{2025, 3, 1, 0, 0, 0, 0}) -
                  civilSeconds(LocalDateTime{2025, 2, 28, 0, 0, 0, 0}),
              86400);
    EXPECT_EQ(msUntilNextSecond({2026, 1, 1, 0, 0, 0, 250}), 750);
}

} // namespace
} // namespace tikos
