// The INI store: reading and rewriting profile files as the Windows profile functions do.
#include "platform/ini_file.h"
#include "support/files.h"

#include "core/cp1250.h"
#include "core/errors.h"
#include "platform/store_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <iostream>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

using test::slurp;
using test::spit;

// The path leads to the shared fixture itself, under the folder that the build passes in as
// TIKOS_TEST_DATA_DIR. Tests take a copy through copyFixture, because writing here would change
// the data for later runs.
fs::path fixture(std::string_view name) {
    return fs::path(TIKOS_TEST_DATA_DIR) / "ini" / name;
}

// directory_iterator gives entries in no particular order, so the names are sorted before a test
// compares them with a fixed list.
std::vector<std::string> folderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The profile functions' text of the hand-written fixtures; the three fixture files hold it in
// three encodings.
const std::string kFixtureText = "; Nastavení Tikoše, ručně psané\r\n"
                                 "[ HLAVNÍ ]\r\n"
                                 "  Celá Obrazovka   =   0   \r\n"
                                 "barva písma = \"$FF\"\r\n"
                                 "barva písma=123\r\n"
                                 ";barva písma=7\r\n"
                                 "poslední verze='1511250'\r\n"
                                 "mezery=\"  v uvozovkách  \"\r\n"
                                 "nepárové=\"abc'\r\n"
                                 "prázdná=\r\n"
                                 "bez rovnítka\r\n"
                                 "pamatovat čas buzení\t=\t2\r\n"
                                 "\r\n"
                                 "[čas buzení]\r\n"
                                 "hodiny=7\r\n"
                                 "minuty = 30 \r\n"
                                 "\r\n"
                                 "; druhý oddíl téhož jména se nečte\r\n"
                                 "[hlavní]\r\n"
                                 "celá obrazovka=1\r\n"
                                 "jen tady=ano\r\n";

struct Encoded {
    const char* file;
    // Serves twice: to check that the fixture file still holds kFixtureText, and to encode the
    // text expected after a write, so one UTF-8 expectation covers the three encodings.
    std::function<std::string(std::string_view)> bytesOf; // the file's bytes for a text
};

// GoogleTest prints a test parameter through this operator, so a failing case is reported by its
// file name rather than as a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const Encoded& e) {
    return out << e.file;
}

// GoogleTest builds a new fixture object for each test, so each one, and each encoding of it,
// works in its own temporary folder, which goes away with the object.
class IniFileTest : public ::testing::Test {
protected:
    [[nodiscard]] fs::path folder() const { return toPath(dir_.path()); }
    // The copy keeps the fixture's file name. copy_file throws when the target exists, so a test
    // can copy a given fixture only once.
    fs::path copyFixture(std::string_view name) {
        const fs::path copy = folder() / name;
        fs::copy_file(fixture(name), copy);
        return copy;
    }

private:
    QTemporaryDir dir_;
};

class IniEncodingTest : public IniFileTest, public ::testing::WithParamInterface<Encoded> {};

TEST_P(IniEncodingTest, ReadsLikeTheProfileFunctions) {
    const fs::path file = copyFixture(GetParam().file);
    // Fatal on purpose: with a fixture that differs from kFixtureText, the checks below would fail
    // as if the reader were at fault.
    ASSERT_EQ(slurp(file), GetParam().bytesOf(kFixtureText)) << "fixture out of date";
    IniFile ini(file);

    struct Case {
        const char* section;
        const char* key;
        // nullopt means that the key was not found, while an empty string means a key with nothing
        // after its "=", as with "prázdná".
        std::optional<std::string> expected;
    };

    const auto cases = std::to_array<Case>({
        // Names match without regard to case, Czech letters too, and blanks do not count.
        {"hlavní", "celá obrazovka", "0"},
        {"HLAVNÍ", "CELÁ OBRAZOVKA", "0"},
        {" hlavní\t", " celá obrazovka ", "0"},
        {"Čas Buzení", "MINUTY", "30"},
        // The first of duplicate keys wins; one pair of matching quotes is dropped.
        {"hlavní", "barva písma", "$FF"},
        {"hlavní", "poslední verze", "1511250"},
        {"hlavní", "mezery", "  v uvozovkách  "},
        {"hlavní", "nepárové", "\"abc'"},
        {"hlavní", "prázdná", ""},
        {"hlavní", "pamatovat čas buzení", "2"},
        // Comments and lines without "=" are no keys.
        {"hlavní", ";barva písma", std::nullopt},
        {"hlavní", "bez rovnítka", std::nullopt},
        // The second section of the same name is never read; keys stay in their section.
        {"hlavní", "jen tady", std::nullopt},
        {"hlavní", "hodiny", std::nullopt},
        {"chybí", "hodiny", std::nullopt},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.key);
        EXPECT_EQ(ini.readText(c.section, c.key), c.expected);
    }

    // The default passed in is the opposite of the expected answer, so falling back to it would
    // fail the test. "0" reads as false, and "2" in the next line as true: a value need not be 1
    // to count.
    EXPECT_FALSE(ini.readBool("hlavní", "celá obrazovka", true));
    EXPECT_TRUE(ini.readBool("hlavní", "pamatovat čas buzení", false));
    // "$" marks a hexadecimal number, so the first of the duplicates, "$FF", gives 255; the second
    // would give 123. An empty value, as in the next line, is no number and yields the default 9.
    EXPECT_EQ(ini.readInteger("hlavní", "barva písma", 0), 255);
    EXPECT_EQ(ini.readInteger("hlavní", "prázdná", 9), 9);
    EXPECT_EQ(ini.readInteger("čas buzení", "hodiny", 0), 7);
}

