// The key tree that stands in for the registry: key paths, value types, erasing, the file.
#include "platform/registry.h"
#include "support/files.h"

#include "core/errors.h"
#include "platform/store_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

using test::slurp;
using test::spit;

// Resolves a name in the source tree's test data. Tests compare against these files in place, so
// one that writes has to work on the copy made by copyFixture.
fs::path fixture(std::string_view name) {
    return fs::path(TIKOS_TEST_DATA_DIR) / "reg" / name;
}

// Turns a thrown TikosError into its message so that tests can compare exact wording. An action
// that throws nothing yields "<no error>", which makes a missing failure show up as a mismatch
// instead of passing. Other exception types pass through and fail the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TikosError& e) {
        return e.what();
    }
    return "<no error>";
}

// GoogleTest builds a new fixture object for each test, so each gets its own temporary folder,
// removed with its contents when dir_ is destroyed. Tests therefore share no tree file.
class RegistryTest : public ::testing::Test {
protected:
    [[nodiscard]] fs::path folder() const { return toPath(dir_.path()); }
    // The "Tikoš" folder is not made here. Tests that start without a file count on the first save
    // to create it, while tests that put their own file there must create the folder first.
    [[nodiscard]] fs::path treeFile() const { return folder() / "Tikoš" / "registry.reg"; }
    // Call this at most once per test: copy_file without options throws if the target exists.
    fs::path copyFixture(std::string_view name) {
        fs::create_directories(treeFile().parent_path());
        fs::copy_file(fixture(name), treeFile());
        return treeFile();
    }

private:
    QTemporaryDir dir_;
};

TEST_F(RegistryTest, OpenKeyCountsPathsFromTheRootOrTheOpenKey) {
    RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
    // Without the create flag a missing path is an ordinary false, not an exception.
    EXPECT_FALSE(reg.openKey("\\Software\\Tikoš", false));
    EXPECT_FALSE(reg.hasOpenKey());
    EXPECT_FALSE(fs::exists(treeFile())) << "a failed open writes nothing";

    // Create makes the missing parents and saves them at once.
    ASSERT_TRUE(reg.openKey("\\Software\\Tikoš\\hlavní", true));
    // A second accessor has nothing in memory from the first, so finding the key here proves that
    // it reached the file.
    EXPECT_TRUE(RegIniFile(treeFile(), "HKEY_CURRENT_USER").keyExists("\\Software\\Tikoš\\hlavní"));

    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\TIKOŠ", false)) << "names match without regard to case";
    // Relative paths count from the open key.
    EXPECT_TRUE(reg.keyExists("HLAVNÍ"));
    // "Software" lies under the root, but the path is now looked up below \Software\Tikoš, where
    // there is no such key.
    EXPECT_FALSE(reg.keyExists("Software"));
    // A successful relative open moves the open key one level down, from \Software\Tikoš to
    // \Software\Tikoš\čas buzení. The write below depends on this position.
    ASSERT_TRUE(reg.openKey("čas buzení", true));
    EXPECT_TRUE(reg.keyExists("\\Software\\Tikoš\\čas buzení"));
    // A failed open keeps the key that was open.
    EXPECT_FALSE(reg.openKey("chybí", false));
    reg.writeString("", "hodiny", "7"); // an empty section is the open key itself

    reg.closeKey();
    EXPECT_FALSE(reg.hasOpenKey());
    // With no open key a relative path counts from the root.
    ASSERT_TRUE(reg.openKey("Software\\Tikoš", false));
    // The "7" written through the empty section is found under "čas buzení", which shows that the
    // failed open of "chybí" did not move the open key. The value name matches regardless of case,
    // as key names do.
    EXPECT_EQ(reg.readText("čas buzení", "HODINY"), "7");
    EXPECT_EQ(reg.readText("hlavní", "hodiny"), std::nullopt);

    // Keys keep the spelling they were created with.
    EXPECT_NE(slurp(treeFile()).find("[HKEY_CURRENT_USER\\Software\\Tikoš\\čas buzení]"),
              std::string::npos);
}

