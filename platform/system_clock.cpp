/*
 * Answers local time and UTC offsets from the C library's zone state, which the whole process
 * shares, and keeps one atomic id that changes with each requested rereading of the zone.
 */
#include "platform/system_clock.h"

#include <ctime>
#include <sys/time.h>

namespace tikos::platform {

[[gnu::hot]] std::atomic<std::uint64_t>& SystemZone::localRules() {
    static std::atomic<std::uint64_t> rules{newRulesId()};
    return rules;
}

[[gnu::hot]] std::uint64_t SystemZone::rulesId() const {
    return localRules().load();
}

void SystemZone::readAgain() {
    tzset();
    // Set after tzset, so that whoever sees the new id already gets offsets by the new rules.
    localRules() = newRulesId();
}

int SystemZone::utcOffsetAt(std::int64_t instant) const {
    const auto secs = static_cast<time_t>(instant);
    std::tm local{};
    localtime_r(&secs, &local);
    // Seconds east of UTC, daylight saving included: 7200 for UTC+2.
    return static_cast<int>(local.tm_gmtoff);
}

[[gnu::hot]] LocalDateTime SystemClock::now() const {
    // Seconds and milliseconds come from one reading, so they belong to the same instant.
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second shows as :59
    t.millisecond = static_cast<int>(tv.tv_usec / 1000);
    t.utcOffset = static_cast<int>(local.tm_gmtoff);
    return t;
}

} // namespace tikos::platform
