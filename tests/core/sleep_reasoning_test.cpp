/*
 * Feeds SleepReasoning with sleep and wake announcements, ticks and misses, and checks whether a
 * miss is put down to sleep or to a clock jump. A miss is explained at once if a sleep is still on
 * record; otherwise it waits for a word that may come late, and waitOver gives the reason. Ticks
 * matter by their place in the order: after a wake-up, outside a wait, one clears the sleep.
 */
#include "core/sleep_reasoning.h"

#include <array>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tikos {
namespace {

// Each case is a run of the login manager's words, the ticks and the misses; each miss gives its
// reason at once ("sleep", "jump") or waits ("wait"), and each end of a wait gives its reason.
TEST(SleepReasoning, WhyAMomentWasMissed) {
    enum Step { Sleep, Wake, Tick, Miss, WaitOver };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> told;
    };
    // A tick between Sleep and Wake clears nothing, as the sleep is still open. Telling a miss
    // uses the sleep up: of two misses after one sleep, the first is told as sleep and the second
    // waits and ends as a jump.
    const auto cases = std::to_array<Case>({
        {"a sleep announced before the miss is told at once", {Sleep, Miss, Wake}, {"sleep"}},
        {"woken, the miss found at the first tick", {Sleep, Wake, Miss, Tick}, {"sleep"}},
        {"the word comes during the wait", {Miss, Sleep, Wake, WaitOver}, {"wait", "sleep"}},
        {"no word at all: the clock jumped", {Miss, Tick, WaitOver}, {"wait", "jump"}},
        {"a sleep that missed nothing is forgotten at the tick after the wake-up",
         {Sleep, Tick, Wake, Tick, Miss, WaitOver},
         {"wait", "jump"}},
        {"a tick while the word is awaited forgets nothing",
         {Miss, Sleep, Wake, Tick, WaitOver},
         {"wait", "sleep"}},
        {"a wake-up with no sleep announced is no sleep", {Wake, Miss, WaitOver}, {"wait", "jump"}},
        {"a miss told accounts for the sleep",
         {Sleep, Wake, Miss, Miss, WaitOver},
         {"sleep", "wait", "jump"}},
        {"the sleep is still open until the program ticks after the wake-up",
         {Sleep, Tick, Miss},
         {"sleep"}},
    });
    const auto name = [](MissReason r) { return r == MissReason::Sleep ? "sleep" : "jump"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // State carries over from step to step but not from case to case.
        SleepReasoning reasoning;
        std::vector<std::string> told;
        for (const Step step : c.steps) {
            switch (step) {
            case Sleep:
            case Wake:
                reasoning.sleepAnnounced(step == Sleep);
                break;
            case Tick:
                reasoning.ticked();
                break;
            case Miss:
                // An empty result means the reason is still awaited, which waiting() must confirm
                // until waitOver() ends it.
                if (const std::optional<MissReason> r = reasoning.missed()) {
                    told.emplace_back(name(*r));
                } else {
                    told.emplace_back("wait");
                    EXPECT_TRUE(reasoning.waiting());
                }
                break;
            case WaitOver:
                told.emplace_back(name(reasoning.waitOver()));
                EXPECT_FALSE(reasoning.waiting());
                break;
            }
        }
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
} // namespace tikos
