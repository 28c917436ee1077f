#pragma once

#include "core/alarm_moment.h"
#include "core/clock.h"

#include <cstdint>
#include <optional>

namespace tikos {

// The machine is woken this long before the alarm moment, so that it is up and the clock ticking
// when the moment comes.
inline constexpr int kWakeLeadSeconds = 60;

// What the program asks of the wake helper.
struct WakeStep {
    enum Kind { Nothing, Hold, Withdraw } kind = Nothing;
    std::int64_t moment = 0; // the wake's moment for Hold, seconds since the epoch
    friend bool operator==(const WakeStep&, const WakeStep&) = default;
};

// The wake the program holds for its next alarm: asked for once per alarm moment, moved when the
// moment moves (a new alarm time, the day's roll-over after a ring, a new time zone), withdrawn
// when the choice goes off and when the program ends. Each refresh asks; most refreshes change
// nothing. The helper's timer runs on the system clock's own timeline, so a step of the clock
// moves nothing that the moment itself does not move.
class WakePlan {
public:
    [[nodiscard]] WakeStep refresh(bool choice, const ZoneRules& zone, const LocalDateTime& now,
                                   int alarmHour, int alarmMinute);
    [[nodiscard]] WakeStep quit();
    // The alarm moment a wake is asked for now; none when none is.
    [[nodiscard]] std::optional<std::int64_t> alarm() const { return alarm_; }

private:
    std::optional<std::int64_t> alarm_; // the alarm moment a wake was asked for
    AlarmMoments moments_;
};

} // namespace tikos
