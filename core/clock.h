#pragma once

#include <cstdint>

namespace tikos {

// A local wall-clock date and time of day, as the operating system reports it.
struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Every reader of the time of day goes through this, so tests can set any time.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual LocalDateTime now() const = 0;
};

// Seconds on a plain civil timeline (no zones, no leap seconds): only differences and order
// matter. The milliseconds are not counted.
[[nodiscard]] std::int64_t civilSeconds(const LocalDateTime& t);

// The inverse of civilSeconds (milliseconds 0).
[[nodiscard]] LocalDateTime fromCivilSeconds(std::int64_t seconds);

// Milliseconds from t to the next change of second.
[[nodiscard]] int msUntilNextSecond(const LocalDateTime& t);

} // namespace tikos
