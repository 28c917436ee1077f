/*
 * Runs the whole program over faked services and checks that settings travel correctly between the
 * windows, the settings state and two stores: an INI file and a registry-like key tree kept in a
 * .reg file. A typical test writes a store by hand, calls startRun, works the windows, calls
 * closeRun and reads the store back. The fakes outlive the program, so a second startRun in the
 * same test finds what the first run left on disk. Message boxes are recorded rather than
 * answered, and reading the records also empties them, so each reading covers only what came since
 * the last one.
 */
#include "core/cp1250.h"
#include "core/errors.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "support/fakes.h"
#include "ui/color_button.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/settings_stores.h"
#include "ui/settings_window.h"
#include "ui/window_presence.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <array>
#include <fstream>
#include <gtest/gtest.h>

namespace tikos {
namespace {

namespace fs = std::filesystem;
using test::FakeServices;

// The literals hold UTF-8 bytes in plain char. Going through std::u8string makes the path
// constructor read them as UTF-8 instead of the platform's narrow encoding, which could garble the
// š in a file name.
fs::path u8(std::string_view s) {
    return {std::u8string(s.begin(), s.end())};
}

class SettingsTest : public ::testing::Test {
protected:
    [[nodiscard]] fs::path iniInConfig() const {
        return fakes.root / "config" / u8("Tikoš") / u8("Tikoš.ini");
    }
    [[nodiscard]] fs::path iniBesideProgram() const { return fakes.root / "bin" / u8("Tikoš.ini"); }

    // Replaces the file's whole content and creates the folders above it. The text is given in
    // UTF-8 and stored as CP1250; binary mode keeps each \r\n as written, where text mode on
    // Windows would add a second \r.
    static void writeIni(const fs::path& file, std::string_view utf8Text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << utf8ToCp1250(utf8Text);
    }
    [[nodiscard]] platform::RegIniFile userTree() const {
        return {fakes.root / "data" / u8("Tikoš") / "registry.reg", "HKEY_CURRENT_USER"};
    }
    // The settings key's values, as "section/key=value" lines; empty when the key is missing.
    std::map<std::string, std::string> registryValues() {
        std::map<std::string, std::string> out;
        auto tree = userTree();
        if (!tree.openKey("\\Software\\Tikoš", false)) {
            return out;
        }
        // Tries each key name in both sections, so one look-up list serves both. A pair that is
        // not stored gives no value and leaves no entry, which lets a test compare the whole map
        // and so catch extra values as well as missing ones.
        for (const char* section : {"hlavní", "čas buzení"}) {
            for (const char* key : {"celá obrazovka", "pamatovat čas buzení", "barva písma",
                                    "poslední verze", "hodiny", "minuty", "probudit počítač"}) {
                // readText throws when the value is stored as something other than text. The
                // marker keeps such a value in the map, so a test can tell a wrong kind from a
                // missing value.
                try {
                    if (auto v = tree.readText(section, key)) {
                        out[std::string(section) + "/" + key] = *v;
                    }
                } catch (const TikosError&) {
                    out[std::string(section) + "/" + key] = "(not text)";
                }
            }
        }
        return out;
    }

    // The new Program is built before the assignment destroys an old one. A test that starts twice
    // must therefore end the first run with closeRun or program.reset(), or two programs would
    // briefly share the same stores.
    void startRun() {
        program = std::make_unique<Program>(fakes.services());
        program->showMainWindow();
    }
    // Closes the main window; true when the program would end.
    bool closeRun() {
        // The spy must be connected before close(), since the signal comes during that call. When
        // the close is refused, the program is kept, so the caller can go on to look at its
        // windows and messages.
        QSignalSpy closed(&program->mainWindow(), &MainWindow::closed);
        program->mainWindow().close();
        const bool ended = closed.count() == 1;
        if (ended) {
            program.reset();
        }
        return ended;
    }
    // Taking the records removes them. A second call returns only the messages since the first,
    // which is why tests can expect an empty list after a later step.
    static QStringList reported() {
        QStringList texts;
        for (const auto& r : MessageBoxes::takeRecords()) {
            texts << r.text;
        }
        return texts;
    }
    // The records are not part of the fixture, so messages a test left unread would otherwise turn
    // up in the next test's reported().
    void TearDown() override { MessageBoxes::takeRecords(); }

