#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tikos {

inline constexpr int kMaxHour = 23;
inline constexpr int kMaxMinute = 59;

// What the alarm fields do with a typed character.
enum class KeyAction {
    Pass,      // digits and Backspace
    Drop,      // everything else that produces a character
    MoveFocus, // Enter: dropped, the focus goes to the other field
};
inline constexpr char32_t kCharBackspace = 8;
inline constexpr char32_t kCharEnter = 13;
inline constexpr char32_t kCharEsc = 27;
[[nodiscard]] KeyAction alarmFieldKeyAction(char32_t ch);

// The clamp a change of the field's text calls for: the replacement text, or nothing when the
// text may stay. An empty field becomes "0", a number above the maximum becomes the maximum.
// Text that is not a number throws notAnInteger.
[[nodiscard]] std::optional<std::string> alarmFieldClamp(std::string_view text, int maximum);

// The spin buttons wrap: up from the maximum gives 0, down from 0 gives the maximum.
[[nodiscard]] int spinStep(int value, int delta, int maximum);

// Five-minute shifts of the minute, with the carry into the hour.
struct MinuteShift {
    int minute = 0;
    int hourCarry = 0; // +1, -1 or 0
};
[[nodiscard]] MinuteShift addFiveMinutes(int minute);
[[nodiscard]] MinuteShift removeFiveMinutes(int minute);
// The hour after a carry, wrapping through midnight.
[[nodiscard]] int carryHour(int hour, int carry);

} // namespace tikos
