#pragma once

#include "core/settings_cycle.h"
#include "core/settings_state.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace tikos {

namespace platform {
class IniFile;
class RegIniFile;
} // namespace platform

// Where the settings live and the moves between the stores: the INI file and the user's key
// tree. The windows say when; the rules of what is read and written are in settings::.
class SettingsStores {
public:
    SettingsStores();
    ~SettingsStores();

    void setPaths(std::filesystem::path executablePath, std::filesystem::path appDataFolder,
                  std::filesystem::path userRegistryFile);

    // At the main window's creation: the INI file beside the program wins, else the one in the
    // user's settings folder (created); a file there means INI mode, else the key tree.
    void load(SettingsState& state);

    // At the first show of the main window: by whether the INI file exists now. Each value goes
    // to `put` as soon as it is read.
    void restore(SettingsState& state, const settings::RestoreSink& put);

    // At the close: compare the store in use, write everything when anything differs.
    void save(const SettingsState& state, const settings::CurrentValues& values);

    // The switches of the settings window. A switch by the user first writes the current
    // values to the chosen store, so that nothing is lost if the program never closes normally.
    void switchToIni(SettingsState& state, const settings::CurrentValues* writeFirst);
    void switchToRegistry(SettingsState& state, const settings::CurrentValues* writeFirst);

    // Erasing a whole store.
    void eraseRegistryStore();
    static void eraseIniStore(const SettingsState& state);

    [[nodiscard]] static bool iniFileExists(const SettingsState& state);

private:
    std::filesystem::path executablePath_;
    std::filesystem::path appDataFolder_;
    std::filesystem::path userRegistryFile_;
    std::unique_ptr<platform::RegIniFile> registry_;
    std::unique_ptr<platform::IniFile> iniFile_;
};

} // namespace tikos
