#pragma once

#include "core/countdown.h"

#include <cstdint>
#include <string>

namespace tikos {

// What assistive technology reads where the screen shows pictures and colours, and the colour of
// the focus mark.

// The alarm row read as a sentence, to the minute: "Buzení v 07:30, za 2 hodiny 5 minut." The time
// left is the countdown's, so the text changes once a minute, never every second.
[[nodiscard]] std::string alarmRowDescription(int alarmHour, int alarmMinute, const Countdown& c);

// A Czech name for a colour as a person would call it: "červená", "tmavě modrá", "šedá".
[[nodiscard]] std::string colourName(int red, int green, int blue);

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The contrast ratio of two colours (WCAG 2.1), from 1 to 21.
[[nodiscard]] double contrastRatio(Rgb a, Rgb b);

// The contrast a focus mark keeps against what lies around it; WCAG asks for 3:1 of a control's
// parts, and a one-pixel line is kept well above that.
inline constexpr double kFocusMarkContrast = 4.5;

// The preferred colour, darkened (or, on dark backgrounds, lightened) step by step until it
// stands out from both backgrounds by kFocusMarkContrast.
[[nodiscard]] Rgb focusMarkColour(Rgb preferred, Rgb background, Rgb otherBackground);

} // namespace tikos
