#include "core/settings_cycle.h"

#include "core/conversions.h"
#include "core/errors.h"

namespace tikos::settings {

void readStartSettings(SettingsStore& store, SettingsState& state) {
    state.fullScreenAlert = store.readBool(kMainSection, kFullScreenKey, kDefaultFullScreen);
    if (store.readBool(kMainSection, kRememberTimeKey, kDefaultRememberTime)) {
        state.rememberAlarmTime = true;
        state.restoreAlarmTime = 1;
    }
    state.wakeComputer = store.readBool(kMainSection, kWakeComputerKey, kDefaultWakeComputer);
    state.lastSavedVersion = store.readString(kMainSection, kLastVersionKey, kDefaultLastVersion);
}

void readRestore(SettingsStore& store, SettingsState& state, const RestoreSink& put) {
    if (state.restoreAlarmTime == 1) {
        put({RestoredValue::Hour, store.readInteger(kAlarmTimeKey, kHoursKey, 0)});
        put({RestoredValue::Minute, store.readInteger(kAlarmTimeKey, kMinutesKey, 0)});
        state.restoreAlarmTime = 0;
    }
    put({RestoredValue::Colour,
         store.readInteger(kMainSection, kTextColourKey, kDefaultTextColour)});
}

namespace {

// A stored value that cannot be read as its kind (a number where text belongs, in the key tree)
// counts as one that differs: the save then writes the window's value over it with the right
// kind, and the close goes ahead instead of stopping at the same value every time.
template <class Read> bool storedDiffers(Read read) {
    try {
        return read();
    } catch (const InvalidDataType&) {
        return true;
    }
}

} // namespace

bool differs(SettingsStore& store, const CurrentValues& v) {
    if (storedDiffers([&] {
            return store.readBool(kMainSection, kFullScreenKey, kDefaultFullScreen) !=
                   v.fullScreenAlert;
        })) {
        return true;
    }
    if (storedDiffers([&] {
            return store.readInteger(kMainSection, kTextColourKey, kDefaultTextColour) !=
                   v.textColour;
        })) {
        return true;
    }
    if (storedDiffers([&] {
            return store.readBool(kMainSection, kRememberTimeKey, kDefaultRememberTime) !=
                   v.rememberAlarmTime;
        })) {
        return true;
    }
    if (storedDiffers([&] {
            return store.readBool(kMainSection, kWakeComputerKey, kDefaultWakeComputer) !=
                   v.wakeComputer;
        })) {
        return true;
    }
    if (v.rememberAlarmTime) {
        if (storedDiffers([&] {
                return v.alarmHourText != intToStr(store.readInteger(kAlarmTimeKey, kHoursKey, 0));
            })) {
            return true;
        }
        if (storedDiffers([&] {
                return v.alarmMinuteText !=
                       intToStr(store.readInteger(kAlarmTimeKey, kMinutesKey, 0));
            })) {
            return true;
        }
    }
    // "poslední verze" was read at the start; a wrong kind there stopped the start's reads.
    return v.version != v.lastSavedVersion;
}

void writeAll(SettingsStore& store, const CurrentValues& v) {
    if (v.rememberAlarmTime) {
        store.writeInteger(kAlarmTimeKey, kHoursKey, strToInt(v.alarmHourText));
        store.writeInteger(kAlarmTimeKey, kMinutesKey, strToInt(v.alarmMinuteText));
        store.writeBool(kMainSection, kRememberTimeKey, true);
    } else {
        store.writeBool(kMainSection, kRememberTimeKey, false);
        store.eraseSection(kAlarmTimeKey);
    }
    store.writeBool(kMainSection, kFullScreenKey, v.fullScreenAlert);
    store.writeInteger(kMainSection, kTextColourKey, v.textColour);
    store.writeBool(kMainSection, kWakeComputerKey, v.wakeComputer);
    store.writeString(kMainSection, kLastVersionKey, v.version);
}

} // namespace tikos::settings
