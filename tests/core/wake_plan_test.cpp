/*
 * Plays runs of the program against WakePlan and checks what each refresh asks for: to hold a
 * wake, to withdraw it, or nothing. The plan remembers what it asked for last, so the steps of a
 * case share one plan and their order matters. The wake lies one minute before the next ring of
 * the alarm, and a refresh that would ask for the same wake again stays silent.
 */
#include "core/wake_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tikos {
namespace {

LocalDateTime at(int day, int h, int m, int s = 0) {
    return {2026, 12, day, h, m, s, 0};
}

struct Refresh {
    bool choice;
    LocalDateTime now;
    int alarmHour;
    int alarmMinute;
    WakeStep expected;
    bool quit = false; // the program ends instead of refreshing
};

// The plan's moments match these because Runs passes it a default FixedZone; a zone with an offset
// would shift them.
WakeStep holdAt(LocalDateTime t) {
    return {WakeStep::Hold, civilSeconds(t)}; // in UTC
}
const WakeStep kNothing{};
// Runs compares moments for holds only, so the 0 here is not checked.
const WakeStep kWithdraw{WakeStep::Withdraw, 0};

// Time and alarm are left empty because quit takes neither.
Refresh quitting(WakeStep expected) {
    return {false, {}, 0, 0, expected, true};
}

// Each case is one run of the program: the refreshes in order and what each asks.
TEST(WakePlan, Runs) {
    struct Case {
        const char* name;
        std::vector<Refresh> steps;
    };
    // At 7:00 an alarm at 6:35 has passed for the day, so its wake is 6:34 on the 16th. An alarm
    // set to 7:11 at 7:10:30 would need a wake at 7:10:00, already gone, so the old one is
    // withdrawn and the next hold comes with the ring. That differs from a wake already held whose
    // minute passes: at 7:29:30 nothing is withdrawn. Setting the clock back to 6:10 leaves the
    // wanted moment at 7:29, so nothing is asked.
    const auto cases = std::to_array<Case>({
        {"held once, a minute ahead, and not asked again",
         {{true, at(15, 7, 0, 0), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 7, 0, 1), 7, 30, kNothing},
          {true, at(15, 7, 28, 59), 7, 30, kNothing}}},
        {"a new alarm time moves it (typing, spin, five minutes)",
         {{true, at(15, 7, 0), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 7, 0, 1), 7, 35, holdAt(at(15, 7, 34))},
          {true, at(15, 7, 0, 2), 6, 35, holdAt(at(16, 6, 34))}}},
        {"after the ring the day rolls over",
         {{true, at(15, 7, 28, 59), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 7, 30, 0), 7, 30, holdAt(at(16, 7, 29))},
          {true, at(15, 7, 30, 1), 7, 30, kNothing}}},
        {"the wake's own minute passing changes nothing",
         {{true, at(15, 7, 28, 0), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 7, 29, 30), 7, 30, kNothing}}},
        {"an alarm set within its last minute takes the old wake back",
         {{true, at(15, 7, 0), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 7, 10, 30), 7, 11, kWithdraw},
          {true, at(15, 7, 10, 31), 7, 11, kNothing},
          {true, at(15, 7, 11, 0), 7, 11, holdAt(at(16, 7, 10))}}},
        {"a step of the clock before the moment asks nothing: the helper's timer follows it",
         {{true, at(15, 7, 0), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 7, 20), 7, 30, kNothing},
          {true, at(15, 6, 10), 7, 30, kNothing}}},
        {"a step or a sleep past the moment holds the next day's",
         {{true, at(15, 7, 0), 7, 30, holdAt(at(15, 7, 29))},
          {true, at(15, 9, 0), 7, 30, holdAt(at(16, 7, 29))}}},
        {"across the month's and year's end",
         {{true, {2026, 12, 31, 23, 59, 0, 0}, 0, 1, holdAt({2027, 1, 1, 0, 0, 0, 0})}}},
        {"choice off withdraws, on holds again",
         {{true, at(15, 7, 0), 7, 30, holdAt(at(15, 7, 29))},
          {false, at(15, 7, 0, 1), 7, 30, kWithdraw},
          {false, at(15, 7, 0, 2), 7, 30, kNothing},
          {true, at(15, 7, 0, 3), 7, 30, holdAt(at(15, 7, 29))}}},
        {"choice off from the start asks nothing",
         {{false, at(15, 7, 0), 7, 30, kNothing}, quitting(kNothing)}},
        {"the end withdraws once",
         {{true, at(15, 7, 0), 7, 30, holdAt(at(15, 7, 29))},
          quitting(kWithdraw),
          quitting(kNothing)}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plan for each case, as a remembered wake would silence the first hold of the next
        // one.
        WakePlan plan;
        int i = 0;
        for (const Refresh& r : c.steps) {
            SCOPED_TRACE(i++);
            const WakeStep got =
                r.quit ? plan.quit()
                       : plan.refresh(r.choice, FixedZone(), r.now, r.alarmHour, r.alarmMinute);
            EXPECT_EQ(got.kind, r.expected.kind);
            // The other kinds carry no moment worth comparing.
            if (r.expected.kind == WakeStep::Hold) {
                EXPECT_EQ(got.moment, r.expected.moment);
            }
        }
    }
}

} // namespace
} // namespace tikos
