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
    // The zone's offset from UTC at this moment, in seconds east: with it the local time names one
    // moment also in the hour that an autumn change shows twice.
    int utcOffset = 0;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The rules of a time zone: which offset from UTC holds at each moment (seconds since the
// epoch, as the system clock counts them).
class ZoneRules {
public:
    virtual ~ZoneRules() = default;
    [[nodiscard]] virtual int utcOffsetAt(std::int64_t instant) const = 0;
    // Names the rules this object gives now: a number no other zone object has, and a new one
    // whenever its rules change (the local zone read again). What was worked out by the rules of
    // one number holds for as long as the zone gives that number.
    [[nodiscard]] virtual std::uint64_t rulesId() const { return id_; }

protected:
    // A number that no zone's rules have had yet.
    [[nodiscard]] static std::uint64_t newRulesId();

private:
    std::uint64_t id_ = newRulesId();
};

// A zone whose offset never changes; UTC by default.
class FixedZone final : public ZoneRules {
public:
    explicit FixedZone(int utcOffset = 0) : offset_(utcOffset) {}
    [[nodiscard]] int utcOffsetAt(std::int64_t /*instant*/) const override { return offset_; }

private:
    int offset_;
};

// Every reader of the time of day goes through this, so tests can set any time. The clock also
// knows the rules of the local zone, which turn an alarm time into a moment.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual LocalDateTime now() const = 0;
    [[nodiscard]] virtual const ZoneRules& zone() const = 0;
};

// Seconds on a plain civil timeline (no zones, no leap seconds): only differences and order
// matter. The milliseconds are not counted.
[[nodiscard]] std::int64_t civilSeconds(const LocalDateTime& t);

// The moment a local time with its offset names: seconds since the epoch.
[[nodiscard]] std::int64_t instantOf(const LocalDateTime& t);

// The local time at a moment in a zone (milliseconds 0).
[[nodiscard]] LocalDateTime localAt(const ZoneRules& zone, std::int64_t instant);

// The inverse of civilSeconds (milliseconds 0, offset 0).
[[nodiscard]] LocalDateTime fromCivilSeconds(std::int64_t seconds);

// Milliseconds from t to the next change of second.
[[nodiscard]] int msUntilNextSecond(const LocalDateTime& t);

} // namespace tikos
