#include "core/missed_alarm.h"

#include "core/conversions.h"
#include "core/countdown.h"

namespace tikos {

bool alarmMomentMissed(const LocalDateTime& previous, const LocalDateTime& now, int alarmHour,
                       int alarmMinute) {
    const std::int64_t prev = civilSeconds(previous);
    const std::int64_t cur = civilSeconds(now);
    LocalDateTime today = now;
    today.hour = alarmHour;
    today.minute = alarmMinute;
    today.second = 0;
    // Today's moment or yesterday's: a gap of a day or more holds one of them.
    for (std::int64_t moment : {civilSeconds(today), civilSeconds(today) - 86400}) {
        if (prev < moment && moment <= cur && cur - moment > kLateAlarmWindowSeconds) {
            return true;
        }
    }
    return false;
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
