/*
 * Checks the table of drawn picture ratios, the name suffix and pixel sizes that follow from a
 * ratio, and the choice of a ratio for a device. The table order matters, since the expected rows
 * are compared index by index.
 */
#include "core/picture_ratios.h"

#include <array>
#include <gtest/gtest.h>
#include <iterator>

namespace tikos {
namespace {

TEST(PictureRatios, NamesSizesAndTheChoiceForADevice) {
    struct Case {
        double ratio;
        const char* suffix;
        int faceWidth; // of the 54 x 81 clock-face picture
        int faceHeight;
    };
    // Fractions of a pixel round up, not to the nearest: 81 at 1.25 is 101.25 and gives 102.
    const auto drawn = std::to_array<Case>({
        {1.0, "", 54, 81},
        {1.25, "@1.25x", 68, 102},
        {1.5, "@1.5x", 81, 122},
        {2.0, "@2x", 108, 162},
        {3.0, "@3x", 162, 243},
    });
    // Stops the test before the loop could index past the shorter of the two lists.
    ASSERT_EQ(std::size(drawn), kPictureRatios.size());
    for (std::size_t i = 0; i < kPictureRatios.size(); ++i) {
        const Case& c = drawn[i];
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(kPictureRatios.at(i), c.ratio);
        EXPECT_EQ(pictureRatioSuffix(c.ratio), c.suffix);
        EXPECT_EQ(picturePixels(54, c.ratio), c.faceWidth);
        EXPECT_EQ(picturePixels(81, c.ratio), c.faceHeight);
        EXPECT_EQ(pictureRatioFor(c.ratio), c.ratio);
    }

    // A device between two drawn ratios gets the finer picture; beyond the finest, the finest.
    struct Choice {
        double device;
        double picture;
    };
    const auto chosen = std::to_array<Choice>(
        {{0.5, 1.0}, {1.1, 1.25}, {1.4999999, 1.5}, {1.75, 2.0}, {2.5, 3.0}, {4.0, 3.0}});
    for (const auto& c : chosen) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(pictureRatioFor(c.device), c.picture);
    }
}

} // namespace
} // namespace tikos
