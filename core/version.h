#pragma once

#include <string>
#include <string_view>

namespace tikos {

// The build version is seven digits YYMMDDn.
[[nodiscard]] bool isVersionText(std::string_view text);

// Whether a build's version text is a larger number than the running program's; false when either
// is not a number.
[[nodiscard]] bool isNewerBuild(std::string_view build, std::string_view running);

// "1511250 (25/11/2015)": the version with its build date, day/month/year.
[[nodiscard]] std::string versionWithDate(std::string_view version);

// What the first turn of the event loop does at start.
enum class StartAction {
    Nothing,          // no settings existed: the first run on this computer and account
    NewVersionWindow, // the build is newer than the one that last saved the settings
    UpdateCheck,      // an ordinary start
};
// Converts version and then lastVersion; a text that is not a number throws notAnInteger.
[[nodiscard]] StartAction startAction(bool settingsExisted, std::string_view version,
                                      std::string_view lastVersion);

} // namespace tikos
