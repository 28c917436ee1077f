#include "core/alert_layout.h"

namespace tikos {

namespace {

// Half of a non-negative whole number, rounded half to even; no floating-point rounding mode
// involved.
int halfRoundedToEven(int n) {
    int half = n / 2;
    if (n % 2 != 0 && half % 2 != 0) {
        ++half;
    }
    return half;
}

} // namespace

AlertLayout alertLayout(int screenHeight) {
    const int middle = halfRoundedToEven(screenHeight);
    return {middle - kAlertLineHeight, middle};
}

} // namespace tikos
