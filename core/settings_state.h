#pragma once

#include <string>

namespace tikos {

// The program-wide settings state; before the start-time load every flag is false and every
// text empty.
struct SettingsState {
    bool fullScreenAlert = false;   // the alert covers the screen (else task-bar flash and balloon)
    bool rememberAlarmTime = false; // the alarm time is remembered across runs
    bool wakeComputer = false;      // the machine is woken from sleep for the alarm
    int restoreAlarmTime = 0;       // 1: the remembered time still goes into the fields
    bool useIniFile = false;        // the INI file is the store in use (else the key tree)
    std::string iniFilePath;        // the INI file's full path, fixed for the run
    std::string lastSavedVersion;   // the version that last saved the settings; "0" for none
    bool keyExisted = false;        // key-tree mode: the settings key existed at the load
};

} // namespace tikos
