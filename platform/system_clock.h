#pragma once

#include "core/clock.h"

namespace tikos::platform {

// The local zone as the C library knows it (TZ, else /etc/localtime). It reads the zone again
// only when told to (see zone_watch.h).
class SystemZone final : public ZoneRules {
public:
    [[nodiscard]] int utcOffsetAt(std::int64_t instant) const override;
};

// The local time of day from the system clock, in the local zone.
class SystemClock final : public Clock {
public:
    [[nodiscard]] LocalDateTime now() const override;
    [[nodiscard]] const ZoneRules& zone() const override { return zone_; }

private:
    SystemZone zone_;
};

} // namespace tikos::platform
