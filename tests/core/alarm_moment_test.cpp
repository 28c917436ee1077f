#include "core/alarm_moment.h"
#include "core/wake_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tikos {
namespace {

// A zone of the system's time-zone data as the C library reads it, chosen through TZ (this test
// runs on one thread).
class TzZone final : public ZoneRules {
public:
    explicit TzZone(const char* name) {
        setenv("TZ", name, 1);
        tzset();
    }
    ~TzZone() override {
        unsetenv("TZ");
        tzset();
    }
    TzZone(const TzZone&) = delete;
    TzZone& operator=(const TzZone&) = delete;
    [[nodiscard]] int utcOffsetAt(std::int64_t instant) const override {
        const auto t = static_cast<time_t>(instant);
        std::tm local{};
        localtime_r(&t, &local);
        return static_cast<int>(local.tm_gmtoff);
    }
};

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;

std::int64_t utc(int y, int mo, int d, int h, int mi) {
    return civilSeconds({y, mo, d, h, mi, 0, 0, 0});
}

// A change of the zone's offset: the first moment of the new offset.
struct Change {
    std::int64_t at;
    int before, after;
};

// The changes in a span of years, found by reading the offset every hour and halving the hour
// in which it changed: no zone changes twice within an hour.
std::vector<Change> changes(const ZoneRules& zone, int fromYear, int toYear) {
    std::vector<Change> found;
    const std::int64_t end = utc(toYear + 1, 1, 1, 0, 0);
    std::int64_t t = utc(fromYear, 1, 1, 0, 0);
    int offset = zone.utcOffsetAt(t);
    for (; t < end; t += kHour) {
        const int next = zone.utcOffsetAt(t + kHour);
        if (next == offset) {
            continue;
        }
        std::int64_t lo = t;
        std::int64_t hi = t + kHour;
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            (zone.utcOffsetAt(mid) == offset ? lo : hi) = mid;
        }
        found.push_back({hi, offset, next});
        offset = next;
    }
    return found;
}

// The alarm rule before alarm moments were moments: the local time of day on a timeline without
// zones, so a change of summer time looked like a jump of the clock forward or back.
AlarmFinding oldRule(const LocalDateTime& previous, const LocalDateTime& now, int h, int m) {
    const std::int64_t prev = civilSeconds(previous);
    const std::int64_t cur = civilSeconds(now);
    const std::int64_t today = civilSeconds({now.year, now.month, now.day, h, m, 0, 0, 0});
    for (const bool late : {false, true}) {
        for (const std::int64_t moment : {today, today - 24 * kHour}) {
            if (prev < moment && moment <= cur &&
                (cur - moment > kLateAlarmWindowSeconds) == late) {
                return late ? AlarmFinding::Missed : AlarmFinding::Ring;
            }
        }
    }
    return AlarmFinding::Nothing;
}

enum class Outcome { Right, RangLate, Skipped, Doubled };
const char* name(Outcome o) {
    switch (o) {
    case Outcome::Right:
        return "right";
    case Outcome::RangLate:
        return "rang at another moment";
    case Outcome::Skipped:
        return "skipped (told as missed)";
    case Outcome::Doubled:
        return "doubled";
    }
    return "";
}

// The ticks of a running program, once a minute: a whole-minute alarm moment lies between the
// same two ticks as it would between ticks a second apart.
struct Tick {
    std::int64_t at;
    LocalDateTime local;
};

// What one rule does with the alarm at `local` (a whole minute of local time) over the ticks.
template <typename Rule>
Outcome walk(const std::vector<Tick>& ticks, const LocalDateTime& alarm, std::int64_t expected,
             Rule rule) {
    int rings = 0;
    int missed = 0;
    bool onTime = false;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        switch (rule(ticks[i - 1].local, ticks[i].local, alarm.hour, alarm.minute)) {
        case AlarmFinding::Ring:
            ++rings;
            onTime = ticks[i].at == expected;
            break;
        case AlarmFinding::Missed:
            ++missed;
            break;
        case AlarmFinding::Nothing:
            break;
        }
    }
    if (rings > 1) {
        return Outcome::Doubled;
    }
    if (rings == 0) {
        return Outcome::Skipped;
    }
    return onTime && missed == 0 ? Outcome::Right : Outcome::RangLate;
}

struct ZoneCase {
    const char* name;
    int expectedChangesPerYear;
};

