#pragma once

#include <array>
#include <string>

namespace tikos {

// The device pixel ratios (device pixels per layout pixel) the pictures are drawn for, so that
// on a desktop scaled by any of them each device pixel of a picture is drawn, not interpolated.
// 1 is the plain picture.
inline constexpr std::array<double, 5> kPictureRatios{1.0, 1.25, 1.5, 2.0, 3.0};

// What a picture's file name carries before its extension to name its ratio: "" for 1, "@1.25x",
// "@1.5x", "@2x", "@3x".
[[nodiscard]] std::string pictureRatioSuffix(double ratio);

// The drawn ratio to show on a device of the given ratio: the coarsest that is at least as fine
// as the device (a finer picture shrinks better than a coarser one grows), else the finest.
[[nodiscard]] double pictureRatioFor(double deviceRatio);

// The pixels a picture drawn at the ratio has along a side that is the given layout pixels long:
// enough to cover the side, so a picture never leaves part of its box undrawn.
[[nodiscard]] int picturePixels(int layoutPixels, double ratio);

} // namespace tikos