    MainWindow& form() { return program->mainWindow(); }
    SettingsWindow& settingsWindow() { return program->settingsWindow(); }

    // Declared before program and so destroyed after it: the program still has its services while
    // it is torn down.
    FakeServices fakes;
    std::unique_ptr<Program> program;
};

TEST_F(SettingsTest, FirstRunUsesTheKeyTreeAndStoresTheDefaultsAtClose) {
    startRun();
    // A reference into the running program. closeRun destroys that program, so s must not be used
    // after it.
    const SettingsState& s = program->state().settings();
    EXPECT_FALSE(s.useIniFile);
    EXPECT_TRUE(s.fullScreenAlert);
    EXPECT_FALSE(s.rememberAlarmTime);
    EXPECT_EQ(s.restoreAlarmTime, 0);
    EXPECT_EQ(s.lastSavedVersion, "0");
    EXPECT_FALSE(s.keyExisted);
    EXPECT_TRUE(fs::is_directory(fakes.root / "config" / u8("Tikoš")));
    // A first run schedules neither the new-version window nor the update check. The second start
    // below finds the key and does schedule the check.
    EXPECT_FALSE(program->newVersionTimer()->isActive());
    EXPECT_FALSE(program->updateCheckTimer()->isActive());
    EXPECT_TRUE(settingsWindow().fullScreenBox()->isChecked());
    EXPECT_FALSE(settingsWindow().wakeComputerBox()->isChecked()) << "never on by itself";
    EXPECT_TRUE(settingsWindow().registryRadio()->isChecked());
    // The colour keeps red in its lowest byte, so 255 is pure red.
    EXPECT_EQ(settingsWindow().colourButton()->symbolColor(), 255);

    ASSERT_TRUE(closeRun());
    // The whole map is compared: remembering is off, so no hour or minute may be stored. The
    // version goes from the default "0" to 1511250, the number of the running build.
    EXPECT_EQ(registryValues(),
              (std::map<std::string, std::string>{{"hlavní/barva písma", "255"},
                                                  {"hlavní/celá obrazovka", "1"},
                                                  {"hlavní/pamatovat čas buzení", "0"},
                                                  {"hlavní/poslední verze", "1511250"},
                                                  {"hlavní/probudit počítač", "0"}}));
    EXPECT_FALSE(fs::exists(iniInConfig()));

    // The next start finds the key: an ordinary start runs the update check.
    startRun();
    EXPECT_TRUE(program->state().settings().keyExisted);
    EXPECT_TRUE(program->updateCheckTimer()->isActive());
    EXPECT_FALSE(program->newVersionTimer()->isActive());
}

TEST_F(SettingsTest, RememberedAlarmTimeComesBackAndAnUnchangedCloseWritesNothing) {
    // The odd spelling "ceLÁ obrazovka = 0" is deliberate input: names match in either letter
    // case, the accented Á included, and blanks around the equals sign do not count. The colour is
    // given in hexadecimal with a dollar sign, so $FF00 must come back as 0xFF00.
    writeIni(iniInConfig(), "[hlavní]\r\npamatovat čas buzení=1\r\nceLÁ obrazovka = 0\r\n"
                            "poslední verze=1511250\r\nbarva písma=$FF00\r\n"
                            "[čas buzení]\r\nhodiny=7\r\nminuty=30\r\n");
    const auto written = fs::last_write_time(iniInConfig());
    // Moving the file's time back an hour makes a rewrite visible. Without it, a write within the
    // clock's resolution could leave the same time and go unnoticed.
    fs::last_write_time(iniInConfig(), written - std::chrono::hours(1));
    startRun();
    EXPECT_TRUE(program->state().settings().useIniFile);
    EXPECT_FALSE(program->state().settings().fullScreenAlert);
    EXPECT_TRUE(settingsWindow().iniFileRadio()->isChecked());
    EXPECT_FALSE(settingsWindow().fullScreenBox()->isChecked());
    EXPECT_TRUE(settingsWindow().rememberTimeBox()->isChecked());
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("7"));
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("30"));
    EXPECT_EQ(settingsWindow().colourButton()->symbolColor(), 0xFF00);
    EXPECT_TRUE(program->updateCheckTimer()->isActive());
    ASSERT_TRUE(closeRun());
    EXPECT_EQ(fs::last_write_time(iniInConfig()), written - std::chrono::hours(1));
}

