#pragma once

#include "core/clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tikos {

// The moment the alarm hour:minute:00 of a local day comes, in seconds since the epoch, by the
// zone's rules. A time that day does not show (the hour skipped by a spring change) comes at the
// first moment after the skip; a time it shows twice (an autumn change) comes at its first
// showing. Everything that asks when the alarm is (the tick, the wake, the tests) asks this.
[[nodiscard]] std::int64_t alarmInstant(const ZoneRules& zone, int year, int month, int day,
                                        int alarmHour, int alarmMinute);

// The next alarm moment after now: today's, or tomorrow's when today's has come (a now exactly
// at it counts the next day, as the countdown does).
[[nodiscard]] std::int64_t nextAlarmInstant(const ZoneRules& zone, const LocalDateTime& now,
                                            int alarmHour, int alarmMinute);

// The alarm moments asked for lately, kept by the zone's rules they were worked out by: a tick
// asks for the same moments every second, and they are worked out again only on a new day, for
// a new alarm time or when the zone's rules change (see ZoneRules::rulesId).
class AlarmMoments {
public:
    // alarmInstant, from what is kept where it can be.
    [[nodiscard]] std::int64_t at(const ZoneRules& zone, int year, int month, int day,
                                  int alarmHour, int alarmMinute);
    // nextAlarmInstant, from what is kept where it can be.
    [[nodiscard]] std::int64_t next(const ZoneRules& zone, const LocalDateTime& now, int alarmHour,
                                    int alarmMinute);

private:
    struct Entry {
        std::uint64_t rules = 0; // no zone has the number 0: an empty entry matches nothing
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        std::int64_t instant = 0;
    };
    // Today's, yesterday's and tomorrow's moment, with room for a change of the alarm time.
    std::array<Entry, 4> kept_{};
    std::size_t oldest_ = 0;
};

// A late tick still rings up to this long after the alarm moment; a moment longer gone is told
// as missed.
inline constexpr int kLateAlarmWindowSeconds = 5 * 60;

// What one refresh finds of the alarm.
enum class AlarmFinding {
    Nothing,
    Ring,   // an alarm moment came since the last refresh, at most kLateAlarmWindowSeconds back
    Missed, // it came longer ago: the machine slept or the clock jumped forward
};

// The alarm test over the refreshes: every moment (today's and, after midnight or a long gap,
// yesterday's) that lies after the previous refresh and at or before this one counts, on the
// real timeline, so a change of summer time is neither a jump nor a way back. A moment found once
// (rung or told as missed) is never found again, also when the clock is set back over it; a new
// alarm time is a new moment.
class AlarmWatch {
public:
    [[nodiscard]] AlarmFinding refresh(const ZoneRules& zone, const LocalDateTime& previous,
                                       const LocalDateTime& now, int alarmHour, int alarmMinute);

private:
    struct Moment {
        int year, month, day, hour, minute;
        friend bool operator==(const Moment&, const Moment&) = default;
    };
    void remember(const Moment& m);
    std::vector<Moment> found_; // the last few moments found, oldest first
    AlarmMoments moments_;
};

} // namespace tikos
