#include "core/alarm_schedule.h"

#include "core/conversions.h"

#include <exception>
#include <utility>

namespace tikos {

AlarmSchedule::AlarmSchedule(const Clock& clock, AlarmScheduleView& view)
    : clock_(clock), view_(view) {}

void AlarmSchedule::start() {
    refresh(clock_.now());
    timing_.start(*last_);
}

// The reading that found the tick due is the one the refresh shows: one reading a tick.
[[gnu::hot]] std::optional<std::string> AlarmSchedule::tick() {
    const LocalDateTime now = clock_.now();
    if (!timing_.due(now, last_)) {
        return std::nullopt;
    }
    std::optional<std::string> toReport;
    timing_.refreshed(refreshReporting(now, toReport));
    return toReport;
}

std::optional<std::string> AlarmSchedule::refreshNow() {
    std::optional<std::string> toReport;
    refreshReporting(clock_.now(), toReport);
    return toReport;
}

[[gnu::hot]] int AlarmSchedule::msToNextTick() const {
    return TickTiming::msToNextTick(clock_.now());
}

[[gnu::hot]] bool AlarmSchedule::refreshReporting(const LocalDateTime& now,
                                                  std::optional<std::string>& toReport) {
    try {
        refresh(now);
        lastError_.reset();
        return true;
    } catch (const std::exception& e) {
        // A field that does not convert fails every tick the same way.
        if (lastError_ != e.what()) {
            lastError_ = e.what();
            toReport = lastError_;
        }
        return false;
    }
}

[[gnu::hot]] void AlarmSchedule::refresh(const LocalDateTime& now) {
    time_ = clockTexts(now.hour, now.minute, now.second);
    // The moments up to this one count as tested from here on, also when this refresh fails on a
    // field's text: an alarm time that becomes valid later does not ring for the moments it
    // missed.
    const std::optional<LocalDateTime> previous = std::exchange(last_, now);
    view_.showTime(time_);
    const AlarmTime alarm = view_.alarmTime();
    const Countdown left = countdown(alarm.hour, alarm.minute, now.hour, now.minute, now.second);
    view_.showCountdown(left);
    if (previous) {
        watch(*previous, now, alarm);
        view_.refreshWake(clock_.zone(), now, alarm);
    }
    sleep_.ticked();
    view_.refreshed(left);
}

// The test covers every moment since the last refresh, so a late tick still rings; it rings with
// the alarm's own time, which a late tick has passed.
[[gnu::hot]] void AlarmSchedule::watch(const LocalDateTime& previous, const LocalDateTime& now,
                                       const AlarmTime& alarm) {
    switch (watch_.refresh(clock_.zone(), previous, now, alarm.hour, alarm.minute)) {
    case AlarmFinding::Ring:
        ringTime_ = twoDigits(alarm.hour) + ":" + twoDigits(alarm.minute);
        view_.trace("rings for " + ringTime_ + " at " + time_.clockDigits);
        ++rings_;
        view_.ring();
        break;
    case AlarmFinding::Missed:
        view_.trace("missed " + intToStr(alarm.hour) + ":" + twoDigits(alarm.minute) +
                    ", found at " + time_.clockDigits);
        if (const std::optional<MissReason> reason = sleep_.missed()) {
            view_.tellMissed(alarm, *reason);
        } else {
            view_.waitForSleepWord(kSleepWordWaitMs, alarm);
        }
        break;
    case AlarmFinding::Nothing:
        break;
    }
}

void AlarmSchedule::sleepAnnounced(bool goingToSleep) {
    sleep_.sleepAnnounced(goingToSleep);
}

void AlarmSchedule::sleepWordWaitOver(const AlarmTime& alarm) {
    view_.tellMissed(alarm, sleep_.waitOver());
}

std::string AlarmSchedule::ringTime() const {
    return ringTime_.empty() ? time_.hourText + ":" + time_.minuteText : ringTime_;
}

} // namespace tikos
