#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tikos {

// Whole numbers as the program types, shows and sends them.
//
// strToInt: leading blanks, one optional sign, then decimal digits and nothing after them; the
// number must fit 32 bits. Anything else throws notAnInteger(text).
[[nodiscard]] std::int32_t strToInt(std::string_view text);
[[nodiscard]] std::optional<std::int32_t> tryStrToInt(std::string_view text);

// Decimal text without leading zeros ("7", "-1").
[[nodiscard]] std::string intToStr(std::int64_t value);

// The value of one hexadecimal digit, or -1.
[[nodiscard]] int hexDigitValue(char c);

// Two digits with a leading zero (the clock texts).
[[nodiscard]] std::string twoDigits(int value);

} // namespace tikos
