/*
 * Checks the rules behind the alarm's hour and minute fields: which typed characters get through,
 * how a text is brought into range, and how steps and shifts run over the end of the hour or day.
 * The functions return their result and touch no widget, so plain values are enough to test them.
 */
#include "core/alarm_fields.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

TEST(AlarmFields, KeyFilter) {
    for (char32_t c = U'0'; c <= U'9'; ++c) {
        EXPECT_EQ(alarmFieldKeyAction(c), KeyAction::Pass);
    }
    EXPECT_EQ(alarmFieldKeyAction(kCharBackspace), KeyAction::Pass);
    EXPECT_EQ(alarmFieldKeyAction(kCharEnter), KeyAction::MoveFocus);
    for (char32_t c :
         {U'a', U'Z', U' ', U'-', U'+', U'.', U'š', kCharEsc, char32_t{22}, char32_t{1}}) {
        // Printed as a number, since C++20 streams do not accept a char32_t.
        EXPECT_EQ(alarmFieldKeyAction(c), KeyAction::Drop) << static_cast<int>(c);
    }
}

TEST(AlarmFields, Clamps) {
    struct Case {
        const char* text;
        int max;
        std::optional<std::string> replacement;
    };
    // No replacement means the text stays as typed, so "07" keeps its leading zero. An empty text
    // becomes "0", and a number over the maximum becomes the maximum: "75" with 59 gives "59".
    const auto cases = std::to_array<Case>({
        {"", 23, "0"},
        {"25", 23, "23"},
        {"23", 23, std::nullopt},
        {"07", 23, std::nullopt},
        {"75", 59, "59"},
        {"", 59, "0"},
        {"59", 59, std::nullopt},
        {"99", 23, "23"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(alarmFieldClamp(c.text, c.max), c.replacement);
    }
    try {
        (void)alarmFieldClamp("ab", 23);
        // Reached only if nothing was thrown; the exact message is checked below.
        FAIL() << "a word must not pass";
    } catch (const TikosError& e) {
        EXPECT_STREQ(e.what(), "'ab' is not a valid integer value");
    }
}

TEST(AlarmFields, SpinButtonsWrap) {
    EXPECT_EQ(spinStep(23, +1, 23), 0);
    EXPECT_EQ(spinStep(0, -1, 59), 59);
    EXPECT_EQ(spinStep(7, +1, 23), 8);
    EXPECT_EQ(spinStep(7, -1, 23), 6);
    EXPECT_EQ(spinStep(59, +1, 59), 0);
}

TEST(AlarmFields, FiveMinuteShifts) {
    struct Case {
        int h, m;
        bool add;
        int eh, em;
    };
    const auto cases = std::to_array<Case>({
        {23, 57, true, 0, 2},
        {10, 55, true, 11, 0},
        {10, 5, true, 10, 10},
        {10, 54, true, 10, 59},
        {0, 3, false, 23, 58},
        {10, 5, false, 10, 0},
        {10, 4, false, 9, 59},
        {0, 59, false, 0, 54},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << (c.add ? " +5" : " -5"));
        // The shift works on the minute alone and hands the hour's change on as a carry: 23:57 + 5
        // gives minute 2 with a carry, which takes hour 23 to 0.
        const MinuteShift s = c.add ? addFiveMinutes(c.m) : removeFiveMinutes(c.m);
        EXPECT_EQ(s.minute, c.em);
        EXPECT_EQ(carryHour(c.h, s.hourCarry), c.eh);
    }
}

} // namespace
} // namespace tikos
