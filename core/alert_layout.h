#pragma once

namespace tikos {

// Each line of the alert window sits in a box of this height.
inline constexpr int kAlertLineHeight = 263;

// Where the two lines of the alert window go on a screen of the given height: the product word
// in the box just above the middle, the time in the box just below it.
struct AlertLayout {
    int label1Top = 0;
    int label2Top = 0;
    friend bool operator==(const AlertLayout&, const AlertLayout&) = default;
};

// The middle is half the height rounded half to even, so an odd height picks whichever of its
// two neighbouring halves is even (1081 -> 540, 1083 -> 542).
[[nodiscard]] AlertLayout alertLayout(int screenHeight);

} // namespace tikos
