#include "core/wake_plan.h"

namespace tikos {

[[gnu::hot]] WakeStep WakePlan::refresh(bool choice, const ZoneRules& zone,
                                        const LocalDateTime& now, int alarmHour, int alarmMinute) {
    if (!choice) {
        return quit();
    }
    const std::int64_t alarm = moments_.next(zone, now, alarmHour, alarmMinute);
    if (alarm_ == alarm) {
        return {};
    }
    const std::int64_t wake = alarm - kWakeLeadSeconds;
    if (wake <= instantOf(now)) {
        // An alarm set within its last minute: the machine is up, and a wake asked for the old
        // moment must not stay.
        return quit();
    }
    alarm_ = alarm;
    return {WakeStep::Hold, wake};
}

WakeStep WakePlan::quit() {
    if (!alarm_) {
        return {};
    }
    alarm_.reset();
    return {WakeStep::Withdraw, 0};
}

} // namespace tikos
