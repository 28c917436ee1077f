#include "core/alarm_moment.h"

#include <algorithm>
#include <optional>

namespace tikos {
namespace {

constexpr std::int64_t kDay = std::int64_t{24} * 60 * 60;
// Moments found are remembered for today's and yesterday's alarm, with room for a change of the
// alarm time in between.
constexpr std::size_t kFoundRemembered = 4;

LocalDateTime dayAfter(const LocalDateTime& t, int days) {
    LocalDateTime noon = t;
    noon.hour = 12;
    noon.minute = noon.second = noon.millisecond = noon.utcOffset = 0;
    return fromCivilSeconds(civilSeconds(noon) + days * kDay);
}

} // namespace

std::int64_t alarmInstant(const ZoneRules& zone, int year, int month, int day, int alarmHour,
                          int alarmMinute) {
    const std::int64_t local = civilSeconds({year, month, day, alarmHour, alarmMinute, 0, 0, 0});
    // The offsets that hold a day before and a day after: no zone is a day away from UTC, and
    // no zone changes twice within two days.
    const int before = zone.utcOffsetAt(local - kDay);
    const int after = zone.utcOffsetAt(local + kDay);
    std::optional<std::int64_t> first;
    for (const int offset : {before, after}) {
        const std::int64_t t = local - offset;
        if (zone.utcOffsetAt(t) == offset && (!first || t < *first)) {
            first = t;
        }
    }
    if (first) {
        return *first;
    }
    // Skipped by the change: the change itself is the first moment after the skip. It lies
    // between the two readings of the local time; halve the span until the moment is found.
    std::int64_t lo = local - std::max(before, after); // still the old offset
    std::int64_t hi = local - std::min(before, after); // already the new one
    const int old = zone.utcOffsetAt(lo);
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (zone.utcOffsetAt(mid) == old ? lo : hi) = mid;
    }
    return hi;
}

std::int64_t nextAlarmInstant(const ZoneRules& zone, const LocalDateTime& now, int alarmHour,
                              int alarmMinute) {
    AlarmMoments fresh;
    return fresh.next(zone, now, alarmHour, alarmMinute);
}

[[gnu::hot]] std::int64_t AlarmMoments::at(const ZoneRules& zone, int year, int month, int day,
                                           int alarmHour, int alarmMinute) {
    const std::uint64_t rules = zone.rulesId();
    for (const Entry& e : kept_) {
        if (e.rules == rules && e.year == year && e.month == month && e.day == day &&
            e.hour == alarmHour && e.minute == alarmMinute) {
            return e.instant;
        }
    }
    Entry& e = kept_.at(oldest_);
    oldest_ = (oldest_ + 1) % kept_.size();
    e = {rules,
         year,
         month,
         day,
         alarmHour,
         alarmMinute,
         alarmInstant(zone, year, month, day, alarmHour, alarmMinute)};
    return e.instant;
}

std::int64_t AlarmMoments::next(const ZoneRules& zone, const LocalDateTime& now, int alarmHour,
                                int alarmMinute) {
    const std::int64_t today = at(zone, now.year, now.month, now.day, alarmHour, alarmMinute);
    if (today > instantOf(now)) {
        return today;
    }
    const LocalDateTime tomorrow = dayAfter(now, 1);
    return at(zone, tomorrow.year, tomorrow.month, tomorrow.day, alarmHour, alarmMinute);
}

[[gnu::hot]] AlarmFinding AlarmWatch::refresh(const ZoneRules& zone, const LocalDateTime& previous,
                                              const LocalDateTime& now, int alarmHour,
                                              int alarmMinute) {
    const std::int64_t prev = instantOf(previous);
    const std::int64_t cur = instantOf(now);
    if (cur <= prev) {
        return AlarmFinding::Nothing;
    }
    std::optional<Moment> missed;
    for (const LocalDateTime& day : {now, dayAfter(now, -1)}) {
        const Moment m{day.year, day.month, day.day, alarmHour, alarmMinute};
        const std::int64_t moment =
            moments_.at(zone, m.year, m.month, m.day, alarmHour, alarmMinute);
        if (moment <= prev || moment > cur ||
            std::find(found_.begin(), found_.end(), m) != found_.end()) {
            continue;
        }
        if (cur - moment <= kLateAlarmWindowSeconds) {
            remember(m);
            return AlarmFinding::Ring;
        }
        if (!missed) {
            missed = m;
        }
    }
    if (!missed) {
        return AlarmFinding::Nothing;
    }
    remember(*missed);
    return AlarmFinding::Missed;
}

void AlarmWatch::remember(const Moment& m) {
    if (found_.size() == kFoundRemembered) {
        found_.erase(found_.begin());
    }
    found_.push_back(m);
}

} // namespace tikos
