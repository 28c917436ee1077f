// tikos-bench-tick: what the alarm's part of one tick costs: reading the clock, the alarm test and
// the wake's moment, the way the tick does them. "new": the moments by the local zone's rules
// (AlarmWatch, WakePlan on instants, through the C library's zone); "old": the same work on a
// timeline without zones, as the tick did it before (kept here only to compare). Prints
// nanoseconds per tick; under callgrind, runs of N and 0 ticks give instructions per tick.
//   tikos-bench-tick new|old TICKS
#include "core/alarm_moment.h"
#include "core/wake_plan.h"
#include "platform/system_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace tikos;

// The rule before: civil seconds of the local time, today's and yesterday's moment.
int oldFinding(const LocalDateTime& previous, const LocalDateTime& now, int h, int m) {
    const std::int64_t prev = civilSeconds(previous);
    const std::int64_t cur = civilSeconds(now);
    LocalDateTime today = now;
    today.hour = h;
    today.minute = m;
    today.second = 0;
    int found = 0;
    for (const bool late : {false, true}) {
        for (const std::int64_t moment : {civilSeconds(today), civilSeconds(today) - 86400}) {
            if (prev < moment && moment <= cur &&
                (cur - moment > kLateAlarmWindowSeconds) == late) {
                found = late ? 2 : 1;
            }
        }
        if (found != 0) {
            break;
        }
    }
    return found;
}

std::int64_t oldWake(const LocalDateTime& now, int h, int m) {
    LocalDateTime today = now;
    today.hour = h;
    today.minute = m;
    today.second = 0;
    const std::int64_t moment = civilSeconds(today);
    return (moment > civilSeconds(now) ? moment : moment + 86400) - kWakeLeadSeconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s new|old TICKS\n", argv[0]);
        return 2;
    }
    const bool fresh = std::strcmp(argv[1], "new") == 0;
    const long ticks = std::atol(argv[2]);
    const platform::SystemClock clock;
    AlarmWatch watch;
    WakePlan plan;
    LocalDateTime previous = clock.now();
    long sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < ticks; ++i) {
        const LocalDateTime now = clock.now();
        if (fresh) {
            sum += static_cast<long>(watch.refresh(clock.zone(), previous, now, 7, 30));
            sum += plan.refresh(true, clock.zone(), now, 7, 30).kind;
        } else {
            sum += oldFinding(previous, now, 7, 30);
            sum += static_cast<long>(oldWake(now, 7, 30) & 1);
        }
        previous = now;
    }
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %ld ticks, %.0f ns per tick (%ld)\n", argv[1], ticks,
                ticks > 0 ? ns / static_cast<double>(ticks) : 0.0, sum);
    return 0;
}
