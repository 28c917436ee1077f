#pragma once

#include "core/alarm_moment.h"
#include "core/clock.h"
#include "core/countdown.h"
#include "core/missed_alarm.h"
#include "core/sleep_reasoning.h"
#include "core/tick_timing.h"

#include <optional>
#include <string>

namespace tikos {

// The alarm's hour and minute as the user has set them.
struct AlarmTime {
    int hour = 0;
    int minute = 0;
    friend bool operator==(const AlarmTime&, const AlarmTime&) = default;
};

// What the schedule asks of and tells the one who shows it (the main window). Each refresh calls,
// in this order: showTime, alarmTime, showCountdown, then (from the second refresh on) ring or
// the miss's steps, refreshWake, and last refreshed. An exception thrown by any of them ends the
// refresh there.
class AlarmScheduleView {
public:
    virtual ~AlarmScheduleView() = default;
    // The face: the snapshot's time.
    virtual void showTime(const ClockTexts& time) = 0;
    // The alarm time as the fields hold it now; throws (TikosError) when a field holds no number.
    [[nodiscard]] virtual AlarmTime alarmTime() const = 0;
    virtual void showCountdown(const Countdown& left) = 0;
    // The alarm moment has come (see AlarmSchedule::ringTime).
    virtual void ring() = 0;
    // An alarm moment passed while the program could not ring: tell the user, once.
    virtual void tellMissed(const AlarmTime& alarm, MissReason reason) = 0;
    // The reason of a miss is not known yet: call AlarmSchedule::sleepWordWaitOver(alarm) after
    // ms milliseconds.
    virtual void waitForSleepWord(int ms, const AlarmTime& alarm) = 0;
    // The machine's wake follows the alarm: a new alarm time, the roll-over after a ring, a new
    // zone move it.
    virtual void refreshWake(const ZoneRules& zone, const LocalDateTime& now,
                             const AlarmTime& alarm) = 0;
    // The refresh has worked to its end (the tray's hint).
    virtual void refreshed(const Countdown& left) = 0;
    // A line for the alarm's debug trace.
    virtual void trace(const std::string& line) = 0;
};

// The clock's rules over time: when the timer refreshes, what a refresh shows and counts, which
// alarm moments ring and which are told as missed (each moment once, a late tick still ringing
// within kLateAlarmWindowSeconds), why a moment was missed, and when the wake is asked again.
// It owns no timer: the view's timer calls tick() and is aimed by msToNextTick().
class AlarmSchedule {
public:
    AlarmSchedule(const Clock& clock, AlarmScheduleView& view);

    // The first refresh; it finds no alarm (there is no moment before it) and throws what it
    // meets. The ticks then align to the change of second.
    void start();
    // The timer fired: refreshes when a new second has come. The error to tell the user: a
    // refresh that fails says so once, not every second, until one works again.
    [[nodiscard]] std::optional<std::string> tick();
    // Refreshes at once (a new zone), the error told as tick() tells it.
    [[nodiscard]] std::optional<std::string> refreshNow();
    // Milliseconds from now to the timer's next firing, from a reading of its own: called after
    // the tick's work, it aims at the change of second still to come.
    [[nodiscard]] int msToNextTick() const;

    // The login manager's word that the machine goes to sleep (true) or has woken (false).
    void sleepAnnounced(bool goingToSleep);
    // The wait that waitForSleepWord asked for is over: the miss is told.
    void sleepWordWaitOver(const AlarmTime& alarm);

    // The time the alarm rings for, "07:30": the alarm's own hour and minute, also when the tick
    // that found the moment came late; before any ring, the time of the last refresh.
    [[nodiscard]] std::string ringTime() const;
    [[nodiscard]] int ringCount() const { return rings_; }
    // The time the last refresh showed.
    [[nodiscard]] const ClockTexts& time() const { return time_; }
    [[nodiscard]] const std::optional<LocalDateTime>& lastRefresh() const { return last_; }
    [[nodiscard]] bool aligned() const { return timing_.aligned(); }

private:
    void refresh(const LocalDateTime& now);
    bool refreshReporting(const LocalDateTime& now, std::optional<std::string>& toReport);
    void watch(const LocalDateTime& previous, const LocalDateTime& now, const AlarmTime& alarm);

    const Clock& clock_;
    AlarmScheduleView& view_;
    TickTiming timing_;
    AlarmWatch watch_;
    SleepReasoning sleep_;
    ClockTexts time_;
    std::optional<LocalDateTime> last_; // the snapshot of the last refresh
    std::optional<std::string> lastError_;
    std::string ringTime_;
    int rings_ = 0;
};

} // namespace tikos