TEST_F(RegistryTest, OnlyTextTypesReadAsText) {
    copyFixture("tikos_user.reg");
    RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(reg.openKey("\\Software\\Tikoš", false));

    EXPECT_EQ(reg.readText("hlavní", "celá obrazovka"), "0");
    EXPECT_EQ(reg.readText("hlavní", "cesta"), "%HOME%\\Tikoš") << "REG_EXPAND_SZ, not expanded";
    // The number is stored as text and converted on reading; the default 0 would show that the
    // value was not found.
    EXPECT_EQ(reg.readInteger("čas buzení", "minuty", 0), 30);
    EXPECT_EQ(reg.readText("hlavní", "chybí"), std::nullopt);
    EXPECT_EQ(reg.readText("chybí", "hodiny"), std::nullopt);

    // The default does not cover a value of the wrong type. A missing value gives nullopt from
    // readText, but one that exists and is not text throws, with the value's name in the message.
    EXPECT_EQ(errorOf([&] { (void)reg.readInteger("hlavní", "barva písma", 255); }),
              "Invalid data type for 'barva písma'");
    EXPECT_EQ(errorOf([&] { (void)reg.readString("hlavní", "data", ""); }),
              "Invalid data type for 'data'");

    // A DWORD written in place of text is just as wrong.
    reg.writeDwordValue("hlavní", "celá obrazovka", 1);
    EXPECT_EQ(errorOf([&] { (void)reg.readBool("hlavní", "celá obrazovka", true); }),
              "Invalid data type for 'celá obrazovka'");
    // Writing text over it makes it text again.
    reg.writeBool("hlavní", "celá obrazovka", true);
    EXPECT_TRUE(reg.readBool("hlavní", "celá obrazovka", false));
}

// Compares the saved file byte for byte, so a change to spacing, line ends, escaping or order in
// the writer fails here. Keys and values appear in the order they were created: "celá obrazovka"
// stays ahead of "barva písma", which sorting would reverse.
TEST_F(RegistryTest, TheFileIsARegistryExport) {
    RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(reg.openKey("\\Software\\Tikoš", true));
    reg.writeBool("hlavní", "celá obrazovka", true);
    reg.writeInteger("hlavní", "barva písma", 255);
    // Covers escaping in both the name and the data: each backslash and each quote gets a
    // backslash in front. The name's ending C:\" is therefore written as C:\\\" before the closing
    // quote.
    reg.writeString("hlavní", R"(cesta "C:\")", "C:\\Program Files\\\"Tikoš\"");
    // A DWORD is written as eight lower-case hexadecimal digits, padded with zeros: 0xA becomes
    // 0000000a.
    reg.writeDwordValue("čas buzení", "číslo", 0xA);
    // An expandable string has no quoted form, so its UTF-16LE bytes are listed under hex(2):
    // "%A%" gives 25,00,41,00,25,00 and then the terminator 00,00.
    reg.writeExpandString("čas buzení", "rozšiř", "%A%");
    // A line break inside quotes would split the entry over two lines of the file. Such text is
    // written as bytes under hex(1) instead, where CR and LF show as 0d,00,0a,00, and it remains a
    // plain text value when read back.
    reg.writeString("čas buzení", "řádky", "a\r\nb");

    // The parents made on the way to an opened key get lines of their own even though they hold no
    // values. The root has no values either, and gets no line.
    const std::string expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tikoš]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tikoš\\hlavní]\r\n"
        "\"celá obrazovka\"=\"1\"\r\n"
        "\"barva písma\"=\"255\"\r\n"
        "\"cesta \\\"C:\\\\\\\"\"=\"C:\\\\Program Files\\\\\\\"Tikoš\\\"\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tikoš\\čas buzení]\r\n"
        "\"číslo\"=dword:0000000a\r\n"
        "\"rozšiř\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"řádky\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"
        "\r\n";
    EXPECT_EQ(slurp(treeFile()), expected);

    // And reads back to the same tree.
    RegIniFile again(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(again.openKey("\\Software\\Tikoš", false));
    EXPECT_EQ(again.readText("hlavní", "cesta \"C:\\\""), "C:\\Program Files\\\"Tikoš\"");
    EXPECT_EQ(again.readText("čas buzení", "řádky"), "a\r\nb");
    EXPECT_EQ(again.readText("čas buzení", "rozšiř"), "%A%");

    // A text's data are UTF-16LE with one terminating NUL: (length + 1) * 2 bytes.
    KeyTree tree(treeFile(), "HKEY_CURRENT_USER");
    // KeyTree is used directly here because RegIniFile hands out converted text, not the stored
    // bytes. The tree is filled by load(), not by the constructor.
    tree.load();
    const RegKey* main =
        tree.root().findSubkey("Software")->findSubkey("Tikoš")->findSubkey("hlavní");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->findValue("barva písma")->type, RegSz);
    // "255" takes (3 + 1) * 2 = 8 bytes. The length is passed explicitly because a plain C string
    // would end at the first NUL, and each \000 is spelled with three digits so that the following
    // 5 is not read as part of the escape.
    EXPECT_EQ(main->findValue("barva písma")->data, std::string("2\0005\0005\0\0\0", 8));
    EXPECT_EQ(tree.toText(), expected);
}

