#pragma once

#include "core/settings_state.h"
#include "ui/services.h"
#include "ui/settings_stores.h"

#include <string>

#include <memory>

namespace tikos {

class MainWindow;
class AlarmAlertWindow;
class SettingsWindow;
class AboutWindow;
class NewVersionWindow;

// The program's five windows, created once each, in this order, and living to the end.
class WindowSet {
public:
    explicit WindowSet(const Services& services);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    // Shows the main window, centred on the screen, the first time.
    void showMainWindow();

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<AlarmAlertWindow> alarmAlertWindow;
    std::unique_ptr<SettingsWindow> settingsWindow;
    std::unique_ptr<AboutWindow> aboutWindow;
    std::unique_ptr<NewVersionWindow> newVersionWindow;

    // Program-wide values shared by the windows.
    SettingsState settingsState; // the settings state
    std::string version;         // the build version, set by the main window's creation
    SettingsStores stores;       // the settings stores: key tree and INI file
};

} // namespace tikos
