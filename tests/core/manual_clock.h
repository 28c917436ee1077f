#pragma once

#include "core/alarm_moment.h"
#include "core/clock.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace tikos::test {

// A zone whose offset changes once, at a moment: the start or the end of a summer time.
class OneChangeZone final : public ZoneRules {
public:
    OneChangeZone(std::int64_t at, int before, int after)
        : at_(at), before_(before), after_(after) {}
    [[nodiscard]] int utcOffsetAt(std::int64_t instant) const override {
        return instant < at_ ? before_ : after_;
    }

private:
    std::int64_t at_;
    int before_;
    int after_;
};

// A clock the test steps by hand, in a zone of the test's choice (UTC unless told).
class ManualClock final : public Clock {
public:
    [[nodiscard]] LocalDateTime now() const override { return now_; }
    [[nodiscard]] const ZoneRules& zone() const override { return *zone_; }

    // A moment on the real timeline, seconds since the epoch.
    void setInstant(std::int64_t instant, int ms = 0) {
        now_ = localAt(*zone_, instant);
        now_.millisecond = ms;
    }
    // A local time of the zone; in an hour shown twice its first showing, in an hour skipped the
    // first moment after it.
    void setLocal(const LocalDateTime& t) {
        setInstant(alarmInstant(*zone_, t.year, t.month, t.day, t.hour, t.minute) + t.second,
                   t.millisecond);
    }
    void advanceMs(std::int64_t ms) {
        const std::int64_t total = instantOf(now_) * 1000 + now_.millisecond + ms;
        setInstant(total / 1000, static_cast<int>(total % 1000));
    }
    // The machine's zone changes: the same moment, another local time.
    void setZone(std::shared_ptr<const ZoneRules> zone) {
        const std::int64_t instant = instantOf(now_);
        zone_ = std::move(zone);
        setInstant(instant, now_.millisecond);
    }

private:
    std::shared_ptr<const ZoneRules> zone_ = std::make_shared<FixedZone>();
    LocalDateTime now_{2026, 12, 15, 7, 0, 0, 0, 0};
};

// Seconds since the epoch of a UTC date and time.
inline std::int64_t utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return civilSeconds({y, mo, d, h, mi, s, 0, 0});
}

} // namespace tikos::test
