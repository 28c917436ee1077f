/*
 * Checks the Czech texts for assistive technology and the colour arithmetic behind a visible focus
 * mark. Three of the tests run a table of cases through one function and compare the results; the
 * contrast test checks single pairs. The functions take plain values and return their answer, so
 * the tests share no state and need no order.
 */
#include "core/accessibility.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

TEST(AccessibilityTest, AlarmRowIsReadToTheMinuteWithCzechCounts) {
    struct Case {
        int hour, minute;
        Countdown left;
        const char* text;
    };
    // The counts cover the three Czech forms: 1 minutu, 3 minuty, 42 minut, and likewise 1 hodinu,
    // 2 hodiny, 14 hodin. Seconds are cut off, not rounded: {0, 3, 59} is still 3 minutes. A zero
    // part is left out, so {24, 0, 0} names hours alone.
    const auto cases = std::to_array<Case>({
        {7, 30, {0, 0, 25}, "Buzení v 07:30, za méně než minutu."},
        {7, 30, {0, 1, 0}, "Buzení v 07:30, za 1 minutu."},
        {7, 30, {0, 3, 59}, "Buzení v 07:30, za 3 minuty."},
        {7, 5, {0, 42, 33}, "Buzení v 07:05, za 42 minut."},
        // The countdown's minutes may read 60: an hour.
        {7, 30, {0, 60, 0}, "Buzení v 07:30, za 1 hodinu."},
        {23, 0, {2, 1, 0}, "Buzení v 23:00, za 2 hodiny 1 minutu."},
        {0, 0, {14, 54, 57}, "Buzení v 00:00, za 14 hodin 54 minut."},
        {12, 0, {24, 0, 0}, "Buzení v 12:00, za 24 hodin."},
    });
    for (const Case& c : cases) {
        EXPECT_EQ(alarmRowDescription(c.hour, c.minute, c.left), c.text);
    }
    // Within one minute the text stays the same, so it is not told anew every second.
    EXPECT_EQ(alarmRowDescription(7, 30, {0, 5, 59}), alarmRowDescription(7, 30, {0, 5, 1}));
}

TEST(AccessibilityTest, ColoursHaveCzechNames) {
    struct Case {
        int r, g, b;
        const char* name;
    };
    // Shades of one hue must be told apart by lightness: (0, 0, 255) is plain blue, (0, 0, 128)
    // its dark form. Brown has a name of its own and is not called a dark orange.
    const auto cases = std::to_array<Case>({
        {255, 0, 0, "červená"},
        {0, 160, 0, "zelená"},
        {0, 0, 255, "modrá"},
        {0, 0, 128, "tmavě modrá"},
        {173, 216, 230, "světle modrá"},
        {255, 255, 0, "žlutá"},
        {255, 165, 0, "oranžová"},
        {139, 69, 19, "hnědá"},
        {128, 0, 128, "tmavě purpurová"},
        {138, 43, 226, "fialová"},
        {0, 255, 255, "tyrkysová"},
        {255, 192, 203, "růžová"},
        {0, 0, 0, "černá"},
        {255, 255, 255, "bílá"},
        {128, 128, 128, "šedá"},
        {211, 211, 211, "světle šedá"},
        {64, 64, 64, "tmavě šedá"},
    });
    for (const Case& c : cases) {
        EXPECT_EQ(colourName(c.r, c.g, c.b), c.name) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(AccessibilityTest, ContrastRatioFollowsWcag) {
    // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the highest
    // there is; equal colours give 1, the lowest.
    EXPECT_NEAR(contrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio({255, 255, 255}, {255, 255, 255}), 1.0, 1e-9);
    // The toolkit's own focus frame on a grey window: far too faint.
    EXPECT_NEAR(contrastRatio({0xA6, 0xBC, 0xCA}, {0xEF, 0xEF, 0xEF}), 1.7, 0.05);
    // Just under the 4.5 that WCAG asks of normal text, so a small error in the luminance formula
    // would show here.
    EXPECT_NEAR(contrastRatio({0x77, 0x77, 0x77}, {255, 255, 255}), 4.48, 0.01);
}

TEST(AccessibilityTest, FocusMarkStandsOutFromBothBackgrounds) {
    struct Case {
        Rgb preferred, background, other;
    };
    const auto cases = std::to_array<Case>({
        {{0x30, 0x8C, 0xC6}, {0xEF, 0xEF, 0xEF}, {0xEF, 0xEF, 0xEF}}, // light grey window
        {{0x30, 0x8C, 0xC6}, {255, 255, 255}, {0xE0, 0xE0, 0xE0}},    // white window, grey button
        {{0x30, 0x8C, 0xC6}, {0x20, 0x20, 0x20}, {0x35, 0x35, 0x35}}, // a dark desktop theme
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}},          // no contrast to start from
    });
    for (const Case& c : cases) {
        // Only the contrast is demanded, against both backgrounds, and not a certain colour: how
        // the preferred one is altered stays free.
        const Rgb mark = focusMarkColour(c.preferred, c.background, c.other);
        EXPECT_GE(contrastRatio(mark, c.background), kFocusMarkContrast);
        EXPECT_GE(contrastRatio(mark, c.other), kFocusMarkContrast);
    }
    // A colour that already stands out is kept.
    const Rgb dark{0x10, 0x30, 0x60};
    EXPECT_EQ(focusMarkColour(dark, {255, 255, 255}, {255, 255, 255}), dark);
}

} // namespace
} // namespace tikos
