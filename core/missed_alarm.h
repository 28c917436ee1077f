#pragma once

#include "core/clock.h"

#include <string>

namespace tikos {

// Whether an alarm moment (alarm hour:minute:00) lies after the previous refresh and at or before
// this one, but more than kLateAlarmWindowSeconds back: the program could not ring then (the
// machine slept, or the clock jumped forward), and it is too late to ring now. Holds for exactly
// one refresh, the first one after the gap.
[[nodiscard]] bool alarmMomentMissed(const LocalDateTime& previous, const LocalDateTime& now,
                                     int alarmHour, int alarmMinute);

// Why the alarm moment passed without a refresh.
enum class MissReason {
    Sleep,     // the login manager announced a sleep
    ClockJump, // no sleep was announced: the clock moved forward
};

// The notice for the user: "Buzení v 7:30 zmeškáno: počítač spal."
[[nodiscard]] std::string missedAlarmNotice(int alarmHour, int alarmMinute, MissReason reason);

} // namespace tikos
