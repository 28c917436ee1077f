/*
 * Creates the program's windows around one shared set, destroys them in reverse, and centres the
 * main one before showing it.
 */
#include "ui/window_set.h"

#include "ui/about_window.h"
#include "ui/alarm_alert_window.h"
#include "ui/main_window.h"
#include "ui/new_version_window.h"
#include "ui/settings_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace tikos {

void initResources();

WindowSet::WindowSet(const Services& services) {
    initResources();
    // Pointers to windows created later are still null during each constructor, but the shared
    // values already exist.
    mainWindow = std::make_unique<MainWindow>(*this, services);
    alarmAlertWindow = std::make_unique<AlarmAlertWindow>(*this, services);
    settingsWindow = std::make_unique<SettingsWindow>(*this, services);
    aboutWindow = std::make_unique<AboutWindow>(*this, services);
    newVersionWindow = std::make_unique<NewVersionWindow>(*this, services);
}

WindowSet::~WindowSet() {
    // Reset here because the shared values, declared last, would otherwise be destroyed before the
    // windows.
    newVersionWindow.reset();
    aboutWindow.reset();
    settingsWindow.reset();
    alarmAlertWindow.reset();
    mainWindow.reset();
}

void WindowSet::showMainWindow() {
    mainWindow->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = mainWindow->frameGeometry();
        // With the size settled above, an 800x600 frame in a 1920x1040 area at 0,0 lands at
        // 560,220.
        frame.moveCenter(screen->availableGeometry().center());
        mainWindow->move(frame.topLeft());
    }
    mainWindow->show();
}

} // namespace tikos