TEST_F(SettingsTest, TurningRememberingOffErasesTheAlarmTime) {
    // Hour 99 is out of range and has to reach the field as 23, the highest hour.
    writeIni(iniInConfig(), "[hlavní]\r\npamatovat čas buzení=1\r\nposlední verze=1511250\r\n"
                            "[čas buzení]\r\nhodiny=99\r\nminuty=5\r\n");
    startRun();
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("23")) << "a stored 99 is clamped";
    // The box starts checked because the store holds 1, so one click turns remembering off.
    settingsWindow().rememberTimeBox()->click();
    EXPECT_FALSE(program->state().settings().rememberAlarmTime);
    ASSERT_TRUE(closeRun());
    platform::IniFile ini(iniInConfig());
    EXPECT_EQ(ini.readText("hlavní", "pamatovat čas buzení"), "0");
    // The hour must be gone, not merely ignored. The next start then shows 0 instead of the old
    // time.
    EXPECT_FALSE(ini.readText("čas buzení", "hodiny").has_value());

    startRun();
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("0"));
}

// The wake choice goes into the store in use and comes back from it, in both stores.
TEST_F(SettingsTest, WakeChoiceIsSavedAndLoadedInBothStores) {
    for (const bool ini : {true, false}) {
        SCOPED_TRACE(ini ? "INI file" : "key tree");
        // Both folders are emptied for each pass. The INI file left by the first pass would
        // otherwise make the second one use the INI store again, and the check of useIniFile below
        // would fail.
        fs::remove_all(fakes.root / "config");
        fs::remove_all(fakes.root / "data");
        if (ini) {
            writeIni(iniInConfig(), "[hlavní]\r\nposlední verze=1511250\r\n");
        }
        startRun();
        ASSERT_EQ(program->state().settings().useIniFile, ini);
        EXPECT_FALSE(settingsWindow().wakeComputerBox()->isChecked());
        settingsWindow().wakeComputerBox()->click();
        EXPECT_TRUE(program->state().settings().wakeComputer);
        ASSERT_TRUE(closeRun());
        if (ini) {
            EXPECT_EQ(platform::IniFile(iniInConfig()).readText("hlavní", "probudit počítač"), "1");
        } else {
            EXPECT_EQ(registryValues().at("hlavní/probudit počítač"), "1");
        }
        startRun();
        EXPECT_TRUE(program->state().settings().wakeComputer);
        EXPECT_TRUE(settingsWindow().wakeComputerBox()->isChecked());
        ASSERT_TRUE(closeRun());
    }
}

