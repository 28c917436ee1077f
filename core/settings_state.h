#pragma once

#include <string>

namespace tikos {

// The program-wide settings state; before the start-time load every flag is false and every
// text empty.
struct SettingsState {
    bool cela_obrazovka = false; // the alert covers the screen (else task-bar flash and balloon)
    bool pamatovat_cas = false;  // the alarm time is remembered across runs
    bool budit_pocitac = false;  // the machine is woken from sleep for the alarm
    int nacist_cas = 0;          // 1: the remembered time still goes into the fields
    bool ukladat_ini = false;    // the INI file is the store in use (else the key tree)
    std::string cesta_ini;       // the INI file's full path, fixed for the run
    std::string posledni_verze;  // the version that last saved the settings; "0" for none
    bool klic_otevren = false;   // key-tree mode: the settings key existed at the load
};

} // namespace tikos