TEST_F(RegistryTest, KeyTreeTextRoundTrips) {
    // Nothing is loaded or saved in this test: the text goes straight from toText() to fromText(),
    // so a failure points at the format code and not at file handling.
    KeyTree tree(folder() / "m.reg", "HKEY_LOCAL_MACHINE");
    // subkey() creates what is missing, whereas findSubkey() only looks and may return null. That
    // is why the lookups further down are checked at each level.
    RegKey& key = tree.root().subkey("SOFTWARE").subkey("Uninstall").subkey("{id}_is1");
    key.setValue("DisplayVersion", RegSz, regTextData("1511250"));
    // An empty value name means the key's default value, which the text form writes as @.
    key.setValue("", RegSz, regTextData("výchozí"));
    key.setValue("Velká data", RegBinary, std::string(100, '\x5A'));
    // regTextData ends each text with its own two-byte NUL, so joining two of them gives the bytes
    // 61 00 00 00 62 00 00 00.
    key.setValue("Více", RegMultiSz, regTextData("a") + regTextData("b"));
    // The last escape is octal, so \10 is the byte 8 and the data are the bytes 1 to 8.
    key.setValue("Qword", RegQword, std::string("\1\2\3\4\5\6\7\10", 8));
    // The largest DWORD guards against signed conversion. Giving the root a value also makes it
    // appear as a key line of its own, which a root without values does not.
    tree.root().setValue("v kořeni", RegDword, regDwordData(0xFFFFFFFF));

    const std::string text = tree.toText();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE]\r\n\"v kořeni\"=dword:ffffffff\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("@=\"výchozí\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\"Velká data\"=hex:5a,5a,"), std::string::npos);
    EXPECT_NE(text.find(",\\\r\n  5a,"), std::string::npos) << "long byte lists are wrapped";

    KeyTree copy(folder() / "m.reg", "HKEY_LOCAL_MACHINE");
    copy.fromText(text);
    // Comparing whole texts also covers the multi-string and the Qword, which are not looked up
    // one by one below.
    EXPECT_EQ(copy.toText(), text);
    const RegKey* entry = copy.root().findSubkey("software");
    ASSERT_NE(entry, nullptr);
    entry = entry->findSubkey("UNINSTALL");
    ASSERT_NE(entry, nullptr);
    entry = entry->findSubkey("{ID}_IS1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->findValue("Velká data")->data, std::string(100, '\x5A'));
    EXPECT_EQ(entry->findValue("displayversion")->text(), "1511250");
}