TEST_F(SettingsTest, ChosenColourSurvivesHidingAndIsSaved) {
    startRun();
    // Replaces the colour dialog with a function that answers at once, so the click does not wait
    // for a user.
    settingsWindow().colourButton()->setChooser(
        [](const QColor&, QWidget*) { return std::optional<QColor>(QColor(0, 128, 255)); });
    settingsWindow().colourButton()->click();
    // QColor(0, 128, 255) with red in the lowest byte: blue 255 gives FF, green 128 gives 80 and
    // red 0 gives 00, so 0xFF8000. The store holds it as decimal text, 16744448.
    const std::int32_t chosen = 0xFF8000;
    EXPECT_EQ(settingsWindow().colourButton()->symbolColor(), chosen);
    // The first click on the tray icon hides the window and the second brings it back, as the
    // visibility check after them confirms.
    form().presence().trayClicked();
    form().presence().trayClicked();
    ASSERT_TRUE(form().isVisible());
    EXPECT_EQ(settingsWindow().colourButton()->symbolColor(), chosen);

    // Cancelling the chooser changes nothing.
    settingsWindow().colourButton()->setChooser(
        [](const QColor&, QWidget*) { return std::optional<QColor>(); });
    // An empty optional stands for a cancelled dialog, so the earlier colour must stay, both on
    // the button and in the store after the close.
    settingsWindow().colourButton()->click();
    EXPECT_EQ(settingsWindow().colourButton()->symbolColor(), chosen);
    ASSERT_TRUE(closeRun());
    EXPECT_EQ(registryValues().at("hlavní/barva písma"), std::to_string(chosen));
}

TEST_F(SettingsTest, SwitchingStoreWritesTheChosenStoreAtOnce) {
    startRun(); // key tree, nothing stored yet
    form().hourField()->setText(QStringLiteral("6"));
    settingsWindow().rememberTimeBox()->click();
    settingsWindow().iniFileRadio()->click();
    EXPECT_TRUE(program->state().settings().useIniFile);
    // Killed now, nothing is lost: the INI file holds everything and the key tree is gone.
    platform::IniFile ini(iniInConfig());
    EXPECT_EQ(ini.readText("hlavní", "celá obrazovka"), "1");
    EXPECT_EQ(ini.readText("hlavní", "pamatovat čas buzení"), "1");
    EXPECT_EQ(ini.readText("čas buzení", "hodiny"), "6");
    // The version is written by the switch itself, although no close has happened yet. Without it
    // the next start would read a store that lacks the version.
    EXPECT_EQ(ini.readText("hlavní", "poslední verze"), "1511250");
    EXPECT_TRUE(registryValues().empty());
    // No close() comes first, so the next start has to live on what the click on the radio button
    // wrote.
    program.reset(); // the kill

    startRun();
    EXPECT_TRUE(program->state().settings().useIniFile);
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("6"));
    // And back: the key tree is written, the INI file deleted.
    settingsWindow().registryRadio()->click();
    EXPECT_FALSE(fs::exists(iniInConfig()));
    EXPECT_EQ(registryValues().at("čas buzení/hodiny"), "6");
    // Clicking the selected one again erases nothing.
    settingsWindow().registryRadio()->click();
    EXPECT_EQ(registryValues().at("čas buzení/hodiny"), "6");
    ASSERT_TRUE(closeRun());
    startRun();
    EXPECT_FALSE(program->state().settings().useIniFile);
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("6"));
}

TEST_F(SettingsTest, IniBesideTheProgramWinsAndAStartInIniModeErasesTheKeyTree) {
    // The two INI files disagree on one value, so the state shows which was read: 0 comes from the
    // file beside the program, 1 from the one in the config folder.
    writeIni(iniBesideProgram(), "[hlavní]\r\ncelá obrazovka=0\r\n");
    writeIni(iniInConfig(), "[hlavní]\r\ncelá obrazovka=1\r\n");
    auto tree = userTree();
    ASSERT_TRUE(tree.openKey("\\Software\\Tikoš", true));
    tree.writeString("hlavní", "barva písma", "12");
    tree.closeKey();

    startRun();
    EXPECT_EQ(program->state().settings().iniFilePath,
              (fakes.root / "bin" / u8("Tikoš.ini")).string());
    EXPECT_FALSE(program->state().settings().fullScreenAlert);
    // Starting with an INI file removes the key tree, even though it held a colour. The INI file
    // that lost is left as it was, with its 1.
    EXPECT_FALSE(userTree().keyExists("\\Software\\Tikoš"));
    EXPECT_EQ(platform::IniFile(iniInConfig()).readText("hlavní", "celá obrazovka"), "1");
}

