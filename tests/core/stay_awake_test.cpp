/*
 * Replays whole runs of the program against StayAwakeRule and compares the step that each event
 * returns. Small builder functions pair an event with its expected step, apply turns the event
 * into the matching call on the rule, and Runs feeds a case's events in order to a single rule, so
 * an expectation depends on the events before it. Event times are offsets from kAlarm. A second
 * test pins the wording of the reason that a hold gives.
 */
#include "core/stay_awake.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tikos {
namespace {

// 07:30 on some day, and the next day's.
constexpr std::int64_t kAlarm = 1'800'000'000;
// The moment and the displayed hour and minute are given separately and nothing here derives one
// from the other, so they have to be changed together: the 300 seconds added for kSevenThirtyFive
// go with its five minutes.
const WakeAlarm kSevenThirty{kAlarm, 7, 30};
const WakeAlarm kTomorrow{kAlarm + 86400, 7, 30};
const WakeAlarm kSevenThirtyFive{kAlarm + 300, 7, 35};

struct Event {
    enum Kind { Wake, NoWake, Resume, Rang, AlertEnded, Tick, Quit } kind;
    std::int64_t now = 0; // seconds from the 07:30 alarm
    WakeAlarm alarm{};    // for Wake
    // Left at its default it means that the event asks nothing, which is what a builder called
    // without an expected step asserts.
    StayAwakeStep expected{};
};

const StayAwakeStep kNothing{};
// Runs compares reasons as well as kinds, so a release that still named the alarm would fail
// against this default reason.
const StayAwakeStep kRelease{StayAwakeStep::Release, {}};
StayAwakeStep holdFor(const char* reason) {
    return {StayAwakeStep::Hold, reason};
}
Event wake(const WakeAlarm& alarm, std::int64_t now, StayAwakeStep expected = {}) {
    return {Event::Wake, now, alarm, std::move(expected)};
}
Event noWake(std::int64_t now, StayAwakeStep expected = {}) {
    return {Event::NoWake, now, {}, std::move(expected)};
}
Event resume(std::int64_t now, StayAwakeStep expected = {}) {
    return {Event::Resume, now, {}, std::move(expected)};
}
Event tick(std::int64_t now, StayAwakeStep expected = {}) {
    return {Event::Tick, now, {}, std::move(expected)};
}
// The ring, the alert's end and the quit reach the rule without a time, so their 0 is never passed
// on.
Event rang(StayAwakeStep expected = {}) {
    return {Event::Rang, 0, {}, std::move(expected)};
}
Event alertEnded(StayAwakeStep expected = {}) {
    return {Event::AlertEnded, 0, {}, std::move(expected)};
}
Event quit(StayAwakeStep expected = {}) {
    return {Event::Quit, 0, {}, std::move(expected)};
}

// Adds the offset to kAlarm so that the rule gets absolute seconds: resume(-55) arrives as
// 1799999945. Wake and NoWake share wakeFor, the latter with an empty optional.
StayAwakeStep apply(StayAwakeRule& rule, const Event& e) {
    const std::int64_t now = kAlarm + e.now;
    switch (e.kind) {
    case Event::Wake:
        return rule.wakeFor(e.alarm, now);
    case Event::NoWake:
        return rule.wakeFor(std::nullopt, now);
    case Event::Resume:
        return rule.resumed(now);
    case Event::Rang:
        return rule.rang();
    case Event::AlertEnded:
        return rule.alertEnded();
    case Event::Tick:
        return rule.tick(now);
    case Event::Quit:
        return rule.quit();
    }
    return {};
}

// Each case is one run of the program: the events in order and what each asks.
TEST(StayAwakeRule, Runs) {
    struct Case {
        const char* name;
        std::vector<Event> events;
    };
    // Asking for a wake holds nothing by itself; it takes a resume within the window. Both edges
    // are tried: a resume one second before the window holds nothing, and a tick one second short
    // of the limit releases nothing. A wake for another alarm at -30 drops the hold, while
    // tomorrow's at 0, when the held moment has come, keeps it. The resume at 300 - 60 is 240
    // seconds after 07:30, thus 60 before 07:35. Events after a release check that a second ending
    // asks nothing more.
    const auto cases = std::to_array<Case>({
        {"woken for the alarm: held from the resume until its alert has ended",
         {wake(kSevenThirty, -3600), resume(-55, holdFor("Buzení v 07:30")), tick(-1), rang(),
          wake(kTomorrow, 0), tick(30), alertEnded(kRelease), tick(400), resume(600)}},
        {"the next day's wake asked before the ring is no move either",
         {wake(kSevenThirty, -3600), resume(-58, holdFor("Buzení v 07:30")), wake(kTomorrow, 0),
          rang(), alertEnded(kRelease)}},
        {"a resume outside the window holds nothing",
         {wake(kSevenThirty, -7200), resume(-3600), resume(-kStayAwakeWindowSeconds - 1), resume(0),
          resume(30), tick(400)}},
        {"the window's first second holds",
         {wake(kSevenThirty, -7200), resume(-kStayAwakeWindowSeconds, holdFor("Buzení v 07:30"))}},
        {"no wake asked (the choice off): nothing held",
         {resume(-50), wake(kSevenThirty, -3600), noWake(-3000), resume(-50), rang(), alertEnded(),
          quit()}},
        {"no longer than the limit past the moment, rung or not",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")), rang(),
          tick(kStayAwakeLimitSeconds - 1), tick(kStayAwakeLimitSeconds, kRelease), alertEnded(),
          resume(-50 + 86400)}},
        {"never rung (the program was not running its clock): the limit",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")),
          tick(kStayAwakeLimitSeconds, kRelease)}},
        {"an alert that ends before the ring is another's",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")), alertEnded(), rang(),
          alertEnded(kRelease)}},
        {"the alarm moved: released at once, and held anew after a resume for the new one",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")),
          wake(kSevenThirty, -40), wake(kSevenThirtyFive, -30, kRelease), rang(), alertEnded(),
          resume(300 - 60, holdFor("Buzení v 07:35"))}},
        {"the choice unticked: released at once",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")), noWake(-20, kRelease),
          tick(kStayAwakeLimitSeconds)}},
        {"the program ends: released",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")), rang(), quit(kRelease),
          quit(), alertEnded()}},
        {"a second resume while held changes nothing",
         {wake(kSevenThirty, -3600), resume(-100, holdFor("Buzení v 07:30")), resume(-20), rang(),
          alertEnded(kRelease)}},
        {"slept again past the moment: the alarm was missed, released at the resume",
         {wake(kSevenThirty, -3600), resume(-50, holdFor("Buzení v 07:30")), resume(120, kRelease),
          rang(), alertEnded()}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rule for each case, so that no hold carries over from the one before.
        StayAwakeRule rule;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            // The index tells apart events of the same kind within a run. A failed expectation
            // does not stop the run, so the lowest index reported is the one to look at first.
            SCOPED_TRACE(i);
            const StayAwakeStep step = apply(rule, c.events[i]);
            EXPECT_EQ(step.kind, c.events[i].expected.kind);
            EXPECT_EQ(step.reason, c.events[i].expected.reason);
        }
    }
}

// Hours and minutes are padded to two digits. Runs spells out the same wording in its holds, so a
// changed text has to be changed in both tests.
TEST(StayAwakeRule, ReasonNamesTheAlarm) {
    EXPECT_EQ(stayAwakeReason(7, 5), "Buzení v 07:05");
    EXPECT_EQ(stayAwakeReason(23, 59), "Buzení v 23:59");
    EXPECT_EQ(stayAwakeReason(0, 0), "Buzení v 00:00");
}

} // namespace
} // namespace tikos
