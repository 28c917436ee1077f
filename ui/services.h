#pragma once

#include "core/clock.h"
#include "ui/tray_icon.h"

#include <QString>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QUrl;
class QWidget;

namespace tikos {

namespace platform {
class Sound;
class SleepInhibitor;
class SleepWatch;
class ZoneWatch;
class WakeService;
} // namespace platform

// What the windows take from the platform. The program uses the system's; tests pass fakes.
struct Services {
    std::shared_ptr<const Clock> clock;
    std::function<std::unique_ptr<TrayIcon>()> makeTray;

    // The alarm: the sound, and the task-bar flash of a window.
    std::shared_ptr<platform::Sound> sound;
    std::function<void(QWidget*)> flashWindow;
    // Sleep and resume of the machine; none: learnt from the clock alone.
    std::shared_ptr<platform::SleepWatch> sleepWatch;
    // A new time zone of the machine; none: the zone the program started in.
    std::shared_ptr<platform::ZoneWatch> zoneWatch;
    // The machine's wake from sleep for the alarm; none: never held.
    std::shared_ptr<platform::WakeService> wake;
    // Keeps a machine woken for the alarm up until it has rung; none: never kept.
    std::shared_ptr<platform::SleepInhibitor> sleepInhibitor;

    // Links of the About window.
    std::function<void(const QUrl&)> openUrl;

    // The update servers: host names and the port (always 80 but in tests).
    std::array<std::string, 2> servers;
    int httpPort = 80;

    // Where things live.
    std::filesystem::path executablePath; // the running program
    std::filesystem::path appDataFolder;  // the user's roaming settings folder (~/.config)
    std::filesystem::path userRegistryFile;
    std::filesystem::path machineRegistryFile;

    // The system's own.
    static Services system();
};

} // namespace tikos