TEST_F(SettingsTest, HandEditedStoresNeverCrashAndKeepTheOtherValues) {
    // A number of the wrong type: the restore stops with the store's message, the rest stays.
    auto tree = userTree();
    ASSERT_TRUE(tree.openKey("\\Software\\Tikoš", true));
    tree.writeString("hlavní", "poslední verze", "1511250");
    // A text that is no number is not an error: the setting falls back to its default, here on.
    // Only the number stored in place of text, the colour below, brings up a message.
    tree.writeString("hlavní", "celá obrazovka", "nevím");
    tree.writeDwordValue("hlavní", "barva písma", 255);
    tree.closeKey();
    startRun();
    EXPECT_EQ(reported(), QStringList{QStringLiteral("Invalid data type for 'barva písma'.")});
    EXPECT_TRUE(program->state().settings().fullScreenAlert) << "a word reads as the default";
    EXPECT_TRUE(form().isVisible());
    // The value of the wrong type differs from the window's: the close writes every value over
    // the store, each with its right kind, and ends.
    EXPECT_TRUE(closeRun());
    EXPECT_EQ(reported(), QStringList{});
    // The number is 255 before and after, but now it is stored as text. Had the close left the old
    // value alone, registryValues would give "(not text)" here.
    EXPECT_EQ(registryValues().at("hlavní/barva písma"), "255");
    EXPECT_EQ(registryValues().at("hlavní/celá obrazovka"), "1");
}

// A remembered alarm time stored as a number where text belongs: the start says so, and the
// close, by the close button or at the session's end, writes the fields' time over it and ends.
TEST_F(SettingsTest, AnAlarmTimeOfTheWrongKindIsWrittenOverAtTheClose) {
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "session end" : "close button");
        fs::remove_all(fakes.root / "data");
        auto tree = userTree();
        ASSERT_TRUE(tree.openKey("\\Software\\Tikoš", true));
        tree.writeString("hlavní", "poslední verze", "1511250");
        tree.writeString("hlavní", "pamatovat čas buzení", "1");
        tree.writeDwordValue("čas buzení", "hodiny", 7);
        tree.writeString("čas buzení", "minuty", "30");
        tree.closeKey();
        startRun();
        EXPECT_EQ(reported(), QStringList{QStringLiteral("Invalid data type for 'hodiny'.")});
        // 6:45 differs from the stored 7 and 30, so the final values can only have come from the
        // fields.
        form().hourField()->setText(QStringLiteral("6"));
        form().minuteField()->setText(QStringLiteral("45"));
        // closeRun cannot serve here, as it knows only the close button. The spy therefore watches
        // both ways of ending, and the program is destroyed by hand before the store is read.
        QSignalSpy closed(&program->mainWindow(), &MainWindow::closed);
        if (sessionEnds) {
            form().endSession();
        } else {
            form().close();
        }
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(reported(), QStringList{});
        program.reset();
        EXPECT_EQ(registryValues().at("čas buzení/hodiny"), "6");
        EXPECT_EQ(registryValues().at("čas buzení/minuty"), "45");
    }
}

