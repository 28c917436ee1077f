#include "ui/services.h"

#include "platform/system_clock.h"

namespace tikos {

Services Services::system() {
    Services s;
    s.clock = std::make_shared<platform::SystemClock>();
    s.makeTray = [] { return platform::makeSystemTrayIcon(); };
    return s;
}

} // namespace tikos
