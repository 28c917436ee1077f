/*
 * Builds Czech wording for the alarm row and for colours, and picks a focus-mark colour by
 * contrast. The row's text comes from the countdown reduced to whole minutes, with noun forms
 * chosen by count. Colour names follow hue and lightness, after near-greys are sorted out. The
 * focus mark moves in small steps, measured against both backgrounds by the luminance that also
 * gives the contrast ratio.
 */
#include "core/accessibility.h"

#include "core/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tikos {
namespace {

// Czech counts after "za": 1 hodinu, 2 až 4 hodiny, 0 a 5 a víc hodin.
std::string counted(std::int64_t n, const char* one, const char* few, const char* many) {
    // The form follows the whole number, not its last digit: 22 gives "22 hodin".
    const char* word = n == 1 ? one : (n >= 2 && n <= 4 ? few : many);
    return intToStr(static_cast<int>(n)) + " " + word;
}

double channel(int c) {
    const double v = std::clamp(c, 0, 255) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(Rgb c) {
    return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

} // namespace

std::string alarmRowDescription(int alarmHour, int alarmMinute, const Countdown& c) {
    const std::int64_t seconds = std::int64_t{c.hoursLeft} * 3600 +
                                 std::int64_t{c.minutesLeft} * 60 + std::int64_t{c.secondsLeft};
    // Seconds are dropped, so 2:05:59 reads as 2 hours 5 minutes, and a negative total counts as
    // 0.
    const std::int64_t minutes = std::max<std::int64_t>(seconds, 0) / 60;
    std::string text = "Buzení v " + twoDigits(alarmHour) + ":" + twoDigits(alarmMinute) + ", za ";
    if (minutes == 0) {
        text += "méně než minutu";
    } else {
        if (minutes >= 60) {
            text += counted(minutes / 60, "hodinu", "hodiny", "hodin");
            if (minutes % 60 != 0) {
                text += " ";
            }
        }
        if (minutes % 60 != 0) {
            text += counted(minutes % 60, "minutu", "minuty", "minut");
        }
    }
    return text + ".";
}

std::string colourName(int red, int green, int blue) {
    const double r = std::clamp(red, 0, 255) / 255.0;
    const double g = std::clamp(green, 0, 255) / 255.0;
    const double b = std::clamp(blue, 0, 255) / 255.0;
    const double hi = std::max({r, g, b});
    const double lo = std::min({r, g, b});
    const double light = (hi + lo) / 2;
    const double chroma = hi - lo;
    // Hue means little this close to grey, and returning here keeps a chroma of 0 out of the
    // divisions below.
    if (chroma < 0.12) {
        if (light < 0.12) {
            return "černá";
        }
        if (light > 0.92) {
            return "bílá";
        }
        return light < 0.4 ? "tmavě šedá" : (light > 0.75 ? "světle šedá" : "šedá");
    }
    double hue = 0;
    if (hi == r) {
        // The + 6 keeps the hue from going negative: (255, 0, 128) gives about 5.5, so 330
        // degrees, "purpurová".
        hue = std::fmod((g - b) / chroma + 6, 6.0);
    } else if (hi == g) {
        hue = (b - r) / chroma + 2;
    } else {
        hue = (r - g) / chroma + 4;
    }
    hue *= 60;
    std::string name;
    if (hue < 15 || hue >= 345) {
        if (light > 0.7) {
            return "růžová";
        }
        name = "červená";
    } else if (hue < 45) {
        // Brown returns before the dark prefix is considered, so orange never gets "tmavě".
        if (light < 0.35) {
            return "hnědá";
        }
        name = "oranžová";
    } else if (hue < 70) {
        name = "žlutá";
    } else if (hue < 165) {
        name = "zelená";
    } else if (hue < 190) {
        name = "tyrkysová";
    } else if (hue < 255) {
        name = "modrá";
    } else if (hue < 285) {
        name = "fialová";
    } else {
        name = "purpurová";
    }
    if (light < 0.3) {
        return "tmavě " + name;
    }
    if (light > 0.7) {
        return "světle " + name;
    }
    return name;
}

double contrastRatio(Rgb a, Rgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb focusMarkColour(Rgb preferred, Rgb background, Rgb otherBackground) {
    const auto enough = [&](Rgb c) {
        return std::min(contrastRatio(c, background), contrastRatio(c, otherBackground)) >=
               kFocusMarkContrast;
    };
    // Light backgrounds take a darker mark, dark ones a lighter.
    const bool darken = std::min(luminance(background), luminance(otherBackground)) > 0.18;
    Rgb c = preferred;
    // A channel needs 37 steps from 255 to 0 or back, so 64 reach either end; the loop also stops
    // there when no colour was enough.
    for (int step = 0; step < 64 && !enough(c); ++step) {
        // Darkening rounds down and the + 9 makes lightening round up, so a channel moves by at
        // least one until it hits 0 or 255: 5 goes to 4, 250 to 251.
        const auto move = [darken](int v) { return darken ? v * 9 / 10 : v + (255 - v + 9) / 10; };
        c = {move(c.red), move(c.green), move(c.blue)};
    }
    return c;
}

} // namespace tikos
