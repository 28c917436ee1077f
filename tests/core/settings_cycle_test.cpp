#include "core/errors.h"
#include "core/settings_cycle.h"
#include "core/version.h"

#include <array>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace tikos {
namespace {

using namespace settings;

// A store in memory that records every write, in order.
class MapStore : public SettingsStore {
public:
    std::optional<std::string> readText(std::string_view section, std::string_view key) override {
        auto it = values.find({std::string(section), std::string(key)});
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void writeString(std::string_view section, std::string_view key,
                     std::string_view value) override {
        values[{std::string(section), std::string(key)}] = std::string(value);
        log.push_back(std::string(key) + "=" + std::string(value));
    }
    void eraseSection(std::string_view section) override {
        std::erase_if(values, [&](const auto& kv) { return kv.first.first == section; });
        log.push_back("erase " + std::string(section));
    }
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::string> log;
};

CurrentValues defaults() {
    CurrentValues v;
    v.alarmHourText = "0";
    v.alarmMinuteText = "0";
    v.version = "1511250";
    v.lastSavedVersion = "1511250";
    return v;
}

TEST(SettingsCycle, StartReads) {
    struct Case {
        std::map<std::pair<std::string, std::string>, std::string> stored;
        bool fullScreen;
        bool remember;
        int restore;
        std::string lastVersion;
        bool wake = false;
    };
    // A file of an older build has no wake value: the wake stays off.
    const auto cases = std::to_array<Case>({
        {{}, true, false, 0, "0"},
        {{{{"hlavní", "celá obrazovka"}, "0"},
          {{"hlavní", "pamatovat čas buzení"}, "2"},
          {{"hlavní", "probudit počítač"}, "1"}},
         false,
         true,
         1,
         "0",
         true},
        {{{{"hlavní", "pamatovat čas buzení"}, "ano"},
          {{"hlavní", "poslední verze"}, "1511249"},
          {{"hlavní", "probudit počítač"}, "0"}},
         true,
         false,
         0,
         "1511249"},
    });
    for (const Case& c : cases) {
        MapStore store;
        store.values = c.stored;
        SettingsState s;
        readStartSettings(store, s);
        EXPECT_EQ(s.fullScreenAlert, c.fullScreen);
        EXPECT_EQ(s.rememberAlarmTime, c.remember);
        EXPECT_EQ(s.restoreAlarmTime, c.restore);
        EXPECT_EQ(s.lastSavedVersion, c.lastVersion);
        EXPECT_EQ(s.wakeComputer, c.wake);
    }
}

// A store in which one value has a type that cannot be read as text, as in the key tree.
class UnreadableStore : public MapStore {
public:
    std::optional<std::string> readText(std::string_view section, std::string_view key) override {
        if (key == unreadable) {
            throw invalidDataType(key);
        }
        return MapStore::readText(section, key);
    }
    std::string unreadable;
};

// What a restore handed on, in its order, and the error that stopped it.
struct RestoreRun {
    std::vector<std::pair<RestoredValue::What, std::int32_t>> values;
    std::string error;
};
RestoreRun runRestore(SettingsStore& store, SettingsState& s) {
    RestoreRun run;
    try {
        readRestore(store, s,
                    [&](const RestoredValue& v) { run.values.emplace_back(v.what, v.value); });
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    return run;
}

TEST(SettingsCycle, RestoreGivesTheAlarmTimeOnce) {
    MapStore store;
    store.values = {{{"čas buzení", "hodiny"}, "7"},
                    {{"čas buzení", "minuty"}, "99"},
                    {{"hlavní", "barva písma"}, "0xFF00"}};
    SettingsState s;
    s.restoreAlarmTime = 1;
    using V = std::vector<std::pair<RestoredValue::What, std::int32_t>>;
    // The field's own clamp makes the 99 a 59.
    EXPECT_EQ(runRestore(store, s).values, (V{{RestoredValue::Hour, 7},
                                              {RestoredValue::Minute, 99},
                                              {RestoredValue::Colour, 0xFF00}}));
    EXPECT_EQ(s.restoreAlarmTime, 0);
    EXPECT_EQ(runRestore(store, s).values, (V{{RestoredValue::Colour, 0xFF00}}));
}

// A value that cannot be read stops the restore there; what was read before it has been handed
// on already: the hour, then the minute, then the colour.
TEST(SettingsCycle, RestoreHandsOnEachValueBeforeTheNextRead) {
    using V = std::vector<std::pair<RestoredValue::What, std::int32_t>>;
    struct Case {
        const char* unreadable;
        V handedOn;
    };
    const auto cases = std::to_array<Case>({
        {"barva písma", {{RestoredValue::Hour, 7}, {RestoredValue::Minute, 30}}},
        {"minuty", {{RestoredValue::Hour, 7}}},
        {"hodiny", {}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unreadable);
        UnreadableStore store;
        store.unreadable = c.unreadable;
        store.values = {{{"čas buzení", "hodiny"}, "7"},
                        {{"čas buzení", "minuty"}, "30"},
                        {{"hlavní", "barva písma"}, "255"}};
        SettingsState s;
        s.restoreAlarmTime = 1;
        const RestoreRun run = runRestore(store, s);
        EXPECT_EQ(run.values, c.handedOn);
        EXPECT_FALSE(run.error.empty());
    }
}

TEST(SettingsCycle, ComparisonOrderAndTextForms) {
    MapStore store;
    // A file without the wake value reads as the default and is not written again for it.
    writeAll(store, defaults());
    store.values.erase({"hlavní", "probudit počítač"});
    EXPECT_FALSE(differs(store, defaults()));

    struct Case {
        const char* what;
        void (*change)(CurrentValues&);
        bool differ;
    };
    const auto cases = std::to_array<Case>({
        {"alert style", [](CurrentValues& v) { v.fullScreenAlert = false; }, true},
        {"colour", [](CurrentValues& v) { v.textColour = 0xFF0000; }, true},
        {"remembering", [](CurrentValues& v) { v.rememberAlarmTime = true; }, true},
        {"waking the computer", [](CurrentValues& v) { v.wakeComputer = true; }, true},
        {"alarm time not remembered", [](CurrentValues& v) { v.alarmHourText = "7"; }, false},
        {"new version", [](CurrentValues& v) { v.version = "1601010"; }, true},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentValues v = defaults();
        c.change(v);
        EXPECT_EQ(differs(store, v), c.differ);
    }

    // A leading zero never equals the stored decimal text, so such a close always writes 7.
    CurrentValues remembered = defaults();
    remembered.rememberAlarmTime = true;
    remembered.alarmHourText = "07";
    remembered.alarmMinuteText = "30";
    writeAll(store, remembered);
    EXPECT_EQ(store.values.at({"čas buzení", "hodiny"}), "7");
    EXPECT_TRUE(differs(store, remembered));
    remembered.alarmHourText = "7";
    EXPECT_FALSE(differs(store, remembered));
}

// Any value the close compares that cannot be read as its kind counts as a difference, so the
// save writes over it; a value it does not compare stays out of it.
TEST(SettingsCycle, AnUnreadableValueDiffers) {
    CurrentValues remembered = defaults();
    remembered.rememberAlarmTime = true;
    remembered.alarmHourText = "7";
    remembered.alarmMinuteText = "30";
    struct Case {
        const char* unreadable;
        bool remembering;
        bool differ;
    };
    const auto cases = std::to_array<Case>({
        {"celá obrazovka", false, true},
        {"barva písma", false, true},
        {"pamatovat čas buzení", false, true},
        {"probudit počítač", false, true},
        {"hodiny", true, true},
        {"minuty", true, true},
        {"hodiny", false, false}, // the alarm time is compared only while it is remembered
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unreadable) + (c.remembering ? ", remembered" : ""));
        UnreadableStore store;
        const CurrentValues v = c.remembering ? remembered : defaults();
        writeAll(store, v);
        store.values[{"čas buzení", "hodiny"}] = "7"; // stored, also where it is not remembered
        ASSERT_FALSE(differs(store, v));
        store.unreadable = c.unreadable;
        EXPECT_EQ(differs(store, v), c.differ);
    }
}

TEST(SettingsCycle, WriteOrder) {
    MapStore store;
    CurrentValues v = defaults();
    v.rememberAlarmTime = true;
    v.alarmHourText = "7";
    v.alarmMinuteText = "30";
    v.wakeComputer = true;
    writeAll(store, v);
    EXPECT_EQ(store.log, (std::vector<std::string>{
                             "hodiny=7", "minuty=30", "pamatovat čas buzení=1", "celá obrazovka=1",
                             "barva písma=255", "probudit počítač=1", "poslední verze=1511250"}));
    v.wakeComputer = false;
    store.log.clear();
    v.rememberAlarmTime = false;
    writeAll(store, v);
    EXPECT_EQ(store.log, (std::vector<std::string>{
                             "pamatovat čas buzení=0", "erase čas buzení", "celá obrazovka=1",
                             "barva písma=255", "probudit počítač=0", "poslední verze=1511250"}));
}

TEST(Version, TextWithDate) {
    EXPECT_EQ(versionWithDate("1511250"), "1511250 (25/11/2015)");
    EXPECT_EQ(versionWithDate("2612159"), "2612159 (15/12/2026)");
    EXPECT_TRUE(isVersionText("1511250"));
    EXPECT_FALSE(isVersionText("151125"));
    EXPECT_FALSE(isVersionText("151125a"));
}

// A downloaded build is taken only when its version is a larger number; text that is not a
// number (a captive portal's page, a hand-made trailer) never counts as newer.
TEST(Version, NewerBuild) {
    EXPECT_TRUE(isNewerBuild("1512010", "1511250"));
    EXPECT_FALSE(isNewerBuild("1511250", "1511250"));
    EXPECT_FALSE(isNewerBuild("1511240", "1511250"));
    EXPECT_FALSE(isNewerBuild("<html>", "1511250"));
    EXPECT_FALSE(isNewerBuild("1512010", "dev"));
}

TEST(Version, StartDecision) {
    EXPECT_EQ(startAction(false, "1511250", "0"), StartAction::Nothing);
    EXPECT_EQ(startAction(true, "1511250", "0"), StartAction::NewVersionWindow);
    EXPECT_EQ(startAction(true, "1511250", "1511249"), StartAction::NewVersionWindow);
    EXPECT_EQ(startAction(true, "1511250", "1511250"), StartAction::UpdateCheck);
    EXPECT_EQ(startAction(true, "1511250", "1601010"), StartAction::UpdateCheck);
    EXPECT_EQ(startAction(true, "1511250", " 1511250"), StartAction::UpdateCheck);
    try {
        (void)startAction(true, "1511250", "abc");
        FAIL();
    } catch (const TikosError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(startAction(false, "1511250", "abc"), StartAction::Nothing);
}

} // namespace
} // namespace tikos
