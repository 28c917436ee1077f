#pragma once

#include <string>

namespace tikos {

// Why the alarm moment passed without a refresh.
enum class MissReason {
    Sleep,     // the login manager announced a sleep
    ClockJump, // no sleep was announced: the clock moved forward
};

// The notice for the user: "Buzení v 7:30 zmeškáno: počítač spal."
[[nodiscard]] std::string missedAlarmNotice(int alarmHour, int alarmMinute, MissReason reason);

} // namespace tikos
