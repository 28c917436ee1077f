// The text forms in which settings values are stored, and the text encodings of the settings
// files.
#include "core/cp1250.h"
#include "core/settings_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <utility>

namespace tikos {
namespace {

// An empty expected value means the text is refused as a number, not that it reads as 0.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> expected;
};

// Digits after $, x or 0x are a 32-bit pattern, decimal ones a signed number. So $FFFFFFFF is -1,
// and the minus in -$FFFFFFFF then negates that to 1, while decimal 2147483648 is refused for
// being one above the largest value. Blanks and tabs are skipped in front of the sign, but nothing
// may follow the digits or stand between sign, prefix and digits.
TEST(StoredInteger, ReadsTheFormsBothStoresShare) {
    const auto cases = std::to_array<IntegerCase>({
        {"1", 1},
        {"0", 0},
        {"2", 2},
        {"-1", -1},
        {"+12", 12},
        {"007", 7},
        {" 7", 7},
        {" \t 7", 7},
        {"$FF", 255},
        {"0xff", 255},
        {"x1F", 31},
        {"0XfF", 255},
        {"$0000000FF", 255}, // leading zeros do not count against the 32 bits
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$FFFFFFFF", -1}, // hexadecimal digits are the 32-bit pattern
        {"$80000000", INT32_MIN},
        {"  -0x10", -16}, // the sign applies to hexadecimal digits too
        {"-$FFFFFFFF", 1},
        // Not numbers: the reader's default applies.
        {"word", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"7a", std::nullopt},
        {"7 ", std::nullopt},
        {"1.0", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"$FG", std::nullopt},
        {"0x 1", std::nullopt},
        {"- 1", std::nullopt},
        {"\n7", std::nullopt},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(parseStoredInteger(c.text), c.expected);
    }
}

// The smallest store: the value forms alone are under test here.
class MemoryStore : public SettingsStore {
public:
    // The typed reads and writes inherited from SettingsStore reach the map through these
    // overrides. A missing key gives nullopt, which is distinct from a stored empty text.
    std::optional<std::string> readText(std::string_view section, std::string_view key) override {
        const auto it = values.find({std::string(section), std::string(key)});
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void writeString(std::string_view section, std::string_view key,
                     std::string_view value) override {
        values[{std::string(section), std::string(key)}] = std::string(value);
    }
    void eraseSection(std::string_view /*section*/) override {}

    std::map<std::pair<std::string, std::string>, std::string> values;
};

// A number other than zero reads as true, so 2, -1 and 0x10 do as well as 1. Text that is no
// number, the empty text and a missing key give the default; those rows come with both defaults,
// since one alone could pass by a fixed answer.
TEST(ValueForms, BooleansAreReadAsIntegers) {
    struct Case {
        std::optional<std::string> stored;
        bool def;
        bool expected;
    };
    const auto cases = std::to_array<Case>({
        {"1", false, true},
        {"0", true, false},
        {"2", false, true},
        {"-1", false, true},
        {"$0", true, false},
        {"0x10", false, true},
        {"word", false, false},
        {"word", true, true},
        {"", true, true},
        {"", false, false},
        {std::nullopt, true, true},
        {std::nullopt, false, false},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE("stored " + c.stored.value_or("<missing>") + ", default " +
                     (c.def ? "true" : "false"));
        MemoryStore store;
        // Nothing is written for a missing value, so the store really lacks the key.
        if (c.stored) {
            store.writeString("hlavní", "celá obrazovka", *c.stored);
        }
        EXPECT_EQ(store.readBool("hlavní", "celá obrazovka", c.def), c.expected);
    }
}

TEST(ValueForms, IntegersFallBackToTheDefault) {
    MemoryStore store;
    EXPECT_EQ(store.readInteger("hlavní", "barva písma", 255), 255);
    // 0xFFFFFFFFF has nine digits, 36 bits, and so falls back like a word does, instead of being
    // cut to 32 bits.
    for (const char* bad : {"", "word", "0xFFFFFFFFF", "12 ", "2147483648"}) {
        store.writeString("hlavní", "barva písma", bad);
        EXPECT_EQ(store.readInteger("hlavní", "barva písma", 255), 255) << bad;
    }
    store.writeString("hlavní", "barva písma", "0xFF");
    EXPECT_EQ(store.readInteger("hlavní", "barva písma", 0), 255);
    store.writeString("hlavní", "barva písma", "-1");
    EXPECT_EQ(store.readInteger("hlavní", "barva písma", 255), -1);
}

TEST(ValueForms, WritesOneCharacterBooleansAndPlainDecimals) {
    MemoryStore store;
    store.writeBool("hlavní", "ano", true);
    store.writeBool("hlavní", "ne", false);
    store.writeInteger("hlavní", "barva", 255);
    store.writeInteger("hlavní", "záporné", -1);
    store.writeInteger("hlavní", "nejmenší", INT32_MIN);
    store.writeInteger("hlavní", "nula", 0);
    // Blanks at both ends must survive, so text is trimmed neither on writing nor on reading.
    store.writeString("hlavní", "text", "  beze změny ");

    const std::map<std::string, std::string> expected = {{"ano", "1"},
                                                         {"ne", "0"},
                                                         {"barva", "255"},
                                                         {"záporné", "-1"},
                                                         {"nejmenší", "-2147483648"},
                                                         {"nula", "0"},
                                                         {"text", "  beze změny "}};
    for (const auto& [key, text] : expected) {
        EXPECT_EQ(store.values.at({"hlavní", key}), text) << key;
    }
    EXPECT_EQ(store.readString("hlavní", "text", "x"), "  beze změny ");
    EXPECT_EQ(store.readString("hlavní", "chybí", "0"), "0");
}

// The table is checked against the system's own converter, byte by byte.
TEST(Cp1250, UpperHalfAgreesWithTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    // iconv_open reports failure as -1 cast to its handle type. The skip leaves the function, so
    // the invalid handle is never used or closed.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        GTEST_SKIP() << "the system has no CP1250 converter";
    }
    for (int b = 0x80; b <= 0xFF; ++b) {
        SCOPED_TRACE("byte " + std::to_string(b));
        char in = static_cast<char>(b);
        std::array<char, 8> out{};
        char* inPtr = &in;
        char* outPtr = out.data();
        std::size_t inLeft = 1;
        std::size_t outLeft = out.size();
        // With null buffers iconv returns to its initial state, so a byte that failed leaves
        // nothing behind for the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv moves outPtr past the bytes it wrote, so the converted text is the range from
        // out.data() to outPtr.
        const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const std::string ours = cp1250ToUtf8(std::string(1, in));
        if (rc == static_cast<std::size_t>(-1)) {
            EXPECT_EQ(ours, "\xEF\xBF\xBD"); // undefined in the code page
        } else {
            EXPECT_EQ(ours, std::string(out.data(), outPtr));
            // Only defined bytes go back: an undefined one becomes U+FFFD, which has no byte to
            // return to.
            EXPECT_EQ(utf8ToCp1250(ours), std::string(1, in));
        }
    }
    iconv_close(cd);
}

TEST(Cp1250, CzechTextRoundTripsAndForeignCharactersBecomeQuestionMarks) {
    const std::string czech = "Příliš žluťoučký kůň úpěl ďábelské ódy [čas buzení]";
    const std::string bytes = utf8ToCp1250(czech);
    EXPECT_EQ(bytes.find('?'), std::string::npos); // every letter is in the code page
    EXPECT_EQ(utf8ToCp1250("č"), "\xE8");
    EXPECT_EQ(utf8ToCp1250("Š"), "\x8A");
    EXPECT_EQ(cp1250ToUtf8(bytes), czech);

    // A character outside the page costs one question mark whatever its UTF-8 length: the
    // four-byte emoji gives one, and the euro sign is byte 0x80. In the malformed input below the
    // count goes by byte: the two bytes of the overlong form give two, the three of the surrogate
    // three.
    EXPECT_EQ(utf8ToCp1250("à€ж😀"), "?\x80??");
    EXPECT_EQ(utf8ToCp1250("a\xC3"), "a?");         // cut off in the middle of a character
    EXPECT_EQ(utf8ToCp1250("\xC0\x80z"), "??z");    // overlong form of NUL
    EXPECT_EQ(utf8ToCp1250("\xED\xA0\x80"), "???"); // an encoded surrogate
    EXPECT_EQ(utf8ToCp1250("\xEF\xBF\xBD"), "?");   // U+FFFD itself is no byte of the page
}

TEST(Utf16, RoundTripsInBothByteOrdersAndMendsBrokenInput) {
    const std::string text = "čas buzení 😀";
    const std::string le = utf8ToUtf16(text, false);
    const std::string be = utf8ToUtf16(text, true);
    EXPECT_EQ(le.substr(0, 2), std::string("\x0D\x01", 2)); // č = U+010D
    EXPECT_EQ(be.substr(0, 2), std::string("\x01\x0D", 2));
    // Eleven characters take one unit each and the emoji two: 13 units, 26 bytes, with no byte
    // order mark.
    EXPECT_EQ(le.size(), (11 + 2) * 2U); // the emoji takes two units
    EXPECT_EQ(utf16ToUtf8(le, false), text);
    EXPECT_EQ(utf16ToUtf8(be, true), text);

    // The length is given because the literal holds a NUL byte, at which the string would
    // otherwise end.
    EXPECT_EQ(utf16ToUtf8(std::string("a\0b", 3), false), "a\xEF\xBF\xBD");    // odd last byte
    EXPECT_EQ(utf16ToUtf8(std::string("\x3D\xD8", 2), false), "\xEF\xBF\xBD"); // lone surrogate
    // DC00 is a low surrogate with no high one before it; it is replaced and the A after it
    // survives. The expected text is split because A would be read as a further digit of the \xBD
    // escape.
    EXPECT_EQ(utf16ToUtf8(std::string("\x00\xDC\x41\x00", 4), false), "\xEF\xBF\xBD"
                                                                      "A");
}

} // namespace
} // namespace tikos
