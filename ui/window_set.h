#pragma once

#include "core/settings_state.h"
#include "ui/services.h"
#include "ui/settings_stores.h"

#include <string>

#include <memory>

namespace tikos {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TFormNovaVerze;

// The program's five windows, created once each, in this order, and living to the end.
class WindowSet {
public:
    explicit WindowSet(const Services& services);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    // Shows the main window, centred on the screen, the first time.
    void showMainWindow();

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TFormNovaVerze> FormNovaVerze;

    // Program-wide values shared by the windows.
    SettingsState nastaveni; // the settings state
    std::string verze;       // the build version, set by the main window's creation
    SettingsStores stores;   // the settings stores: registr and ini_soubor
};

} // namespace tikos
