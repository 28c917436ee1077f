/*
 * Checks that the second line's top is half the given height, ties going to the even number, with
 * the first line one line height above it.
 */
#include "core/alert_layout.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

TEST(AlertLayout, LinesMeetAtTheMiddleRoundedHalfToEven) {
    struct Case {
        int height;
        AlertLayout expected;
    };
    // 1081 halves to 540.5 and becomes 540, 1083 to 541.5 and becomes 542.
    const auto cases = std::to_array<Case>({
        {768, {121, 384}},
        {1080, {277, 540}},
        {1081, {277, 540}},
        {1083, {279, 542}},
        {1, {-263, 0}},
        {3, {-261, 2}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const AlertLayout got = alertLayout(c.height);
        EXPECT_EQ(got.label1Top, c.expected.label1Top);
        EXPECT_EQ(got.label2Top, c.expected.label2Top);
        EXPECT_EQ(got.label2Top - got.label1Top, kAlertLineHeight);
    }
}

} // namespace
} // namespace tikos
