#include "core/missed_alarm.h"

#include "core/conversions.h"
#include "core/countdown.h"

namespace tikos {

bool alarmMomentMissed(const LocalDateTime& previous, const LocalDateTime& now, int alarmHour,
                       int alarmMinute) {
    return anyAlarmMomentPassed(previous, now, alarmHour, alarmMinute,
                                [](std::int64_t ago) { return ago > kLateAlarmWindowSeconds; });
}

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