TEST_F(RegistryTest, EraseSectionRemovesTheWholeSubtree) {
    copyFixture("tikos_user.reg");
    RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
    // The fixture names "Software" only as part of longer paths. Opening it with the create flag
    // finds it already there and must leave the file alone, which the byte comparison below
    // confirms.
    ASSERT_TRUE(reg.openKey("Software", true));

    reg.eraseSection("chybí");
    EXPECT_EQ(slurp(treeFile()), slurp(fixture("tikos_user.reg")))
        << "a missing key changes nothing";

    // The section is counted from the open key and matched without regard to case, so this removes
    // \Software\Tikoš with everything below it and leaves its sibling "Jiný".
    reg.eraseSection("TIKOŠ");
    reg.closeKey();
    EXPECT_FALSE(reg.keyExists("\\Software\\Tikoš"));
    EXPECT_FALSE(reg.keyExists("\\Software\\Tikoš\\hlavní"));
    EXPECT_FALSE(reg.openKey("\\Software\\Tikoš\\čas buzení", false));
    // "Software" had no line of its own in the file, only its subkeys: so it stays.
    EXPECT_EQ(slurp(treeFile()), "Windows Registry Editor Version 5.00\r\n"
                                 "\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Jiný]\r\n"
                                 "\"zůstane\"=\"ano\"\r\n"
                                 "\r\n");

    // Erasing again, or in a tree with no file, reports nothing.
    ASSERT_TRUE(reg.openKey("Software", false));
    reg.eraseSection("Tikoš");
    // Erasing from a tree whose file does not exist must not create the file as a side effect.
    RegIniFile empty(folder() / "žádný.reg", "HKEY_CURRENT_USER");
    empty.eraseSection("Software");
    EXPECT_FALSE(fs::exists(folder() / "žádný.reg"));
}

