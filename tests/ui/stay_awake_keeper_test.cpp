// The wake keeper keeps a machine woken for the alarm up: the alarm its plan asks a wake for, the
// refreshes of every tick, the login manager's word of the wake-up, the ring and the alert's end,
// through to the login manager's inhibitor (faked here; the real one: the platform's test).
#include "support/fakes.h"
#include "ui/wake_keeper.h"

#include <array>
#include <gtest/gtest.h>

#include <vector>

namespace tikos {
namespace {

using test::FakeSleepInhibitor;
using test::FakeWake;

// One step of a case together with the inhibitor calls it must cause. Only Refresh uses choice,
// hour and minute, and only Refresh and Resume use now; for the other kinds these fields are
// filler.
struct Event {
    enum Kind { Refresh, Resume, Rang, AlertEnded, Quit } kind;
    LocalDateTime now{};
    bool choice = true;
    int hour = 7;
    int minute = 30;
    std::vector<std::string> expected{}; // what the inhibitor is asked
};

LocalDateTime at(int day, int h, int m, int s = 0) {
    return {2026, 12, day, h, m, s, 0};
}
// The defaults mean a wake choice that is on and an alarm at 7:30, so a case spells out only what
// departs from that. The expected calls come before the choice and must be given, if only as {},
// to change it.
Event refresh(LocalDateTime now, std::vector<std::string> expected = {}, bool choice = true,
              int hour = 7, int minute = 30) {
    return {Event::Refresh, now, choice, hour, minute, std::move(expected)};
}
Event resume(LocalDateTime now, std::vector<std::string> expected = {}) {
    return {Event::Resume, now, true, 7, 30, std::move(expected)};
}
// Leaves expected empty: the ring itself never asks the inhibitor for anything, it only keeps an
// existing hold alive until the alert ends.
Event rang() {
    return {Event::Rang};
}
Event alertEnded(std::vector<std::string> expected = {}) {
    return {Event::AlertEnded, {}, true, 7, 30, std::move(expected)};
}
Event quit(std::vector<std::string> expected = {}) {
    return {Event::Quit, {}, true, 7, 30, std::move(expected)};
}
// The text the fake records for a hold, with the alarm's time in it, so a hold taken for a
// different alarm would not match.
const std::vector<std::string> kHold{"hold Buzení v 07:30"};
const std::vector<std::string> kRelease{"release"};

TEST(StayAwakeKeeper, Runs) {
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // Waking at 7:29:05 is close enough to the 7:30 alarm to take a hold, while 7:20 is not.
    // Without a ring the hold lasts until five minutes after the alarm: still kept at 7:34:59,
    // released at 7:35:00.
    const auto cases = std::to_array<Case>({
        {"woken for the alarm: held through the ring and the next day's wake, let go at the end "
         "of the alert",
         {refresh(at(15, 7, 0)), resume(at(15, 7, 29, 5), kHold), refresh(at(15, 7, 29, 59)),
          rang(), refresh(at(15, 7, 30, 0)), refresh(at(15, 7, 30, 4)), alertEnded(kRelease),
          refresh(at(15, 7, 40))}},
        {"a wake-up at another time, or with the choice off: nothing",
         {refresh(at(15, 7, 0)), resume(at(15, 7, 20)), refresh(at(15, 7, 28), {}, false),
          resume(at(15, 7, 29, 5)), rang(), alertEnded(), quit()}},
        {"the alarm moved: let go at once",
         {refresh(at(15, 7, 0)), resume(at(15, 7, 29, 5), kHold),
          refresh(at(15, 7, 29, 10), kRelease, true, 7, 35)}},
        {"the choice off: let go at once",
         {refresh(at(15, 7, 0)), resume(at(15, 7, 29, 5), kHold),
          refresh(at(15, 7, 29, 10), kRelease, false)}},
        {"no ring (no alert): let go at the limit",
         {refresh(at(15, 7, 0)), resume(at(15, 7, 29, 5), kHold), refresh(at(15, 7, 34, 59)),
          refresh(at(15, 7, 35, 0), kRelease)}},
        {"the program ends: let go",
         {refresh(at(15, 7, 0)), resume(at(15, 7, 29, 5), kHold), quit(kRelease)}},
    });
    const FixedZone utc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new inhibitor and keeper for each case, so a hold left over from one case, such as the
        // one that ends without a release, cannot affect the next.
        auto inhibitor = std::make_shared<FakeSleepInhibitor>();
        WakeKeeper keeper(std::make_shared<FakeWake>(), nullptr, inhibitor);
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            SCOPED_TRACE(i);
            const Event& e = c.events[i];
            switch (e.kind) {
            case Event::Refresh:
                keeper.refresh(e.choice, utc, e.now, e.hour, e.minute);
                break;
            case Event::Resume:
                keeper.resumed(e.now);
                break;
            case Event::Rang:
                keeper.alarmRang();
                break;
            case Event::AlertEnded:
                keeper.alertEnded();
                break;
            case Event::Quit:
                keeper.quit();
                break;
            }
            // Taking the list empties it, so each event answers only for its own calls. A second
            // hold or a repeated release therefore fails at the event that caused it, and the
            // trace gives that event's index.
            EXPECT_EQ(std::exchange(inhibitor->asked, {}), e.expected);
        }
    }
}

} // namespace
} // namespace tikos
