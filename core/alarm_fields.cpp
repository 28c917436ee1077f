/*
 * Decides what typed characters, edits, spin steps and five-minute shifts do to an hour or minute,
 * as stateless functions whose results the caller applies.
 */
#include "core/alarm_fields.h"

#include "core/conversions.h"

#include <algorithm>

namespace tikos {

KeyAction alarmFieldKeyAction(char32_t ch) {
    if (ch == kCharEnter) {
        return KeyAction::MoveFocus;
    }
    if ((ch >= U'0' && ch <= U'9') || ch == kCharBackspace) {
        return KeyAction::Pass;
    }
    return KeyAction::Drop;
}

std::optional<std::string> alarmFieldClamp(std::string_view text, int maximum) {
    if (text.empty()) {
        return "0";
    }
    // Empty text is answered above because strToInt would throw on it.
    if (strToInt(text) > maximum) {
        return intToStr(maximum);
    }
    return std::nullopt;
}

int spinStep(int value, int delta, int maximum) {
    const int start = std::clamp(value, 0, maximum);
    const int next = start + delta;
    // An overshoot lands on the far end, not on the remainder: 22 + 5 with maximum 23 gives 0.
    if (next > maximum) {
        return 0;
    }
    if (next < 0) {
        return maximum;
    }
    return next;
}

MinuteShift addFiveMinutes(int minute) {
    if (minute < 55) {
        return {minute + 5, 0};
    }
    return {minute - 55, +1};
}

MinuteShift removeFiveMinutes(int minute) {
    if (minute > 4) {
        return {minute - 5, 0};
    }
    // Minute 3 becomes 58 with carry -1, which carryHour takes from the hour.
    return {minute + 55, -1};
}

int carryHour(int hour, int carry) {
    if (carry > 0) {
        return hour < kMaxHour ? hour + 1 : 0;
    }
    if (carry < 0) {
        return hour > 0 ? hour - 1 : kMaxHour;
    }
    return hour;
}

} // namespace tikos
