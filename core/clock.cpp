/*
 * Converts between calendar fields and seconds since 1970, and numbers the sets of zone rules.
 * Both directions go through a day count in 400-year eras whose years start in March. Offsets are
 * added to an instant to get local time and subtracted to get back.
 */
#include "core/clock.h"

#include <atomic>

namespace tikos {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before, which puts the leap day last in the year.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing; without the last term the era's final day, 146096,
    // would give year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
}

} // namespace

std::uint64_t ZoneRules::newRulesId() {
    static std::atomic<std::uint64_t> last{0};
    // Incrementing first makes 1 the lowest number, so 0 stays free for AlarmMoments' empty
    // entries.
    return ++last;
}

[[gnu::hot]] std::int64_t civilSeconds(const LocalDateTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + t.second;
}

[[gnu::hot]] LocalDateTime fromCivilSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates towards zero, so times before 1970 need a borrowed day: -1 becomes day
    // -1, 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalDateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

[[gnu::hot]] std::int64_t instantOf(const LocalDateTime& t) {
    return civilSeconds(t) - t.utcOffset;
}

LocalDateTime localAt(const ZoneRules& zone, std::int64_t instant) {
    const int offset = zone.utcOffsetAt(instant);
    LocalDateTime t = fromCivilSeconds(instant + offset);
    // Keeping the offset lets instantOf give the same instant back, also in an hour shown twice.
    t.utcOffset = offset;
    return t;
}

[[gnu::hot]] int msUntilNextSecond(const LocalDateTime& t) {
    // For milliseconds 0 to 999 this is 1000 down to 1, never 0.
    return 1000 - t.millisecond;
}

} // namespace tikos
