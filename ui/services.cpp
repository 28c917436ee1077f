/*
 * Fills the bundle of platform services with the running system's own, in one pass and without
 * keeping anything here. The application object must exist first, because the program's path is
 * asked of it. The port isn't set, so it keeps the struct's default of 80.
 */
#include "ui/services.h"

#include "build_settings.h"
#include "platform/sleep_inhibitor.h"
#include "platform/sleep_watch.h"
#include "platform/sound.h"
#include "platform/store_paths.h"
#include "platform/system_clock.h"
#include "platform/wake_service.h"
#include "platform/zone_watch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace tikos {

Services Services::system() {
    Services s;
    s.clock = std::make_shared<platform::SystemClock>();
    // A factory, not an icon: nothing is made for the tray until the holder calls it, and the
    // caller then owns the result.
    s.makeTray = [] { return makeSystemTrayIcon(); };
    s.sound = platform::makeSystemSound();
    s.sleepWatch = platform::watchLoginManager();
    s.wake = platform::makeSystemWakeService();
    s.sleepInhibitor = platform::makeLoginManagerInhibitor();
    s.zoneWatch = platform::watchLocalZone();
    // The attention request goes out with the next request to the display server: send it now.
    s.flashWindow = [](QWidget* w) {
        QApplication::alert(w);
        QGuiApplication::sync();
    };
    // The lambda drops the success flag of openUrl, so a link that can't be opened goes
    // unreported.
    s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.servers = {build::kUpdateServer1, build::kUpdateServer2};
    s.executablePath = platform::toPath(QCoreApplication::applicationFilePath());
    s.appDataFolder = platform::roamingAppDataFolder();
    s.userRegistryFile = platform::userRegistryFile();
    s.machineRegistryFile = platform::machineRegistryFile();
    return s;
}

} // namespace tikos
