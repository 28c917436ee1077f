#pragma once

#include "core/settings_state.h"
#include "ui/settings_stores.h"

#include <QString>
#include <string>

namespace tikos {

// What the windows share: the settings state, the build's version and the stores that keep the
// settings. The program makes it once and hands it to the windows that need it.
class ProgramState {
public:
    [[nodiscard]] SettingsState& settings() { return settings_; }
    [[nodiscard]] const SettingsState& settings() const { return settings_; }
    [[nodiscard]] SettingsStores& stores() { return stores_; }
    // The build version, "1511250", read at the start.
    [[nodiscard]] const std::string& version() const { return version_; }
    void setVersion(std::string version) { version_ = std::move(version); }
    // The version with its date: "1511250 (25/11/2015)".
    [[nodiscard]] QString datedVersion() const;

private:
    SettingsState settings_;
    std::string version_;
    SettingsStores stores_;
};

} // namespace tikos
