#pragma once

#include "core/clock.h"

#include <optional>

namespace tikos {

// The machine is woken this long before the alarm moment, so that it is up and the clock ticking
// when the moment comes.
inline constexpr int kWakeLeadSeconds = 60;

// The next alarm moment (alarm hour:minute:00) after now; a now exactly at it counts the next
// day, as the countdown does.
[[nodiscard]] LocalDateTime nextAlarmMoment(const LocalDateTime& now, int alarmHour,
                                            int alarmMinute);

// What the program asks of the wake helper.
struct WakeStep {
    enum Kind { Nothing, Hold, Withdraw } kind = Nothing;
    LocalDateTime moment; // the wake's moment, for Hold
    friend bool operator==(const WakeStep&, const WakeStep&) = default;
};

// The wake the program holds for its next alarm: asked for once per alarm moment, moved when the
// moment moves (a new alarm time, or the day's roll-over after a ring), withdrawn when the choice
// goes off and when the program ends. Each refresh asks; most refreshes change nothing.
class WakePlan {
public:
    [[nodiscard]] WakeStep refresh(bool choice, const LocalDateTime& now, int alarmHour,
                                   int alarmMinute);
    [[nodiscard]] WakeStep quit();

private:
    std::optional<LocalDateTime> alarm_; // the alarm moment a wake was asked for
};

} // namespace tikos
