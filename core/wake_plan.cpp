#include "core/wake_plan.h"

namespace tikos {

LocalDateTime nextAlarmMoment(const LocalDateTime& now, int alarmHour, int alarmMinute) {
    LocalDateTime today = now;
    today.hour = alarmHour;
    today.minute = alarmMinute;
    today.second = 0;
    today.millisecond = 0;
    const std::int64_t moment = civilSeconds(today);
    return moment > civilSeconds(now) ? today : fromCivilSeconds(moment + 24 * 60 * 60);
}

WakeStep WakePlan::refresh(bool choice, const LocalDateTime& now, int alarmHour, int alarmMinute) {
    if (!choice) {
        return quit();
    }
    const LocalDateTime alarm = nextAlarmMoment(now, alarmHour, alarmMinute);
    if (alarm_ == alarm) {
        return {};
    }
    const std::int64_t wake = civilSeconds(alarm) - kWakeLeadSeconds;
    if (wake <= civilSeconds(now)) {
        // An alarm set within its last minute: the machine is up, and a wake asked for the old
        // moment must not stay.
        return quit();
    }
    alarm_ = alarm;
    return {WakeStep::Hold, fromCivilSeconds(wake)};
}

WakeStep WakePlan::quit() {
    if (!alarm_) {
        return {};
    }
    alarm_.reset();
    return {WakeStep::Withdraw, {}};
}

} // namespace tikos
