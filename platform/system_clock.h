#pragma once

#include "core/clock.h"

#include <atomic>
#include <cstdint>

namespace tikos::platform {

// The local zone as the C library knows it (TZ, else /etc/localtime). It reads the zone again
// only when told to (readAgain, see zone_watch.h).
class SystemZone final : public ZoneRules {
public:
    [[nodiscard]] int utcOffsetAt(std::int64_t instant) const override;
    // The local zone's rules as last read: the same for every SystemZone, new after readAgain.
    [[nodiscard]] std::uint64_t rulesId() const override;

    // The C library reads the local zone again: the rules that held until now may be gone.
    static void readAgain();

private:
    static std::atomic<std::uint64_t>& localRules();
};

// The local time of day from the system clock, in the local zone.
class SystemClock final : public Clock {
public:
    [[nodiscard]] LocalDateTime now() const override;
    [[nodiscard]] [[gnu::hot]] const ZoneRules& zone() const override { return zone_; }

private:
    SystemZone zone_;
};

} // namespace tikos::platform