// Every change of every zone in the table over whole years: each alarm minute in and around the
// change rings exactly once, at its moment: a skipped time at the end of the skip, a time shown
// twice at its first showing. The old rule's outcome is printed beside it, for the record.
TEST(AlarmMomentZones, EveryChangeOfWholeYearsRingsOnceAtTheRightMoment) {
    const auto zones = std::to_array<ZoneCase>({
        {"Europe/Prague", 2},
        {"America/New_York", 2},
        {"Australia/Lord_Howe", 2},
        {"America/Havana", 2},
        {"America/Santiago", 2},
        {"Antarctica/Troll", 2},
    });
    constexpr int kFrom = 2024;
    constexpr int kTo = 2033;
    std::ostringstream report;
    for (const ZoneCase& z : zones) {
        SCOPED_TRACE(z.name);
        const TzZone zone(z.name);
        const std::vector<Change> found = changes(zone, kFrom, kTo);
        EXPECT_EQ(found.size(),
                  static_cast<std::size_t>(z.expectedChangesPerYear * (kTo - kFrom + 1)));
        // Outcomes per kind of change and per kind of alarm minute, old rule and new.
        std::map<std::string, std::map<std::string, int>> tally;
        for (const Change& c : found) {
            const bool spring = c.after > c.before;
            const std::int64_t shownFrom = c.at + std::min(c.before, c.after); // local seconds
            const std::int64_t shownTo = c.at + std::max(c.before, c.after);
            std::vector<Tick> ticks;
            for (std::int64_t t = c.at - 4 * kHour; t <= c.at + 4 * kHour; t += kMinute) {
                ticks.push_back({t, localAt(zone, t)});
            }
            // Every minute of the skipped or doubled span and five either side, and every quarter
            // of an hour for an hour and a half around it.
            std::vector<std::int64_t> alarms;
            for (std::int64_t l = shownFrom - 90 * kMinute; l < shownTo + 90 * kMinute;
                 l += kMinute) {
                const bool near = l >= shownFrom - 5 * kMinute && l < shownTo + 5 * kMinute;
                if (near || (l - shownFrom) % (15 * kMinute) == 0) {
                    alarms.push_back(l);
                }
            }
            for (const std::int64_t l : alarms) {
                const LocalDateTime alarm = fromCivilSeconds(l);
                // The moment by brute force: the first tick showing the alarm's minute, else the
                // first one past it.
                std::int64_t expected = 0;
                for (const Tick& t : ticks) {
                    if (civilSeconds(t.local) == l) {
                        expected = t.at;
                        break;
                    }
                }
                for (const Tick& t : ticks) {
                    if (expected == 0 && civilSeconds(t.local) > l) {
                        expected = t.at;
                    }
                }
                SCOPED_TRACE(std::to_string(alarm.year) + "-" + std::to_string(alarm.month) + "-" +
                             std::to_string(alarm.day) + " " + std::to_string(alarm.hour) + ":" +
                             std::to_string(alarm.minute));
                EXPECT_EQ(alarmInstant(zone, alarm.year, alarm.month, alarm.day, alarm.hour,
                                       alarm.minute),
                          expected);
                // The ticks from a little before the moment to past a second showing.
                std::vector<Tick> span;
                for (const Tick& t : ticks) {
                    if (t.at >= expected - 10 * kMinute &&
                        t.at <= expected + (shownTo - shownFrom) + 15 * kMinute) {
                        span.push_back(t);
                    }
                }
                AlarmWatch watch;
                const Outcome now = walk(span, alarm, expected,
                                         [&](const LocalDateTime& p, const LocalDateTime& n, int h,
                                             int m) { return watch.refresh(zone, p, n, h, m); });
                EXPECT_EQ(now, Outcome::Right);
                const Outcome old = walk(span, alarm, expected, oldRule);
                const char* where = l < shownFrom || l >= shownTo
                                        ? "around"
                                        : (spring ? "skipped hour" : "hour shown twice");
                const std::string kind = std::string(spring ? "spring" : "autumn") + ", " + where;
                ++tally[kind][std::string("old ") + name(old)];
                ++tally[kind][std::string("new ") + name(now)];
            }
        }
        report << z.name << " (" << found.size() << " changes " << kFrom << "-" << kTo
               << ", alarm minutes):\n";
        for (const auto& [kind, outcomes] : tally) {
            report << "  " << kind << ":";
            for (const auto& [what, count] : outcomes) {
                report << " " << what << " " << count << ";";
            }
            report << "\n";
        }
    }
    std::cout << report.str();
}

