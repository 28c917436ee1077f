/*
 * Remembers an announced sleep in two flags until told() blames one miss on it and clears both, or
 * ticked() forgets it.
 */
#include "core/sleep_reasoning.h"

namespace tikos {

void SleepReasoning::sleepAnnounced(bool goingToSleep) {
    if (goingToSleep) {
        announced_ = true;
    } else if (announced_) {
        woken_ = true;
    }
}

std::optional<MissReason> SleepReasoning::missed() {
    if (announced_) {
        return told();
    }
    waiting_ = true;
    return std::nullopt;
}

MissReason SleepReasoning::waitOver() {
    waiting_ = false;
    return told();
}

MissReason SleepReasoning::told() {
    const MissReason reason = announced_ ? MissReason::Sleep : MissReason::ClockJump;
    announced_ = woken_ = false;
    return reason;
}

[[gnu::hot]] void SleepReasoning::ticked() {
    // While a miss waits, the flags survive ticks, so waitOver() can still answer Sleep.
    if (woken_ && !waiting_) {
        announced_ = woken_ = false;
    }
}

} // namespace tikos