// At the session's end nothing waits for the user: a save that fails is told on stderr, not in a
// box, and the window closes all the same.
TEST_F(SettingsTest, TheSessionEndClosesWhenTheSaveFails) {
    startRun();
    // A store file larger than the key tree takes cannot be read for the comparison.
    const fs::path reg = fakes.root / "data" / u8("Tikoš") / "registry.reg";
    fs::create_directories(reg.parent_path());
    // Five MiB, 5,242,880 bytes, written only after the start, so that the start itself still
    // finds no store and just the save at the close runs into it.
    std::ofstream(reg, std::ios::binary) << std::string(std::size_t{5} * 1024 * 1024, ';');
    EXPECT_FALSE(closeRun()) << "the close button reports the error and stays";
    // Reading the message also removes it, so the empty list expected at the end speaks for the
    // session end alone.
    EXPECT_EQ(reported().size(), 1);
    QSignalSpy closed(&program->mainWindow(), &MainWindow::closed);
    form().endSession();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(reported(), QStringList{});
}

// A read that fails on a hand-edited value leaves no key open behind it: the next step of the
// stores (here the erasing of the key tree) acts on the names it gives, not below the settings key.
TEST_F(SettingsTest, AFailedReadLeavesNoKeyOpen) {
    struct Case {
        const char* step;
        const char* numberWhereTextBelongs;
    };
    // Each step is paired with a value it reads itself: load fails on the full-screen choice,
    // while the colour is not touched until restore and save. That is why load must succeed in the
    // last two cases.
    const auto cases = std::to_array<Case>(
        {{"load", "celá obrazovka"}, {"restore", "barva písma"}, {"save", "barva písma"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        fs::remove_all(fakes.root / "data");
        auto tree = userTree();
        ASSERT_TRUE(tree.openKey("\\Software\\Tikoš", true));
        tree.writeString("hlavní", "celá obrazovka", "1");
        tree.writeString("hlavní", "barva písma", "0");
        // Writes a number over one of the two texts just stored, so only the value under test has
        // the wrong kind.
        tree.writeDwordValue("hlavní", c.numberWhereTextBelongs, 1);
        tree.closeKey();

        SettingsStores stores;
        stores.setPaths(fakes.root / "bin" / "tikos", fakes.root / "config",
                        fakes.root / "data" / u8("Tikoš") / "registry.reg");
        SettingsState state;
        const std::string_view step = c.step;
        if (step == "load") {
            EXPECT_THROW(stores.load(state), TikosError);
        } else {
            ASSERT_NO_THROW(stores.load(state));
            // Guards the test's meaning: with an INI file in use, the steps below would not go
            // through the key tree at all.
            ASSERT_FALSE(state.useIniFile);
            if (step == "restore") {
                EXPECT_THROW(stores.restore(state, [](const settings::RestoredValue&) {}),
                             TikosError);
            } else {
                // The save takes the unreadable value as one that differs and writes over it.
                EXPECT_NO_THROW(stores.save(state, {}));
            }
        }
        stores.eraseRegistryStore();
        EXPECT_FALSE(userTree().keyExists("\\Software\\Tikoš"));
        EXPECT_FALSE(userTree().keyExists("\\Software\\Tikoš\\Software"));
    }
}

// The remembered time reaches the fields before the colour is read: a colour of the wrong type
// is reported, and the fields hold 7 and 30 all the same.
TEST_F(SettingsTest, RememberedTimeComesBackBeforeAnUnreadableColour) {
    auto tree = userTree();
    ASSERT_TRUE(tree.openKey("\\Software\\Tikoš", true));
    tree.writeString("hlavní", "poslední verze", "1511250");
    tree.writeString("hlavní", "pamatovat čas buzení", "1");
    tree.writeString("čas buzení", "hodiny", "7");
    tree.writeString("čas buzení", "minuty", "30");
    // A throw ends the restore, so whatever is read after the colour would be lost. Hours and
    // minutes in the fields prove that they were read first.
    tree.writeDwordValue("hlavní", "barva písma", 0xFF0000);
    tree.closeKey();
    startRun();
    EXPECT_EQ(reported(), QStringList{QStringLiteral("Invalid data type for 'barva písma'.")});
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("7"));
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("30"));
}

