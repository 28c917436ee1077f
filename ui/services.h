#pragma once

#include "core/clock.h"
#include "platform/tray_icon.h"

#include <QString>
#include <functional>
#include <memory>

namespace tikos {

// What the windows take from the platform. The program uses the system's; tests pass fakes.
struct Services {
    std::shared_ptr<const Clock> clock;
    std::function<std::unique_ptr<platform::TrayIcon>()> makeTray;

    // The system's own.
    static Services system();
};

} // namespace tikos