TEST_P(IniEncodingTest, WritesChangeOnlyTheirLinesAndKeepTheEncoding) {
    const fs::path file = copyFixture(GetParam().file);
    IniFile ini(file);

    ini.writeString("hlavní", "barva písma", "0");
    ini.writeInteger("čas buzení", "hodiny", 8);
    // The section is found although the file spells it "[ HLAVNÍ ]", with blanks inside the
    // brackets. The key must land there and not in a new section at the end.
    ini.writeString("HLAVNÍ", "nový klíč", "ano");
    ini.writeBool("nový oddíl", "klíč", true);

    std::string expected = kFixtureText;
    // Changes the first occurrence only. The ASSERT inside leaves just the lambda, so after a miss
    // the test runs on with the text unchanged and the file comparison below fails too.
    auto replace = [&](std::string_view from, std::string_view to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The first duplicate is the one replaced; the key keeps its spelling from the file.
    replace("barva písma = \"$FF\"\r\n", "barva písma=0\r\n");
    replace("hodiny=7\r\n", "hodiny=8\r\n");
    // A new key follows the section's last key, before the blank line that ends it.
    replace("pamatovat čas buzení\t=\t2\r\n", "pamatovat čas buzení\t=\t2\r\nnový klíč=ano\r\n");
    // The new section goes straight after the last line with no blank line between, and true is
    // stored as 1.
    expected += "[nový oddíl]\r\nklíč=1\r\n";
    // The whole file is compared, byte-order mark included, so a lost comment, a changed blank or
    // a switched encoding would show up.
    EXPECT_EQ(slurp(file), GetParam().bytesOf(expected));

    // The same object that wrote the values must also see them when reading.
    EXPECT_EQ(ini.readText("hlavní", "barva písma"), "0");
    EXPECT_EQ(ini.readText("hlavní", "nový klíč"), "ano");
    EXPECT_EQ(ini.readInteger("čas buzení", "hodiny", 0), 8);
    EXPECT_TRUE(ini.readBool("nový oddíl", "klíč", false));
}

TEST_P(IniEncodingTest, EraseSectionRemovesEveryCopyAndKeepsTheRest) {
    const fs::path file = copyFixture(GetParam().file);
    IniFile ini(file);

    // Erasing a section that is not there must leave every byte as it was.
    ini.eraseSection("chybí");
    EXPECT_EQ(slurp(file), GetParam().bytesOf(kFixtureText));

    ini.eraseSection("Hlavní");
    // A section runs from its header to the next header or the end of the file. So the blank line
    // after the first copy's keys goes with it, while the comment above the second "[hlavní]"
    // stays, since it still belongs to "[čas buzení]".
    EXPECT_EQ(slurp(file), GetParam().bytesOf("; Nastavení Tikoše, ručně psané\r\n"
                                              "[čas buzení]\r\n"
                                              "hodiny=7\r\n"
                                              "minuty = 30 \r\n"
                                              "\r\n"
                                              "; druhý oddíl téhož jména se nečte\r\n"));
    // Had only the first copy been erased, the second would now be the first of its name, and its
    // "jen tady" would turn up.
    EXPECT_EQ(ini.readText("hlavní", "jen tady"), std::nullopt);
    EXPECT_EQ(ini.readText("čas buzení", "minuty"), "30");
}

std::string asCp1250(std::string_view text) {
    return utf8ToCp1250(text);
}
std::string asUtf8WithBom(std::string_view text) {
    return "\xEF\xBB\xBF" + std::string(text);
}
// The mark FF FE announces the low byte first, and passing false makes utf8ToUtf16 write its units
// in that order. It adds no mark of its own, so the mark is put in front here.
std::string asUtf16LeWithBom(std::string_view text) {
    return "\xFF\xFE" + utf8ToUtf16(text, false);
}

// Runs each TEST_P above once per encoding, against the fixture file that holds the text in that
// encoding.
INSTANTIATE_TEST_SUITE_P(Encodings, IniEncodingTest,
                         ::testing::Values(Encoded{"czech_cp1250.ini", asCp1250},
                                           Encoded{"czech_utf8_bom.ini", asUtf8WithBom},
                                           Encoded{"czech_utf16le.ini", asUtf16LeWithBom}));

TEST_F(IniFileTest, ANewFileIsWindows1250WithCrLf) {
    const fs::path file = folder() / "Tikoš.ini";
    IniFile ini(file);
    EXPECT_EQ(ini.readText("hlavní", "celá obrazovka"), std::nullopt);
    ini.eraseSection("čas buzení");
    EXPECT_FALSE(fs::exists(file)) << "reading and erasing create no file";
    EXPECT_FALSE(IniFile::exists(file));

    ini.writeBool("hlavní", "celá obrazovka", true);
    ini.writeInteger("hlavní", "barva písma", 255);
    ini.writeString("hlavní", "poslední verze", "1511250");
    ini.writeInteger("čas buzení", "hodiny", 7);
    // This key comes after "[čas buzení]" has been written, yet it must join the first section. Ž
    // and € exist in Windows-1250 as 8E and 80; à does not and becomes "?".
    ini.writeString("hlavní", "znaky", "Ž€à");

    // The literal is split after \xE8 because a hex escape takes in every hex digit that follows,
    // and the "a" of "as" is one.
    EXPECT_EQ(slurp(file), "[hlavn\xED]\r\n"
                           "cel\xE1 obrazovka=1\r\n"
                           "barva p\xEDsma=255\r\n"
                           "posledn\xED verze=1511250\r\n"
                           "znaky=\x8E\x80?\r\n"
                           "[\xE8"
                           "as buzen\xED]\r\n"
                           "hodiny=7\r\n");
    EXPECT_TRUE(IniFile::exists(file));
    // A folder does not count as an existing INI file.
    EXPECT_FALSE(IniFile::exists(folder()));
}

TEST_F(IniFileTest, NewLinesFollowTheFilesOwnLineBreaks) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Added lines take the break the file already uses, and CRLF where it has none. An unbroken
    // last line is first given a break, or the new key would run into it. A key above the first
    // header belongs to no section, so "x" is added under "[a]" and not replaced. Cutting a value
    // at its line break keeps it from bringing in a section of its own.
    const auto cases = std::to_array<Case>({
        {"LF only", "[a]\nx=1\n", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        {"LF, new section", "[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n[b]\ny=2\n"},
        {"last line unbroken", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        {"no break at all", "[a]", "a", "y", "2", "[a]\r\ny=2\r\n"},
        {"keys before any section", "x=1\r\n", "a", "x", "2", "x=1\r\n[a]\r\nx=2\r\n"},
        {"a replaced line keeps its break", "[a]\nx=1\r\ny=1\n", "a", "x", "2",
         "[a]\nx=2\r\ny=1\n"},
        {"a value ends at a line break", "", "a", "x", "2\r\n[b]\r\nz=3", "[a]\r\nx=2\r\n"},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder() / "t.ini";
        // Each case overwrites the same file and then opens it with a new IniFile, so nothing
        // carries over from the case before.
        spit(file, c.before);
        IniFile(file).writeString(c.section, c.key, c.value);
        EXPECT_EQ(slurp(file), c.after);
    }
}

TEST_F(IniFileTest, DamagedFilesAreReadAndRewrittenWithoutLoss) {
    {
        SCOPED_TRACE("binary rubbish, cut off in the middle of a line");
        const fs::path file = copyFixture("truncated_binary.ini");
        const std::string before = slurp(file);
        IniFile ini(file);
        EXPECT_EQ(ini.readText("hlavní", "celá obrazovka"), "0");
        EXPECT_EQ(ini.readText("čas buzení", "hodiny"), "5");
        EXPECT_EQ(ini.readText("čas buzení", "minu"), std::nullopt);

        ini.writeInteger("čas buzení", "minuty", 9);
        std::string expected = before;
        // The new key is expected right after the "hodiny" line rather than at the end of the
        // file, and all bytes around it, readable or not, must come through unchanged.
        const std::string last = "hodiny=5\r\n";
        expected.insert(expected.find(last) + last.size(), "minuty=9\r\n");
        EXPECT_EQ(slurp(file), expected);
    }
    {
        SCOPED_TRACE("UTF-16 cut off after an odd number of bytes");
        const fs::path file = copyFixture("truncated_utf16le.ini");
        const std::string before = slurp(file);
        IniFile ini(file);
        EXPECT_EQ(ini.readInteger("hlavní", "barva písma", 0), 42);

        ini.writeInteger("hlavní", "barva písma", 43);
        std::string expected = before;
        // The search runs over the raw bytes, so the line is encoded the way the file is. Old and
        // new text are equally long, only the last digit differs, and the odd byte at the end of
        // the file must survive.
        const std::string old = utf8ToUtf16("barva písma=42", false);
        expected.replace(expected.find(old), old.size(), utf8ToUtf16("barva písma=43", false));
        EXPECT_EQ(slurp(file), expected);

        // Lines added after the half unit stay aligned: the half is made whole.
        ini.writeString("nový", "klíč", "ano");
        // Had the new lines begun at an odd offset, each unit would pair the wrong two bytes and
        // neither section nor key would be found.
        EXPECT_EQ(ini.readText("nový", "klíč"), "ano");
        EXPECT_EQ(ini.readInteger("hlavní", "barva písma", 0), 43);
    }
}

TEST_F(IniFileTest, RandomBytesNeverBreakReadingOrWriting) {
    // A fixed seed gives the same blobs on every run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(1250);
    const std::string alphabet = "[]=;\r\n \t\"'abc\xE8\xED\xFF\xFE\xEF\xBB\xBF";
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string blob;
        const int length = static_cast<int>(random() % 600);
        for (int i = 0; i < length; ++i) {
            // About half the bytes come from characters that mean something to an INI reader, so
            // brackets, quotes and breaks meet in odd ways far more often than under even chance.
            blob += random() % 2 == 0 ? alphabet[random() % alphabet.size()]
                                      : static_cast<char>(random() % 256);
        }
        // Some start with a byte-order mark, so the wide and UTF-8 readers get rubbish too.
        static const auto marks =
            std::to_array<const char*>({"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"});
        // The round number picks the mark, so each of the four beginnings gets ten of the 40
        // rounds.
        blob.insert(0, marks[round % 4]);

        const fs::path file = folder() / "rubbish.ini";
        spit(file, blob);
        // The read that follows drops its result, since rubbish has no expected value; it only has
        // to return without throwing. The write and the erase must then work in full.
        IniFile ini(file);
        (void)ini.readText("hlavní", "celá obrazovka");
        ini.writeString("klíč Tikoše", "hodnota", "42");
        EXPECT_EQ(ini.readText("klíč Tikoše", "hodnota"), "42");
        ini.eraseSection("klíč Tikoše");
        EXPECT_EQ(ini.readText("klíč Tikoše", "hodnota"), std::nullopt);
    }
}

// Failures that happen to root as well: tests may run with every right.
TEST_F(IniFileTest, AFailedWriteThrowsAndLeavesTheOldFile) {
    // Neither the file nor its folder exists; the check after the loop makes sure the failed write
    // did not create the folder.
    const fs::path missingFolder = folder() / "chybí" / "Tikoš.ini";
    const fs::path folderInTheWay = folder() / "složka.ini";
    fs::create_directory(folderInTheWay);
    const fs::path tooBig = copyFixture("czech_cp1250.ini");
    const std::string old = slurp(tooBig);

    struct Case {
        const char* name;
        fs::path file;
        bool erase;
        bool limitFileSize; // stands in for a full disk
    };

    const auto cases = std::to_array<Case>({
        {"folder missing", missingFolder, false, false},
        {"a folder at the path", folderInTheWay, false, false},
        {"disk full, write", tooBig, false, true},
        {"disk full, erase", tooBig, true, true},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini(c.file);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Writing past the size limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write call fails with an error instead, which is what the store has
        // to handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.limitFileSize) {
            rlimit small = saved;
            // Only the soft limit drops, so it can be raised again without special rights. 64
            // bytes is less than the fixture holds even after "[čas buzení]" is erased, so both
            // disk-full cases run into it.
            small.rlim_cur = 64;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        // Stays empty when nothing is thrown, so the comparison below also catches a write that
        // wrongly succeeds.
        std::string message;
        try {
            if (c.erase) {
                ini.eraseSection("čas buzení");
            } else {
                ini.writeString("hlavní", "barva písma", "0");
            }
        } catch (const TikosError& e) {
            message = e.what();
        }
        // The limit holds for the whole process, so it is lifted before the check, whose report
        // may itself go to a file.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(message, "Unable to write to " + c.file.string());
    }
    EXPECT_FALSE(fs::exists(missingFolder.parent_path()));
    EXPECT_TRUE(fs::is_directory(folderInTheWay));
    // Both disk-full cases worked on this file, and it must still hold its old bytes, not the
    // first 64 of a new version.
    EXPECT_EQ(slurp(tooBig), old);
    EXPECT_EQ(folderListing(folder()), (std::vector<std::string>{"czech_cp1250.ini", "složka.ini"}))
        << "no temporary file is left behind";
}

TEST_F(IniFileTest, ReplacingKeepsPermissionsAndLinks) {
    const fs::path real = copyFixture("czech_cp1250.ini");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = folder() / "odkaz.ini";
    // The link target is a bare file name, which is resolved from the link's own folder.
    fs::create_symlink(real.filename(), link);

    IniFile(link).writeString("hlavní", "barva písma", "0");

    // Renaming a new file over the link's path would turn the link into a plain file and leave the
    // real one unchanged. The write has to reach the target, which the last check reads by its own
    // path.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(IniFile(real).readText("hlavní", "barva písma"), "0");
}

// Files that no settings file looks like: each is refused at once, with a clear error where it
// is too large, and none blocks or fills the memory.
TEST_F(IniFileTest, AFifoOrAHugeFileIsRefusedAtOnce) {
    // Opening a FIFO for reading normally waits until some process opens it for writing, and none
    // does here, so a plain open would hang the test.
    const fs::path fifo = folder() / "fronta.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    IniFile pipe(fifo);
    EXPECT_EQ(pipe.readText("hlavní", "barva písma"), std::nullopt);
    EXPECT_THROW(pipe.writeString("hlavní", "barva písma", "1"), TikosError);
    // The refused write must not have put a regular file in the FIFO's place.
    EXPECT_TRUE(fs::is_fifo(fifo));

    const fs::path huge = folder() / "velký.ini";
    ASSERT_TRUE(spit(huge, "[hlavní]\r\nbarva písma=1\r\n"));
    // The start of the file is valid INI text and the rest reads as zeros up to 1 GiB, so it is
    // the size alone that gets it refused.
    fs::resize_file(huge, std::uintmax_t{1} << 30); // sparse: nothing of it is on the disk
    // Creating the object must not throw, as this stands outside the try block; the error belongs
    // to each read, write or erase below.
    IniFile big(huge);
    const std::string expected =
        "Soubor \"" + huge.string() + "\" je větší než 512 KiB, nelze ho načíst";
    // All three actions must fail with the same message. Reading throws too, instead of returning
    // nullopt as it does for the FIFO.
    for (const auto& action :
         std::vector<std::function<void()>>{[&] { (void)big.readText("hlavní", "barva písma"); },
                                            [&] { big.writeString("hlavní", "barva písma", "2"); },
                                            [&] { big.eraseSection("hlavní"); }}) {
        try {
            action();
            ADD_FAILURE() << "no error";
        } catch (const TikosError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    EXPECT_EQ(fs::file_size(huge), std::uintmax_t{1} << 30);
}

// Erasing goes through the file once, however many copies of the section it holds.
TEST_F(IniFileTest, EraseSectionIsLinearInTheNumberOfCopies) {
    std::string text;
    for (int i = 0; i < 32000; ++i) {
        // Two spellings alternate, an empty "[č]" and a "[Č]" with one key, so matching without
        // regard to case is tested at scale. In Windows-1250 the text comes to about 240 000
        // bytes, which keeps it below the 512 KiB limit.
        text += i % 2 == 0 ? "[č]\r\n" : "[Č]\r\nh=1\r\n";
    }
    text += "[jiný]\r\nx=1\r\n";
    const fs::path file = folder() / "kopie.ini";
    ASSERT_TRUE(spit(file, utf8ToCp1250(text)));
    // The time covers opening and erasing. It is only printed, not checked, so a slow machine
    // cannot fail the test; a pass for each copy would mean 32 000 passes over a file that starts
    // with 48 002 lines.
    const auto start = std::chrono::steady_clock::now();
    IniFile(file).eraseSection("č");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::cout << "erasing 32 000 copies of a section took " << took.count() << " ms\n";
    EXPECT_EQ(slurp(file), utf8ToCp1250("[jiný]\r\nx=1\r\n"));
}

} // namespace
} // namespace tikos::platform
