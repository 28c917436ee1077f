/*
 * Keeps the settings in one of two stores, an INI file or the user's key tree, and moves them
 * between the two. Paths are set first, then load picks the store, records the choice and the INI
 * path in the shared state, and creates the key tree accessor that the later calls use without a
 * null check. Saving follows the recorded choice, while restoring looks at the disk again.
 */
#include "ui/settings_stores.h"

#include "core/errors.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

#include <QScopeGuard>

#include <system_error>

namespace tikos {

namespace fs = std::filesystem;

namespace {
constexpr const char* kHive = "HKEY_CURRENT_USER";

// Going through u8string makes the path read the bytes as UTF-8, whatever the platform's narrow
// encoding; pathText is the way back.
fs::path u8path(std::string_view utf8) {
    return {std::u8string(utf8.begin(), utf8.end())};
}

std::string pathText(const fs::path& p) {
    const std::u8string s = p.u8string();
    return {s.begin(), s.end()};
}
} // namespace

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// destroying them needs the full types.
SettingsStores::SettingsStores() = default;
SettingsStores::~SettingsStores() = default;

void SettingsStores::setPaths(fs::path executablePath, fs::path appDataFolder,
                              fs::path userRegistryFile) {
    executablePath_ = std::move(executablePath);
    appDataFolder_ = std::move(appDataFolder);
    userRegistryFile_ = std::move(userRegistryFile);
}

bool SettingsStores::iniFileExists(const SettingsState& state) {
    return platform::IniFile::exists(u8path(state.iniFilePath));
}

void SettingsStores::load(SettingsState& state) {
    // 1.-2. The INI file beside the program, else the one in the user's settings folder.
    fs::path ini = executablePath_.parent_path() / u8path(settings::kIniFileName);
    if (!platform::IniFile::exists(ini)) {
        const fs::path folder = appDataFolder_ / u8path(settings::kSettingsFolderName);
        std::error_code ec;
        fs::create_directories(folder, ec); // a failure shows at the first write
        ini = folder / u8path(settings::kIniFileName);
    }
    // Recorded even when no file is there: switchToIni later creates its file at this path, and
    // restore tests it.
    state.iniFilePath = pathText(ini);
    // 3. The key tree accessor, in both modes.
    registry_ = std::make_unique<platform::RegIniFile>(userRegistryFile_, kHive);
    // Tests whichever path was chosen above, so a file found in the user's folder also gives INI
    // mode.
    if (platform::IniFile::exists(ini)) {
        // 4. INI mode.
        state.useIniFile = true;
        iniFile_ = std::make_unique<platform::IniFile>(ini);
        state.keyExisted = false;
        settings::readStartSettings(*iniFile_, state);
    } else {
        // 5. Key-tree mode; without the key every read gives its default.
        state.useIniFile = false;
        state.keyExisted = registry_->openKey(settings::kSettingsKey, false);
        const auto keyCloser = qScopeGuard([this] { registry_->closeKey(); });
        if (state.keyExisted) {
            settings::readStartSettings(*registry_, state);
        } else {
            // No key is open to read from, so the start values are set by hand.
            state.fullScreenAlert = settings::kDefaultFullScreen;
            state.lastSavedVersion = std::string(settings::kDefaultLastVersion);
        }
    }
}

void SettingsStores::restore(SettingsState& state, const settings::RestoreSink& put) {
    if (iniFileExists(state)) {
        // Null when load found no file but one has appeared since, as after a switch to INI before
        // the first show.
        if (!iniFile_) {
            iniFile_ = std::make_unique<platform::IniFile>(u8path(state.iniFilePath));
        }
        settings::readRestore(*iniFile_, state, put);
        return;
    }
    // Creates the settings key when it is missing; closed again whatever the reads meet.
    registry_->openKey(settings::kSettingsKey, true);
    const auto keyCloser = qScopeGuard([this] { registry_->closeKey(); });
    settings::readRestore(*registry_, state, put);
}

void SettingsStores::save(const SettingsState& state, const settings::CurrentValues& values) {
    if (state.useIniFile) {
        platform::IniFile ini(u8path(state.iniFilePath));
        if (settings::differs(ini, values)) {
            settings::writeAll(ini, values);
        }
        return;
    }
    // Set up before the key is opened, so that a throw while comparing or writing still closes it.
    const auto keyCloser = qScopeGuard([this] { registry_->closeKey(); });
    // Opened without creating: when nothing differs, no new key is left behind.
    registry_->openKey(settings::kSettingsKey, false);
    const bool differ = settings::differs(*registry_, values);
    registry_->closeKey();
    if (differ) {
        if (!registry_->openKey(settings::kSettingsKey, true)) {
            throw TikosError(formatMessage("Failed to create key %s", "Software\\Tikoš"));
        }
        settings::writeAll(*registry_, values);
    }
}

void SettingsStores::eraseRegistryStore() {
    // The parent is opened, since the section to erase is named relative to it.
    registry_->openKey("Software", true);
    registry_->eraseSection("Tikoš");
    registry_->closeKey();
}

void SettingsStores::eraseIniStore(const SettingsState& state) {
    std::error_code ec;
    // The error code overload doesn't throw: a file that is already gone, as at a start in
    // key-tree mode, is no error.
    fs::remove(u8path(state.iniFilePath), ec);
}

void SettingsStores::switchToIni(SettingsState& state, const settings::CurrentValues* writeFirst) {
    state.useIniFile = true;
    if (writeFirst != nullptr) {
        platform::IniFile ini(u8path(state.iniFilePath));
        // Written before the erase below, so a throw here leaves the key tree's copy in place.
        settings::writeAll(ini, *writeFirst);
    }
    eraseRegistryStore();
}

void SettingsStores::switchToRegistry(SettingsState& state,
                                      const settings::CurrentValues* writeFirst) {
    state.useIniFile = false;
    if (writeFirst != nullptr) {
        if (!registry_->openKey(settings::kSettingsKey, true)) {
            // Leaves before the INI file is erased, so the settings stored there survive a key
            // that can't be created.
            throw TikosError(formatMessage("Failed to create key %s", "Software\\Tikoš"));
        }
        settings::writeAll(*registry_, *writeFirst);
        registry_->closeKey();
    }
    eraseIniStore(state);
}

} // namespace tikos
