#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tikos {

// A machine woken for the alarm is kept up until the alarm has rung and its alert has ended:
// otherwise the login manager acts on a lid that is still closed (or on the desktop's idle
// action) once its hold-off after the resume is over, and the machine sleeps through the alarm.
// A resume counts from this long before the alarm moment: the wake's lead and a minute's slack
// for the resume itself.
inline constexpr int kStayAwakeWindowSeconds = 120;
// The machine is kept up no longer than this past the alarm moment, whatever became of the alert.
inline constexpr int kStayAwakeLimitSeconds = 5 * 60;

// The alarm a wake of the machine is asked for: its moment (seconds since the epoch) and the time
// of day it is set to, for the reason the system shows.
struct WakeAlarm {
    std::int64_t instant = 0;
    int hour = 0;
    int minute = 0;
    friend bool operator==(const WakeAlarm&, const WakeAlarm&) = default;
};

// What the program asks of the login manager.
struct StayAwakeStep {
    enum Kind { Nothing, Hold, Release } kind = Nothing;
    std::string reason; // for Hold: "Buzení v 07:30"
    friend bool operator==(const StayAwakeStep&, const StayAwakeStep&) = default;
};

// When to keep the machine from sleeping: only after a resume within the window before an alarm
// that a wake is asked for, and then until that alarm has rung and its alert has ended, at most
// until the limit past its moment; at once no longer when the alarm moves, the choice goes off or
// the program ends. Every event asks; most change nothing.
class StayAwakeRule {
public:
    // The alarm a wake is asked for now (none: the choice is off, or no wake is asked). A new
    // alarm before the held one's moment is a move; once that moment has come it is the next
    // day's, and the held alarm's alert is still waited for.
    [[nodiscard]] StayAwakeStep wakeFor(const std::optional<WakeAlarm>& alarm, std::int64_t now);
    // The machine has woken, at `now`.
    [[nodiscard]] StayAwakeStep resumed(std::int64_t now);
    // The alarm rang; its alert has ended (closed, or its time is over).
    [[nodiscard]] StayAwakeStep rang();
    [[nodiscard]] StayAwakeStep alertEnded();
    // Every tick of the clock.
    [[nodiscard]] StayAwakeStep tick(std::int64_t now);
    // The program ends.
    [[nodiscard]] StayAwakeStep quit();

    [[nodiscard]] bool holding() const { return held_.has_value(); }

private:
    StayAwakeStep release();

    std::optional<WakeAlarm> wake_; // the alarm a wake is asked for
    std::optional<WakeAlarm> held_; // the alarm the machine is kept up for
    bool rang_ = false;             // the held alarm has rung
};

// "Buzení v 07:30".
[[nodiscard]] std::string stayAwakeReason(int hour, int minute);

} // namespace tikos
