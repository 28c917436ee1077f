#include "core/picture_ratios.h"

#include <cmath>

namespace tikos {

namespace {

// Ratios come from the toolkit as products of floating-point factors (1.5 may be 1.4999999).
constexpr double kSlack = 1e-6;

} // namespace

std::string pictureRatioSuffix(double ratio) {
    if (std::abs(ratio - 1.0) < kSlack) {
        return {};
    }
    // Written by hand: the decimal point must not follow the user's locale.
    const long hundredths = std::lround(ratio * 100);
    std::string text = "@" + std::to_string(hundredths / 100);
    if (const long fraction = hundredths % 100; fraction != 0) {
        text += fraction % 10 == 0
                    ? "." + std::to_string(fraction / 10)
                    : "." + std::to_string(fraction / 10) + std::to_string(fraction % 10);
    }
    return text + "x";
}

[[gnu::hot]] double pictureRatioFor(double deviceRatio) {
    for (const double r : kPictureRatios) {
        if (r + kSlack >= deviceRatio) {
            return r;
        }
    }
    return kPictureRatios.back();
}

int picturePixels(int layoutPixels, double ratio) {
    return static_cast<int>(std::ceil(layoutPixels * ratio - kSlack));
}

} // namespace tikos
