#pragma once

#include "helper/wake_rules.h"

#include <cstdint>
#include <map>

namespace tikos::wake::test {

// The kernel's timers as a map: what is armed for whom. `refuse` plays a kernel that will not
// arm an alarm-clock timer; a disarm of a timer never armed is counted, as it would be a fault.
class FakeTimers final : public Timers {
public:
    bool arm(std::uint32_t uid, std::int64_t moment) override {
        if (refuse) {
            return false;
        }
        armed[uid] = moment;
        return true;
    }
    void disarm(std::uint32_t uid) override { strayDisarms += armed.erase(uid) == 0 ? 1 : 0; }

    std::map<std::uint32_t, std::int64_t> armed;
    bool refuse = false;
    int strayDisarms = 0;
};

} // namespace tikos::wake::test