TEST_F(SettingsTest, AVersionThatIsNotANumberStopsTheStartUpSteps) {
    fs::create_directories(fakes.root / "machine");
    platform::RegIniFile machine(fakes.root / "machine" / "machine.reg", "HKEY_LOCAL_MACHINE");
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{"
                                  "00000000-0000-0000-0000-000000000000}_is1";
    // Creates the uninstall entry without a DisplayVersion value. The program only fills in an
    // entry that exists, so it has to be there for the second half of the test.
    ASSERT_TRUE(machine.openKey(uninstall, true));
    machine.closeKey();
    writeIni(iniInConfig(), "[hlavní]\r\nposlední verze=abc\r\n");
    startRun();
    EXPECT_EQ(reported(), QStringList{QStringLiteral("'abc' is not a valid integer value.")});
    // The bad version stops the start-up before either timer is set and before the uninstall entry
    // is touched, yet the program stays up.
    EXPECT_FALSE(program->newVersionTimer()->isActive());
    EXPECT_FALSE(program->updateCheckTimer()->isActive());
    ASSERT_TRUE(machine.openKey(uninstall, false));
    EXPECT_FALSE(machine.readStringValue("DisplayVersion").has_value());
    machine.closeKey();
    program.reset();

    // Mended, the start writes the version into the existing entry.
    writeIni(iniInConfig(), "[hlavní]\r\nposlední verze=1511249\r\n");
    startRun();
    EXPECT_TRUE(program->newVersionTimer()->isActive())
        << "a newer build shows the new-version window";
    ASSERT_TRUE(machine.openKey(uninstall, false));
    EXPECT_EQ(machine.readStringValue("DisplayVersion"), "1511250");
}

TEST_F(SettingsTest, NoUninstallEntryIsCreated) {
    startRun();
    platform::RegIniFile machine(fakes.root / "machine" / "machine.reg", "HKEY_LOCAL_MACHINE");
    EXPECT_FALSE(machine.keyExists("SOFTWARE"));
    // Looking for the entry must leave no trace either: neither the start nor the query above may
    // create the file.
    EXPECT_FALSE(fs::exists(fakes.root / "machine" / "machine.reg"));
}

TEST_F(SettingsTest, AnUnwritableIniFileKeepsTheProgramRunning) {
    writeIni(iniInConfig(), "[hlavní]\r\npamatovat čas buzení=1\r\n");
    startRun();
    // The file is replaced by a folder behind the program's back: no write can succeed.
    fs::remove(iniInConfig());
    // A folder with the INI file's name makes opening it for writing fail whatever the user's
    // rights are, which removing write permission would not guarantee.
    fs::create_directory(iniInConfig());
    EXPECT_FALSE(closeRun());
    const QStringList texts = reported();
    ASSERT_EQ(texts.size(), 1);
    // Only the opening words are compared; the full text is printed if they do not match.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Unable to write to ")))
        << texts[0].toStdString();
    EXPECT_TRUE(form().isVisible());
}

TEST_F(SettingsTest, EnterAndEscHideTheSettingsWindow) {
    startRun();
    form().settingsAction()->trigger();
    EXPECT_TRUE(settingsWindow().isVisible());
    EXPECT_EQ(settingsWindow().windowTitle(), QStringLiteral("Nastavení"));
    EXPECT_EQ(settingsWindow().size(), QSize(241, 116));
    QTest::keyClick(&settingsWindow(), Qt::Key_Escape);
    EXPECT_FALSE(settingsWindow().isVisible());
    form().settingsAction()->trigger();
    // The key goes to a check box inside the window, where focus would normally be. Return must
    // still hide the window and must not toggle the box, which the last check confirms.
    QTest::keyClick(settingsWindow().fullScreenBox(), Qt::Key_Return);
    EXPECT_FALSE(settingsWindow().isVisible());
    EXPECT_TRUE(program->state().settings().fullScreenAlert) << "hiding changes no setting";
}

} // namespace
} // namespace tikos
