#pragma once

#include "core/clock.h"

#include <optional>

namespace tikos {

// A tick is aimed this far past the change of second, so that it never reads the old second.
inline constexpr int kTickSlackMs = 1;

// Every function that runs on each tick, from the timer through the refresh to the tray's hint, is
// marked [[gnu::hot]]: the compiler puts such functions side by side (.text.hot), so a tick's own
// code lies on a few pages. A tick wakes from a second's sleep with cold caches, and each page of
// code it reaches costs a page walk; with the tick's code spread over twenty pages, those walks
// cost more than the tick's work. A new function on that path takes the mark too.
//
// When the clock's timer refreshes. The timer is aimed just past each change of second, and may
// still fire a little early or late. From the start until the first refresh that works, a firing
// within the starting second only waits (the aligning); after it a firing refreshes unless it
// comes within the second that was refreshed last. A late firing refreshes at once, and the next
// one is aimed from the time it fired.
class TickTiming {
public:
    // The program's first refresh showed `first`: the aligning waits past its second.
    void start(const LocalDateTime& first);
    // The timer fired at now; last is the last refresh's snapshot. True: refresh now.
    [[nodiscard]] bool due(const LocalDateTime& now,
                           const std::optional<LocalDateTime>& last) const;
    // The refresh that due() asked for worked (ok) or failed on a field's text.
    void refreshed(bool ok);
    // The aligning is over: each tick refreshes the second after the last one.
    [[nodiscard]] bool aligned() const { return aligned_; }
    // Milliseconds from now to the timer's next firing.
    [[nodiscard]] static int msToNextTick(const LocalDateTime& now);

private:
    int firstSecond_ = -1;
    bool aligned_ = false;
};

} // namespace tikos
