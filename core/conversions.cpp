/*
 * Converts between text and whole numbers. Parsing is strict and limited to 32 bits: one function
 * reports failure as an empty result, and its throwing counterpart builds on it.
 */
#include "core/conversions.h"

#include "core/errors.h"

#include <cstdio>
#include <limits>

namespace tikos {

std::optional<std::int32_t> tryStrToInt(std::string_view text) {
    std::size_t i = 0;
    // Only leading spaces are skipped; a trailing one fails the digit test below.
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches empty text, spaces alone and a lone sign.
    if (i == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked at each digit so the 64-bit value cannot overflow. The + 1 lets 2147483648
        // through, which is valid once negated; without a minus the range test below rejects it.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t strToInt(std::string_view text) {
    // Tests for a result, not its value, so "0" does not throw.
    if (auto v = tryStrToInt(text)) {
        return *v;
    }
    throw notAnInteger(text);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

[[gnu::hot]] std::string intToStr(std::int64_t value) {
    return std::to_string(value);
}

[[gnu::hot]] std::string twoDigits(int value) {
    std::string s = std::to_string(value);
    // Pads 7 to "07"; longer numbers are not cut.
    if (s.size() < 2) {
        s.insert(s.begin(), '0');
    }
    return s;
}

} // namespace tikos
