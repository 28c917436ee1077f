#pragma once

#include "core/missed_alarm.h"

#include <optional>

namespace tikos {

// After a wake-up the first tick may come before the login manager's word of the sleep has
// crossed the bus; a missed alarm waits this long for it before the clock is blamed.
inline constexpr int kSleepWordWaitMs = 2000;

// Why an alarm moment passed without a ring: the machine slept when the login manager said so
// before the miss was found or within kSleepWordWaitMs after it; otherwise the clock jumped.
class SleepReasoning {
public:
    // The login manager's word: the machine goes to sleep (true) or has woken (false).
    void sleepAnnounced(bool goingToSleep);
    // A missed moment was found. The reason when it is known at once; none: the word is awaited
    // for kSleepWordWaitMs, then waitOver() gives it. A reason given accounts for the sleep.
    [[nodiscard]] std::optional<MissReason> missed();
    [[nodiscard]] MissReason waitOver();
    // A refresh has run: a sleep that missed nothing is forgotten once the program has ticked
    // after the wake-up and no miss waits for the word.
    void ticked();

    [[nodiscard]] bool waiting() const { return waiting_; }

private:
    MissReason told();

    bool announced_ = false; // a sleep announced and not yet accounted for
    bool woken_ = false;     // the wake-up after it announced
    bool waiting_ = false;   // a miss waits for the login manager's word
};

} // namespace tikos
