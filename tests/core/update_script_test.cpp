#include "core/update_script.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace tikos {
namespace {

TEST(UpdateScriptText, IsTheFourCrLfLinesForThePlainName) {
    EXPECT_EQ(updateScriptText("tikos"), "chcp 1250\r\n"
                                         "sleep 3\r\n"
                                         "move Tikos.tmp \"tikos\" >nul\r\n"
                                         "del \"%~f0\" && EXIT.Text\r\n");
}

TEST(UpdateScriptText, QuotesANameWithBlanksInWindows1250) {
    // "Můj Tikoš": ů is 0xF9 and š is 0x9A in Windows-1250; no UTF-8 and no byte-order mark.
    EXPECT_EQ(updateScriptText("Můj Tikoš"), "chcp 1250\r\n"
                                             "sleep 3\r\n"
                                             "move Tikos.tmp \"M\xF9j Tiko\x9A\" >nul\r\n"
                                             "del \"%~f0\" && EXIT.Text\r\n");
}

TEST(UpdateScriptText, RefusesANameItCannotCarry) {
    EXPECT_THROW((void)updateScriptText("a\"b"), std::invalid_argument);
    EXPECT_THROW((void)updateScriptText(""), std::invalid_argument);
}

TEST(IsSafeScriptFileName, Table) {
    struct Case {
        const char* name;
        bool safe;
    };
    const auto cases = std::to_array<Case>({
        {"tikos", true},
        {"Tikoš.exe", true},
        {"Můj Tikoš", true},
        {"Žluťoučký kůň úpěl ďábelské ódy", true},
        {"Tikoš €1 – nový", true}, // € and the en dash have places in Windows-1250
        {"Tikoš ß ÷", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a\"b", false},
        {"a\nb", false},
        {"a\rb", false},
        {"a\tb", false},
        {"a\x01", false},
        {"a\x7F", false},
        {"a\xC2\x85", false}, // U+0085, a C1 control
        {"100%", false},      // the interpreter would expand %...%
        {"bin/tikos", false},
        {"bin\\tikos", false},
        {"naïve", false}, // ï has no place in Windows-1250
        {"時計", false},
        {"tikos \xF0\x9F\x95\x90", false}, // an emoji
        {"M\xF9j", false},                 // Windows-1250 bytes, not UTF-8
        {"a\xC3", false},                  // cut off in the middle of a character
        {"\xC0\xAF", false},               // overlong "/"
        {"\xED\xA0\x80", false},           // a surrogate
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafeScriptFileName(c.name), c.safe);
    }
}

// Every character of the code page goes into the script as its one byte and comes back from it
// as the same UTF-8 text, which is how the runner reads the name.
TEST(ScriptName, EveryWindows1250CharacterRoundTrips) {
    int characters = 0;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string cp1250(1, static_cast<char>(byte));
        const auto utf8 = scriptNameFromCp1250(cp1250);
        if (!utf8) {
            continue;
        }
        SCOPED_TRACE(byte);
        ++characters;
        const std::string name = "x" + *utf8;
        ASSERT_TRUE(isSafeScriptFileName(name));
        EXPECT_NE(updateScriptText(name).find("\"x" + cp1250 + "\""), std::string::npos);
    }
    EXPECT_EQ(characters, 123); // 0x81, 0x83, 0x88, 0x90 and 0x98 have no character
}

TEST(ScriptName, DecodesTheMoveLineName) {
    EXPECT_EQ(scriptNameFromCp1250("M\xF9j Tiko\x9A"), "Můj Tikoš");
    EXPECT_EQ(scriptNameFromCp1250("a\x81"), std::nullopt);
}

} // namespace
} // namespace tikos
