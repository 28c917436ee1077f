/*
 * Decides whether a timer firing refreshes, comparing seconds of the minute until one refresh
 * succeeds and instants afterwards.
 */
#include "core/tick_timing.h"

namespace tikos {

void TickTiming::start(const LocalDateTime& first) {
    firstSecond_ = first.second;
    aligned_ = false;
}

[[gnu::hot]] bool TickTiming::due(const LocalDateTime& now,
                                  const std::optional<LocalDateTime>& last) const {
    if (!aligned_) {
        return now.second != firstSecond_;
    }
    // Woken before the change of second: wait for it.
    return !last || instantOf(now) != instantOf(*last);
}

[[gnu::hot]] void TickTiming::refreshed(bool ok) {
    // A failure before alignment keeps aligned_ false; a later failure cannot undo it.
    aligned_ = aligned_ || ok;
}

[[gnu::hot]] int TickTiming::msToNextTick(const LocalDateTime& now) {
    return msUntilNextSecond(now) + kTickSlackMs;
}

} // namespace tikos