// The days of the issue, in Prague: 02:30 on the spring day comes at 03:00 CEST, on the autumn
// day at its first showing (CEST); the wake is held a minute before either.
TEST(AlarmMomentZones, PragueSpringAndAutumn) {
    const TzZone prague("Europe/Prague");
    EXPECT_EQ(alarmInstant(prague, 2027, 3, 28, 2, 30), utc(2027, 3, 28, 1, 0));
    EXPECT_EQ(alarmInstant(prague, 2027, 10, 31, 2, 30), utc(2027, 10, 31, 0, 30));
    EXPECT_EQ(alarmInstant(prague, 2027, 3, 28, 7, 0), utc(2027, 3, 28, 5, 0));
    EXPECT_EQ(alarmInstant(prague, 2027, 10, 31, 7, 0), utc(2027, 10, 31, 6, 0));

    struct Case {
        const char* what;
        std::int64_t now;
        int h, m;
        std::int64_t wake;
    };
    const auto cases = std::to_array<Case>({
        {"spring, in the skipped hour", utc(2027, 3, 27, 22, 0), 2, 30, utc(2027, 3, 28, 0, 59)},
        {"autumn, the first showing", utc(2027, 10, 30, 22, 0), 2, 30, utc(2027, 10, 31, 0, 29)},
        {"autumn, between the showings: tomorrow", utc(2027, 10, 31, 1, 0), 2, 30,
         utc(2027, 11, 1, 1, 29)},
        {"spring, the day's roll-over", utc(2027, 3, 28, 1, 0), 2, 30, utc(2027, 3, 29, 0, 29)},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WakePlan plan;
        const WakeStep step = plan.refresh(true, prague, localAt(prague, c.now), c.h, c.m);
        EXPECT_EQ(step, (WakeStep{WakeStep::Hold, c.wake}));
    }
}

LocalDateTime at(int h, int m, int s) {
    return {2026, 12, 15, h, m, s, 0, 0};
}

// One alarm moment is found once, whatever the clock does after it; a new alarm time is a new
// moment.
TEST(AlarmWatch, AMomentIsFoundOnce) {
    struct Step {
        LocalDateTime prev, now;
        int h, m;
        AlarmFinding expected;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const auto cases = std::to_array<Case>({
        {"set back over a rung moment by a time server",
         {{at(6, 59, 59), at(7, 0, 0), 7, 0, AlarmFinding::Ring},
          {at(7, 0, 0), at(6, 59, 30), 7, 0, AlarmFinding::Nothing},
          {at(6, 59, 59), at(7, 0, 0), 7, 0, AlarmFinding::Nothing},
          {at(7, 0, 0), at(7, 0, 1), 7, 0, AlarmFinding::Nothing}}},
        {"five minutes added after the ring ring again",
         {{at(6, 59, 59), at(7, 0, 0), 7, 0, AlarmFinding::Ring},
          {at(7, 4, 59), at(7, 5, 0), 7, 5, AlarmFinding::Ring},
          {at(7, 4, 59), at(7, 5, 0), 7, 5, AlarmFinding::Nothing}}},
        {"a moment told as missed is not told or rung again",
         {{at(6, 0, 0), at(8, 0, 0), 7, 0, AlarmFinding::Missed},
          {at(6, 59, 59), at(7, 0, 0), 7, 0, AlarmFinding::Nothing}}},
        {"the next day's moment is another",
         {{at(6, 59, 59), at(7, 0, 0), 7, 0, AlarmFinding::Ring},
          {{2026, 12, 16, 6, 59, 59, 0, 0},
           {2026, 12, 16, 7, 0, 0, 0, 0},
           7,
           0,
           AlarmFinding::Ring}}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmWatch watch;
        int i = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(i++);
            EXPECT_EQ(watch.refresh(FixedZone(), s.prev, s.now, s.h, s.m), s.expected);
        }
    }
}

// A new zone under a running program: the same moments, other local times. Prague to Tokyo at
// 09:00 Prague (17:00 Tokyo): an alarm at 12:00 has passed in Tokyo and is neither rung nor told;
// one at 18:00 rings at 18:00 Tokyo.
TEST(AlarmWatch, ANewZoneIsNoJump) {
    const std::int64_t change = utc(2026, 12, 15, 8, 0);
    LocalDateTime before;
    {
        const TzZone prague("Europe/Prague");
        before = localAt(prague, change - 1);
    }
    const TzZone tokyo("Asia/Tokyo");
    for (const auto& [h, expectedAt] :
         {std::pair{12, std::int64_t{0}}, std::pair{18, utc(2026, 12, 15, 9, 0)}}) {
        SCOPED_TRACE(h);
        AlarmWatch watch;
        LocalDateTime prev = before;
        std::int64_t rangAt = 0;
        for (std::int64_t t = change; t <= change + 2 * kHour; t += kMinute) {
            const LocalDateTime now = localAt(tokyo, t);
            const AlarmFinding f = watch.refresh(tokyo, prev, now, h, 0);
            EXPECT_NE(f, AlarmFinding::Missed);
            if (f == AlarmFinding::Ring) {
                EXPECT_EQ(rangAt, 0);
                rangAt = t;
            }
            prev = now;
        }
        EXPECT_EQ(rangAt, expectedAt);
    }
}

// A zone of one offset that is set to another under the program, as the local zone read again
// is: each setting is new rules, with a new number. It counts the readings of its offset.
class SettableZone final : public ZoneRules {
public:
    explicit SettableZone(int offset) : offset_(offset) {}
    void set(int offset) {
        offset_ = offset;
        rules_ = newRulesId();
    }
    [[nodiscard]] int utcOffsetAt(std::int64_t /*instant*/) const override {
        ++readings;
        return offset_;
    }
    [[nodiscard]] std::uint64_t rulesId() const override { return rules_; }
    mutable long readings = 0;

private:
    int offset_;
    std::uint64_t rules_ = newRulesId();
};

// The moments kept are those of the day, the alarm time and the rules asked for: another day,
// another time or new rules of the same zone give their own moment, and an earlier one asked
// again after others is still right.
TEST(AlarmMoments, KeptPerDayTimeAndRules) {
    SettableZone zone(1 * kHour);
    AlarmMoments moments;
    EXPECT_EQ(moments.at(zone, 2026, 12, 15, 7, 30), utc(2026, 12, 15, 6, 30));
    const long once = zone.readings;
    EXPECT_EQ(moments.at(zone, 2026, 12, 15, 7, 30), utc(2026, 12, 15, 6, 30));
    EXPECT_EQ(zone.readings, once) << "asked again, read again";
    EXPECT_EQ(moments.at(zone, 2026, 12, 16, 7, 30), utc(2026, 12, 16, 6, 30));
    EXPECT_EQ(moments.at(zone, 2026, 12, 16, 7, 35), utc(2026, 12, 16, 6, 35));
    EXPECT_EQ(moments.at(zone, 2026, 12, 31, 23, 59), utc(2026, 12, 31, 22, 59));
    EXPECT_EQ(moments.at(zone, 2027, 1, 1, 0, 0), utc(2026, 12, 31, 23, 0));
    EXPECT_EQ(moments.at(zone, 2026, 12, 15, 7, 30), utc(2026, 12, 15, 6, 30)) << "pushed out";
    zone.set(9 * kHour);
    EXPECT_EQ(moments.at(zone, 2026, 12, 15, 7, 30), utc(2026, 12, 14, 22, 30)) << "new rules";
    EXPECT_EQ(moments.next(zone, localAt(zone, utc(2026, 12, 14, 22, 30)), 7, 30),
              utc(2026, 12, 15, 22, 30))
        << "now exactly at the moment counts the next day";
}

// One watch and one wake plan over whole days, as a running program has them, ticking every
// second: every day's alarm rings once at its moment, the wake follows each, and the moments
// are worked out once per day, not at every tick.
TEST(AlarmMoments, WorkedOutOncePerDay) {
    const long perMoment = [] {
        const SettableZone zone(1 * kHour);
        (void)alarmInstant(zone, 2026, 12, 15, 7, 30);
        return zone.readings;
    }();
    SettableZone zone(1 * kHour);
    const FixedZone sameOffset(1 * kHour); // the ticks' local times, read apart from the count
    AlarmWatch watch;
    WakePlan plan;
    std::vector<std::int64_t> rang;
    std::vector<std::int64_t> wakes;
    const std::int64_t from = utc(2026, 12, 14, 23, 0); // midnight of the 15th, local
    LocalDateTime prev = localAt(sameOffset, from - 1);
    for (std::int64_t t = from; t < from + std::int64_t{2} * 24 * kHour; ++t) {
        const LocalDateTime now = localAt(sameOffset, t);
        if (watch.refresh(zone, prev, now, 7, 30) == AlarmFinding::Ring) {
            rang.push_back(t);
        }
        if (const WakeStep step = plan.refresh(true, zone, now, 7, 30);
            step.kind == WakeStep::Hold) {
            wakes.push_back(step.moment);
        }
        prev = now;
    }
    EXPECT_EQ(rang,
              (std::vector<std::int64_t>{utc(2026, 12, 15, 6, 30), utc(2026, 12, 16, 6, 30)}));
    EXPECT_EQ(wakes, (std::vector<std::int64_t>{utc(2026, 12, 15, 6, 29), utc(2026, 12, 16, 6, 29),
                                                utc(2026, 12, 17, 6, 29)}));
    // The watch: today's and yesterday's moment at the start, each new day's after midnight; the
    // plan: the next moment at the start and after each ring. Six moments, for 172,800 ticks.
    EXPECT_LE(zone.readings, 6 * perMoment);
}

// The same zone object with new rules under a running watch and plan: the moments follow them
// at once. Prague to Tokyo (+1 to +9) at 09:00 Prague: an alarm at 18:00 comes at 18:00 Tokyo,
// not at the 18:00 Prague kept from before.
TEST(AlarmMoments, NewRulesOfTheSameZoneMoveTheMoments) {
    SettableZone zone(1 * kHour);
    const std::int64_t change = utc(2026, 12, 15, 8, 0);
    AlarmWatch watch;
    WakePlan plan;
    LocalDateTime prev = localAt(zone, change - 2 * kHour);
    EXPECT_EQ(plan.refresh(true, zone, prev, 18, 0),
              (WakeStep{WakeStep::Hold, utc(2026, 12, 15, 16, 59)}));
    EXPECT_EQ(watch.refresh(zone, localAt(zone, change - 2 * kHour - 1), prev, 18, 0),
              AlarmFinding::Nothing);
    zone.set(9 * kHour);
    std::vector<std::int64_t> rang;
    std::vector<WakeStep> steps;
    for (std::int64_t t = change; t <= change + 10 * kHour; t += kMinute) {
        const LocalDateTime now = localAt(zone, t);
        const AlarmFinding f = watch.refresh(zone, prev, now, 18, 0);
        EXPECT_NE(f, AlarmFinding::Missed);
        if (f == AlarmFinding::Ring) {
            rang.push_back(t);
        }
        if (const WakeStep step = plan.refresh(true, zone, now, 18, 0);
            step.kind != WakeStep::Nothing) {
            steps.push_back(step);
        }
        prev = now;
    }
    EXPECT_EQ(rang, (std::vector<std::int64_t>{utc(2026, 12, 15, 9, 0)}));
    EXPECT_EQ(steps, (std::vector<WakeStep>{{WakeStep::Hold, utc(2026, 12, 15, 8, 59)},
                                            {WakeStep::Hold, utc(2026, 12, 16, 8, 59)}}));
}

// One watch and one plan through the days of a change of summer time in Prague, ticking every
// minute: 02:30 rings once a day at its moment (on the spring day at 03:00 CEST, on the autumn
// day at its first showing) and the wake is held a minute before each.
TEST(AlarmMoments, OneWatchThroughTheDaysOfAChange) {
    const TzZone prague("Europe/Prague");
    struct Case {
        const char* what;
        std::int64_t from;
        std::vector<std::int64_t> rings;
    };
    const auto cases = std::to_array<Case>({
        {"spring",
         utc(2027, 3, 26, 12, 0),
         {utc(2027, 3, 27, 1, 30), utc(2027, 3, 28, 1, 0), utc(2027, 3, 29, 0, 30)}},
        {"autumn",
         utc(2027, 10, 29, 12, 0),
         {utc(2027, 10, 30, 0, 30), utc(2027, 10, 31, 0, 30), utc(2027, 11, 1, 1, 30)}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlarmWatch watch;
        WakePlan plan;
        std::vector<std::int64_t> rang;
        std::vector<std::int64_t> wakes;
        LocalDateTime prev = localAt(prague, c.from - kMinute);
        for (std::int64_t t = c.from; t < c.from + std::int64_t{3} * 24 * kHour; t += kMinute) {
            const LocalDateTime now = localAt(prague, t);
            const AlarmFinding found = watch.refresh(prague, prev, now, 2, 30);
            EXPECT_NE(found, AlarmFinding::Missed);
            if (found == AlarmFinding::Ring) {
                rang.push_back(t);
            }
            if (const WakeStep step = plan.refresh(true, prague, now, 2, 30);
                step.kind == WakeStep::Hold) {
                wakes.push_back(step.moment + kWakeLeadSeconds);
            }
            prev = now;
        }
        EXPECT_EQ(rang, c.rings);
        ASSERT_EQ(wakes.size(), c.rings.size() + 1);
        EXPECT_EQ(std::vector<std::int64_t>(wakes.begin(), wakes.end() - 1), c.rings);
    }
}

} // namespace
} // namespace tikos
