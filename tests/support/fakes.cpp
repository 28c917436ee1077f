#include "support/fakes.h"

namespace tikos::test {

void FakeClock::advanceMs(std::int64_t ms) {
    const std::int64_t total = civilSeconds(now_) * 1000 + now_.millisecond + ms;
    LocalDateTime t = fromCivilSeconds(total / 1000);
    t.millisecond = static_cast<int>(total % 1000);
    now_ = t;
}

FakeServices::FakeServices() = default;

Services FakeServices::services() {
    Services s;
    s.clock = clock;
    s.makeTray = [this] {
        auto icon = std::make_unique<FakeTrayIcon>();
        tray = icon.get();
        return icon;
    };
    return s;
}

} // namespace tikos::test
