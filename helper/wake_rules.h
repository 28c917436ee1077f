#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tikos::wake {

// How far ahead a wake may be asked for: a day and an hour, so that tomorrow's alarm can always
// be held, and nothing beyond.
inline constexpr std::int64_t kMostAheadSeconds = std::int64_t{25} * 60 * 60;
// Wakes held at once: one per user of the machine, so a few suffice; the bound keeps a flood of
// callers from costing more than this many timers.
inline constexpr std::size_t kMostWakes = 64;

enum class Answer {
    Held,         // the wake is held (and replaces the user's earlier one)
    Withdrawn,    // the user's wake is gone (or there was none)
    Past,         // the moment is not after now
    TooFar,       // more than kMostAheadSeconds ahead
    Busy,         // kMostWakes (or the bound given) other users hold wakes
    NoAlarmClock, // the kernel would not arm the timer
};

// The kernel's side: one timer per user on the alarm clock. The helper arms real timers; the
// rules' tests count what would be armed.
class Timers {
public:
    virtual ~Timers() = default;
    // Arms (or re-arms) the user's timer for the moment, in seconds since the epoch; false when
    // the kernel refuses.
    virtual bool arm(std::uint32_t uid, std::int64_t moment) = 0;
    virtual void disarm(std::uint32_t uid) = 0;
};

// Who holds which wake. A wake belongs to a user (the identity the bus gives for the caller,
// never one the caller names) and to the bus connection that asked for it last.
class Wakes {
public:
    // `most`: the bound on users holding wakes; smaller only where the fuzzer is to meet it.
    explicit Wakes(Timers& timers, std::size_t most = kMostWakes) : timers_(timers), most_(most) {}

    Answer hold(std::uint32_t uid, std::string_view connection, std::int64_t moment,
                std::int64_t now);
    // Only ever the caller's own wake.
    Answer withdraw(std::uint32_t uid);
    // A connection left the bus: the wakes it asked for go with it.
    void connectionGone(std::string_view connection);
    // The user's timer has run out: the machine is up, the wake is done.
    void fired(std::uint32_t uid);

    [[nodiscard]] bool empty() const { return held_.empty(); }
    [[nodiscard]] std::size_t size() const { return held_.size(); }
    [[nodiscard]] const std::int64_t* momentOf(std::uint32_t uid) const;

private:
    struct Held {
        std::string connection;
        std::int64_t moment = 0;
    };
    Timers& timers_;
    std::size_t most_;
    std::map<std::uint32_t, Held> held_;
};

// The bus's error name for a refusal; empty for an answer that is no error.
[[nodiscard]] std::string_view errorName(Answer a);

// The system log's share of a flood: at most `most` lines in each window of `window` (any
// monotonic unit), the rest counted and told with the next line written.
class LogBudget {
public:
    LogBudget(std::size_t most, std::int64_t window) : most_(most), window_(window) {}
    // Whether a line may be written at `now`; if so, `held` is the number of lines held back
    // since the last one written.
    bool allow(std::int64_t now, std::uint64_t& held);
    // Whether the last line refused was the window's first: the log says once that it pauses.
    [[nodiscard]] bool firstHeld() const { return heldInWindow_ == 1; }

private:
    std::size_t most_;
    std::int64_t window_;
    std::int64_t start_ = 0;
    bool started_ = false;
    std::size_t written_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t heldInWindow_ = 0;
};

} // namespace tikos::wake
