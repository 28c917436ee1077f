/*
 * Reads the build version as a number to order builds and as text to show its date. isNewerBuild()
 * turns a failed conversion into false, while startAction() lets it reach the caller.
 */
#include "core/version.h"

#include "core/conversions.h"
#include "core/errors.h"

#include <algorithm>

namespace tikos {

bool isVersionText(std::string_view text) {
    return text.size() == 7 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isNewerBuild(std::string_view build, std::string_view running) {
    try {
        return strToInt(build) > strToInt(running);
    } catch (const TikosError&) {
        return false;
    }
}

std::string versionWithDate(std::string_view version) {
    std::string out(version);
    // Six characters are enough for the three pieces cut below: 1511250 gives 25, 11 and 15.
    if (version.size() < 6) {
        return out; // not a build version; shown as it is
    }
    out += " (";
    out += version.substr(4, 2);
    out += "/";
    out += version.substr(2, 2);
    out += "/20";
    out += version.substr(0, 2);
    out += ")";
    return out;
}

StartAction startAction(bool settingsExisted, std::string_view version,
                        std::string_view lastVersion) {
    // Returning before the conversions means lastVersion need not be a number on a first run.
    if (!settingsExisted) {
        return StartAction::Nothing;
    }
    const std::int32_t current = strToInt(version);
    const std::int32_t last = strToInt(lastVersion);
    return current > last ? StartAction::NewVersionWindow : StartAction::UpdateCheck;
}

} // namespace tikos
