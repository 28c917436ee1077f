#pragma once

#include "core/clock.h"

namespace tikos::platform {

// The local time of day from the system clock.
class SystemClock final : public Clock {
public:
    [[nodiscard]] LocalDateTime now() const override;
};

} // namespace tikos::platform
