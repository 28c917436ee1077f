/*
 * Builds the Czech notice for a missed alarm, with the hour unpadded, the minute padded to two
 * digits and the ending chosen by the reason.
 */
#include "core/missed_alarm.h"

#include "core/conversions.h"

namespace tikos {

std::string missedAlarmNotice(int alarmHour, int alarmMinute, MissReason reason) {
    std::string text =
        "Buzení v " + intToStr(alarmHour) + ":" + twoDigits(alarmMinute) + " zmeškáno: ";
    switch (reason) {
    case MissReason::Sleep:
        text += "počítač spal.";
        break;
    case MissReason::ClockJump:
        text += "hodiny počítače poskočily dopředu.";
        break;
    }
    return text;
}

} // namespace tikos