TEST_F(RegistryTest, AHandEditedFileWithJunkLoadsWhatItCan) {
    copyFixture("junk.reg");
    RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(reg.openKey("\\Software\\Tikoš", false));

    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };

    // A bad line costs only itself: good values in the same key still load. A value that follows a
    // broken key line must not slip into the key before it, so "poslední verze" is looked for
    // under both names.
    const auto cases = std::to_array<Case>({
        {"hlavní", "celá obrazovka", "1"},
        {"", "cizí úl", std::nullopt},            // a key of another hive
        {"hlavní", "nedokončený", std::nullopt},  // no closing quote
        {"hlavní", "špatné číslo", std::nullopt}, // not hexadecimal
        {"hlavní", "dlouhé číslo", std::nullopt}, // more than eight digits
        {"hlavní", "špatné bajty", std::nullopt},
        {"hlavní", "neznámý zápis", std::nullopt},
        {"hlavní", "", "výchozí"}, // "@" names the key's default value
        {"neuzavřený", "poslední verze", std::nullopt},
        {"hlavní", "poslední verze", std::nullopt}, // its key line was broken
        {"čas buzení", "hodiny", "6"},
        {"čas buzení", "minuty", "3"}, // a REG_SZ written as bytes
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        EXPECT_EQ(reg.readText(c.section, c.key), c.expected);
    }
    EXPECT_FALSE(reg.keyExists("\\Software\\Smazat"));
    // Here the error is the wanted result. It shows that the two lines were joined and the value
    // kept with a type that is not text; a dropped value would have read as nullopt.
    EXPECT_EQ(errorOf([&] { (void)reg.readText("čas buzení", "dlouhá"); }),
              "Invalid data type for 'dlouhá'")
        << "a byte list over two lines";

    // The next save writes a clean file that loads to the same values.
    reg.writeInteger("hlavní", "barva písma", 255);
    RegIniFile again(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(again.openKey("\\Software\\Tikoš", false));
    EXPECT_EQ(again.readInteger("hlavní", "barva písma", 0), 255);
    EXPECT_EQ(again.readText("čas buzení", "hodiny"), "6");
    EXPECT_EQ(slurp(treeFile()).find("useknut"), std::string::npos);
}

TEST_F(RegistryTest, EveryAccessorSeesTheOthersChanges) {
    RegIniFile first(treeFile(), "HKEY_CURRENT_USER");
    RegIniFile second(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(first.openKey("\\Software\\Tikoš", true));
    // Opens without the create flag, so it succeeds only because the first accessor has already
    // saved the key.
    ASSERT_TRUE(second.openKey("\\Software\\Tikoš", false));

    first.writeString("hlavní", "poslední verze", "1511250");
    EXPECT_EQ(second.readText("hlavní", "poslední verze"), "1511250");
    // The second accessor must take in the first one's change before it saves. Writing from an
    // older copy of the tree would drop "poslední verze", which the next line checks.
    second.writeString("hlavní", "celá obrazovka", "0");
    EXPECT_EQ(first.readText("hlavní", "poslední verze"), "1511250");
    EXPECT_EQ(first.readText("hlavní", "celá obrazovka"), "0");

    // The key open in one accessor is deleted by the other: reads find nothing, writes fail.
    RegIniFile eraser(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(eraser.openKey("\\Software", false));
    eraser.eraseSection("Tikoš");
    EXPECT_EQ(first.readText("hlavní", "poslední verze"), std::nullopt);
    // The open key is gone, and writing does not bring it back. The message depends on the kind of
    // write: a section fails at creating its key, while a value of the open key itself fails at
    // setting its data.
    EXPECT_EQ(errorOf([&] { first.writeString("hlavní", "x", "1"); }),
              "Failed to create key hlavní");
    EXPECT_EQ(errorOf([&] { first.writeStringValue("x", "1"); }), "Failed to set data for 'x'");
}

TEST_F(RegistryTest, ATreeThatCannotBeWrittenCannotBeOpened) {
    // A regular file where the tree's folder should be: no one, root included, can write there.
    spit(folder() / "soubor", "");
    RegIniFile reg(folder() / "soubor" / "registry.reg", "HKEY_CURRENT_USER");
    EXPECT_FALSE(reg.openKey("\\Software\\Tikoš", true));
    EXPECT_FALSE(reg.openKey("", false)) << "even the root opens for writing";
    EXPECT_FALSE(reg.hasOpenKey());
    // Reading without a usable tree gives nothing, so callers fall back to their defaults; only
    // writing reports the failure.
    EXPECT_EQ(reg.readText("hlavní", "celá obrazovka"), std::nullopt);
    EXPECT_EQ(errorOf([&] { reg.writeBool("hlavní", "celá obrazovka", true); }),
              "Failed to create key hlavní");
    reg.eraseSection("hlavní"); // silent
}

TEST_F(RegistryTest, AFailedSaveThrowsAndKeepsTheOldFile) {
    copyFixture("tikos_user.reg");
    const std::string old = slurp(treeFile());
    RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
    ASSERT_TRUE(reg.openKey("\\Software\\Tikoš", false));

    // A file size limit stands in for a full disk; it holds for root too.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is too small for any save of this tree: the header and blank line take 40, and the
    // line for Software\Tikoš alone would bring the total to 75.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Results are only collected while the limit holds and are checked after it is lifted, since
    // it applies to every file this process writes, including a redirected test log.
    const std::string setData = errorOf([&] { reg.writeInteger("hlavní", "barva písma", 255); });
    // "nový" does not exist yet, so the failure comes at creating the key and not at setting the
    // value, hence the different message.
    const std::string createKey = errorOf([&] { reg.writeInteger("nový", "hodiny", 7); });
    const std::string ownValue = errorOf([&] { reg.writeStringValue("DisplayVersion", "1"); });
    // Erasing has no way to report failure: it must not throw, and the file comparison below shows
    // that "hlavní" is still on disk.
    reg.eraseSection("hlavní");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(setData, "Failed to set data for 'barva písma'");
    EXPECT_EQ(createKey, "Failed to create key nový");
    EXPECT_EQ(ownValue, "Failed to set data for 'DisplayVersion'");
    EXPECT_EQ(slurp(treeFile()), old);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(treeFile().parent_path()), fs::directory_iterator()),
        1)
        << "no temporary file is left behind";
}

TEST_F(RegistryTest, OwnValuesOfTheOpenKey) {
    // The uninstall entry: a value of the open key itself, in a machine-wide tree.
    const fs::path machine = folder() / "machine.reg";
    {
        // The scope ends the installer's accessor before the next one opens the file, so the key
        // is found through the file alone.
        RegIniFile installer(machine, "HKEY_LOCAL_MACHINE");
        ASSERT_TRUE(installer.openKey(
            "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{ID}_is1", true));
    }
    RegIniFile reg(machine, "HKEY_LOCAL_MACHINE");
    EXPECT_FALSE(
        reg.openKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{JINÝ}_is1", false));
    ASSERT_TRUE(
        reg.openKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{id}_is1", false));
    EXPECT_EQ(reg.readStringValue("DisplayVersion"), std::nullopt);
    reg.writeStringValue("DisplayVersion", "1511250");
    EXPECT_EQ(reg.readStringValue("displayversion"), "1511250");
    // The key was opened as {id} but keeps the {ID} it was created with.
    EXPECT_NE(slurp(machine).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
                                  "CurrentVersion\\Uninstall\\{ID}_is1]\r\n"
                                  "\"DisplayVersion\"=\"1511250\"\r\n"),
              std::string::npos);
}

// Files that another user (or a broken disk) may put in the tree's place. Each must load quickly
// into bounded memory, or be refused, and never take the program down.
TEST_F(RegistryTest, HostileFilesLoadInBoundedTimeOrAreRefused) {
    fs::create_directories(treeFile().parent_path());
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";

    {
        SCOPED_TRACE("one key 30 000 levels deep: deeper than a key may lie, skipped");
        std::string line = "[HKEY_CURRENT_USER";
        for (int i = 0; i < 30000; ++i) {
            line += "\\a";
        }
        ASSERT_TRUE(spit(treeFile(), header + line + "]\r\n\"x\"=\"1\"\r\n"));
        KeyTree tree(treeFile(), "HKEY_CURRENT_USER");
        tree.load();
        // The over-deep key must leave no partial chain behind, not even its first levels.
        EXPECT_TRUE(tree.root().subkeys().empty());
        EXPECT_TRUE(tree.save());
    }
    {
        SCOPED_TRACE("a key 500 levels deep is kept, and saved back no larger than it came");
        std::string path = "HKEY_CURRENT_USER";
        for (int i = 0; i < 500; ++i) {
            path += "\\k" + std::to_string(i);
        }
        // Only the deepest key has a line. Its 499 parents are implied by the path, and writing a
        // line for each would make the file grow with the square of the depth.
        const std::string text = header + "[" + path + "]\r\n\"x\"=\"1\"\r\n\r\n";
        ASSERT_TRUE(spit(treeFile(), text));
        KeyTree tree(treeFile(), "HKEY_CURRENT_USER");
        tree.load();
        EXPECT_EQ(tree.toText(), text);
        RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
        // Cuts off the root's name but keeps the backslash after it, so the path counts from the
        // root.
        std::string relative = path.substr(std::string("HKEY_CURRENT_USER").size());
        ASSERT_TRUE(reg.openKey(relative, false));
        EXPECT_EQ(reg.readStringValue("x"), "1");
        reg.writeStringValue("y", "2");
        // The new value adds 9 bytes, "y"="2" and a line end. The margin of 100 allows for that
        // but not for lines naming the parents.
        EXPECT_LT(slurp(treeFile()).size(), text.size() + 100);
    }
    {
        SCOPED_TRACE("500 levels of 8000-character names: 4 MB in, 4 MB out, no more in memory");
        std::string line = "[HKEY_CURRENT_USER";
        // 500 names of 8000 characters, each with a backslash, make 4 000 500 bytes, just under
        // the 4 MiB (4 194 304 bytes) at which a file is refused.
        for (int i = 0; i < 500; ++i) {
            line += "\\" + std::string(8000, static_cast<char>('a' + i % 26));
        }
        const std::string text = header + line + "]\r\n\"x\"=\"1\"\r\n\r\n";
        ASSERT_TRUE(spit(treeFile(), text));
        KeyTree tree(treeFile(), "HKEY_CURRENT_USER");
        tree.load();
        ASSERT_TRUE(tree.save());
        EXPECT_EQ(slurp(treeFile()), text);
        // On Linux ru_maxrss is in KiB, so the bound is 1 GiB. It is the peak of the whole process
        // so far, including whatever ran in it earlier.
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // A path copied per level would take the depth times the path: about 2 GB here.
        EXPECT_LT(usage.ru_maxrss, 1024L * 1024L) << "KiB at the most resident";
    }
    {
        SCOPED_TRACE("40 000 sibling keys load and save in linear time");
        std::string text = header;
        // Each entry takes at most 52 bytes, about 2 MB in all, so the size limit does not come
        // into play.
        for (int i = 0; i < 40000; ++i) {
            text += "[HKEY_CURRENT_USER\\Software\\k" + std::to_string(i) + "]\r\n\"v\"=\"" +
                    std::to_string(i) + "\"\r\n\r\n";
        }
        ASSERT_TRUE(spit(treeFile(), text));
        const auto start = std::chrono::steady_clock::now();
        RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
        // Opens the last key in the file, the worst case for a search that goes through the
        // siblings in order.
        ASSERT_TRUE(reg.openKey("\\Software\\k39999", false));
        EXPECT_EQ(reg.readStringValue("v"), "39999");
        reg.writeStringValue("v", "x");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        // A figure for the note, not a pass mark (the test's own time limit catches a
        // quadratic load).
        std::cout << "40 000 sibling keys: open, read and write took " << took.count() << " ms\n";
        KeyTree tree(treeFile(), "HKEY_CURRENT_USER");
        tree.load();
        EXPECT_EQ(tree.root().findSubkey("Software")->subkeys().size(), 40000U);
    }
    {
        SCOPED_TRACE("a sparse file of 1 GiB is refused without reading it");
        fs::remove(treeFile());
        {
            std::ofstream big(treeFile(), std::ios::binary);
            big << header;
        }
        // Extending the file this way leaves a hole that takes up no disk space but still counts
        // in the reported size.
        fs::resize_file(treeFile(), std::uintmax_t{1} << 30);
        RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
        const std::string expected =
            "Soubor \"" + treeFile().string() + "\" je větší než 4 MiB, nelze ho načíst";
        // Unlike a tree that cannot be written, an oversized file throws from openKey and from
        // reading alike, so the user is told why. Treating it as empty would let the next save
        // replace it.
        EXPECT_EQ(errorOf([&] { reg.openKey("\\Software\\Tikoš", true); }), expected);
        EXPECT_EQ(errorOf([&] { (void)reg.readText("hlavní", "x"); }), expected);
        EXPECT_EQ(fs::file_size(treeFile()), std::uintmax_t{1} << 30) << "left as it was";
    }
    {
        SCOPED_TRACE("a FIFO in the file's place is refused at once, not waited on");
        fs::remove(treeFile());
        // Opening a FIFO for reading normally blocks until a writer appears, and here none ever
        // does, so a plain open would hang the test.
        ASSERT_EQ(::mkfifo(treeFile().c_str(), 0666), 0);
        RegIniFile reg(treeFile(), "HKEY_CURRENT_USER");
        EXPECT_FALSE(reg.openKey("\\Software\\Tikoš", true));
        EXPECT_EQ(reg.readText("hlavní", "x"), std::nullopt);
        EXPECT_EQ(errorOf([&] { reg.writeString("hlavní", "x", "1"); }),
                  "Failed to create key hlavní");
        // The refused write must not have replaced the FIFO with a regular file.
        EXPECT_TRUE(fs::is_fifo(treeFile()));
        fs::remove(treeFile());
    }
}

// A shared folder (the old machine-wide one was writable by everyone): a link put in the file's
// place must not steer a write onto another file, nor a read of one into the tree.
TEST_F(RegistryTest, ALinkInAFolderOthersMayWriteIsNeverFollowed) {
    const fs::path shared = folder() / "shared";
    fs::create_directories(shared);
    // Sets the mode explicitly, since the umask would otherwise take away the write permission for
    // others that this case depends on.
    fs::permissions(shared, fs::perms::all);
    const fs::path victim = folder() / ".bashrc";
    ASSERT_TRUE(spit(victim, "# mine\n"));
    const fs::path machine = shared / "machine.reg";
    fs::create_symlink(victim, machine);

    KeyTree tree(machine, "HKEY_LOCAL_MACHINE");
    tree.load();
    EXPECT_TRUE(tree.root().subkeys().empty());
    EXPECT_FALSE(tree.writable());
    RegIniFile reg(machine, "HKEY_LOCAL_MACHINE");
    EXPECT_FALSE(reg.openKey("SOFTWARE", true));
    // The tree in memory can still be changed although its file is not writable. Calling
    // replaceFileAtomically directly then tests the write path by itself, without the check that
    // made openKey refuse.
    tree.root().subkey("SOFTWARE").setValue("x", RegSz, regTextData("attacker"));
    EXPECT_TRUE(replaceFileAtomically(machine, tree.toText()));
    EXPECT_EQ(slurp(victim), "# mine\n");
    EXPECT_FALSE(fs::is_symlink(machine)) << "the link itself was replaced";
    EXPECT_EQ(fs::status(machine).permissions() & fs::perms::others_write, fs::perms::none);

    // In a folder of the user's own, a link is the user's choice and is followed.
    const fs::path own = folder() / "own";
    fs::create_directories(own);
    // Mode 0700 is what sets this folder apart from the shared one: nobody else can have placed
    // the link.
    fs::permissions(own, fs::perms::owner_all);
    fs::create_symlink(victim, own / "registry.reg");
    EXPECT_TRUE(replaceFileAtomically(own / "registry.reg", "new\n"));
    EXPECT_TRUE(fs::is_symlink(own / "registry.reg"));
    EXPECT_EQ(slurp(victim), "new\n");
}

// The machine-wide tree as the package installs it: only root may write it. Another user's
// Tikoš does not even read it, and skips the entry in silence.
TEST_F(RegistryTest, ATreeOnlyRootMayWriteIsSkipped) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the file to another user";
    }
    const fs::path shared = folder() / "tikos";
    fs::create_directories(shared);
    const fs::path machine = shared / "machine.reg";
    ASSERT_TRUE(spit(machine, "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"DisplayVersion\"=\"1\"\r\n"));
    // The folder is left open to everyone so that the refusal can come only from the file's own
    // permissions.
    fs::permissions(shared, fs::perms::all);
    // QTemporaryDir creates its folder for the owner alone. Without this the other user could not
    // even reach the file, and the test would pass for the wrong reason.
    fs::permissions(folder(), fs::perms::all);
    fs::permissions(machine, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
    // Giving up root cannot be undone, so it happens in a child. The group is changed first,
    // because after setuid the process may no longer do so.
    const pid_t child = ::fork();
    if (child == 0) {
        // An ordinary user: nobody.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        // The exit status carries the result: 0 for refused, 1 for opened, 3 when the user could
        // not be changed. _exit skips destructors and exit handlers, which in this copy of the
        // process would otherwise act on the parent's temporary folder and test report.
        RegIniFile reg(machine, "HKEY_LOCAL_MACHINE");
        ::_exit(reg.openKey("SOFTWARE", false) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed has no exit status to read, so a normal end is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StorePaths, FollowTheUsersDataAndConfigurationFolders) {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (data == nullptr || config == nullptr) {
        GTEST_SKIP() << "run through ctest, which gives each test its own folders";
    }
    EXPECT_EQ(userRegistryFile(), fs::path(data) / "Tikoš" / "registry.reg");
    EXPECT_EQ(roamingAppDataFolder(), fs::path(config));
    // This path does not come from the two variables, so the test asks only that there is one.
    EXPECT_FALSE(machineRegistryFile().empty());
}

} // namespace
} // namespace tikos::platform
