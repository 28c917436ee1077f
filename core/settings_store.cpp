/*
 * Gives typed values on top of a store that itself only reads and writes text. Reads fetch the
 * text and parse it if a number is wanted; a missing value or text that is no number yields the
 * caller's default, while an exception from the store passes through. Writes format the value and
 * hand it to the store's own text write.
 */
#include "core/settings_store.h"

#include "core/conversions.h"

#include <utility>

namespace tikos {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::optional<std::int32_t> parseStoredInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);

    // Hexadecimal: the digits are a 32-bit pattern, so "$FFFFFFFF" is -1. Leading zeros do not
    // count against the width; a value that needs more than 32 bits is no number.
    std::size_t prefix = 0;
    // A plain leading zero is no prefix, so "010" is decimal ten.
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        prefix = 1;
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        prefix = 2;
    }
    if (prefix != 0) {
        const std::string_view digits = rest.substr(prefix);
        if (digits.empty()) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (const char c : digits) {
            const int d = hexDigitValue(c);
            if (d < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint64_t>(d);
            // Checked after each digit, so value stays small enough that the next multiplication
            // cannot overflow, however long the text is.
            if (value > 0xFFFFFFFFU) {
                return std::nullopt;
            }
        }
        auto pattern = static_cast<std::uint32_t>(value);
        if (negative) {
            // Unsigned negation wraps, so "-$1" becomes FFFFFFFF, which is -1, and "-$80000000"
            // keeps its pattern.
            pattern = 0U - pattern;
        }
        return static_cast<std::int32_t>(pattern);
    }

    if (rest.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // The limit is one above the largest positive result, because the sign is not applied yet
        // and "-2147483648" must get through. Stopping here also keeps long digit runs from
        // overflowing 64 bits.
        if (value > std::int64_t{0x80000000}) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    // Turns away 2147483648 without a minus sign, the one value the loop lets through that does
    // not fit.
    if (value > std::int64_t{0x7FFFFFFF}) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

bool SettingsStore::readBool(std::string_view section, std::string_view key, bool def) {
    const auto text = readText(section, key);
    if (!text) {
        return def;
    }
    const auto number = parseStoredInteger(*text);
    // Any number other than 0 counts as true, so "-1" and "$1" do too; a word such as "true" gives
    // the default.
    return number ? *number != 0 : def;
}

std::int32_t SettingsStore::readInteger(std::string_view section, std::string_view key,
                                        std::int32_t def) {
    const auto text = readText(section, key);
    if (!text) {
        return def;
    }
    return parseStoredInteger(*text).value_or(def);
}

std::string SettingsStore::readString(std::string_view section, std::string_view key,
                                      std::string_view def) {
    auto text = readText(section, key);
    return text ? std::move(*text) : std::string(def);
}

void SettingsStore::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void SettingsStore::writeInteger(std::string_view section, std::string_view key,
                                 std::int32_t value) {
    writeString(section, key, intToStr(value));
}

} // namespace tikos
