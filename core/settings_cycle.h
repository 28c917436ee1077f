#pragma once

#include "core/settings_state.h"
#include "core/settings_store.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tikos::settings {

// Sections and keys, the same in both stores.
inline constexpr std::string_view kMainSection = "hlavní";
inline constexpr std::string_view kAlarmTimeKey = "čas buzení";
inline constexpr std::string_view kFullScreenKey = "celá obrazovka";
inline constexpr std::string_view kRememberTimeKey = "pamatovat čas buzení";
inline constexpr std::string_view kTextColourKey = "barva písma";
inline constexpr std::string_view kLastVersionKey = "poslední verze";
inline constexpr std::string_view kWakeComputerKey = "probudit počítač";
inline constexpr std::string_view kHoursKey = "hodiny";
inline constexpr std::string_view kMinutesKey = "minuty";

inline constexpr bool kDefaultFullScreen = true;
inline constexpr bool kDefaultRememberTime = false;
// Waking a laptop in a bag does harm: never on unless the user turns it on.
inline constexpr bool kDefaultWakeComputer = false;
inline constexpr std::int32_t kDefaultTextColour = 255; // red
inline constexpr std::string_view kDefaultLastVersion = "0";

inline constexpr std::string_view kIniFileName = "Tikoš.ini";
inline constexpr std::string_view kSettingsFolderName = "Tikoš";
inline constexpr std::string_view kSettingsKey = "\\Software\\Tikoš";

// The start-time reads: the alert style, remembering (which only ever turns it on, together
// with restoreAlarmTime) and the version that last saved.
void readStartSettings(SettingsStore& store, SettingsState& state);

// What a show of the main window puts back, in this order: the remembered alarm hour and minute
// while restoreAlarmTime is 1 (which it then clears), and the alert colour. Each value is handed on
// as soon as it is read, so a value that cannot be read leaves those before it in place.
struct RestoredValue {
    enum What { Hour, Minute, Colour } what = Colour;
    std::int32_t value = 0;
};
using RestoreSink = std::function<void(const RestoredValue&)>;
void readRestore(SettingsStore& store, SettingsState& state, const RestoreSink& put);

// The values the close compares and writes.
struct CurrentValues {
    bool fullScreenAlert = true;
    std::int32_t textColour = kDefaultTextColour;
    bool rememberAlarmTime = false;
    bool wakeComputer = false;
    std::string alarmHourText; // the alarm fields as they stand
    std::string alarmMinuteText;
    std::string version;
    std::string lastSavedVersion; // as read at the start
};

// Compares in the save's order, stopping at the first difference. The alarm time is compared as
// text only while it is remembered.
[[nodiscard]] bool differs(SettingsStore& store, const CurrentValues& v);

// Writes every value, in the save's order; the alarm time goes in as integers.
void writeAll(SettingsStore& store, const CurrentValues& v);

} // namespace tikos::settings
