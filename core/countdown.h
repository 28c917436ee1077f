#pragma once

#include "core/clock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tikos {

// The clock texts of one snapshot.
struct ClockTexts {
    std::string hourText; // "07"
    std::string minuteText;
    std::string secondText;
    std::string clockDigits; // six digits, "072905"
};
[[nodiscard]] ClockTexts clockTexts(int hour, int minute, int second);

// Time left until the alarm hour and minute at second 0. A snapshot exactly at that moment
// counts a full day. The minutes may read 60 (see countdown).
struct Countdown {
    std::int32_t hoursLeft = 0;
    std::int32_t minutesLeft = 0;
    std::int32_t secondsLeft = 0;
    friend bool operator==(const Countdown&, const Countdown&) = default;
};

// The seconds borrow a minute whenever the second is not 0, the minutes borrow an hour whenever
// the alarm minute is not after the current one, so 06:30:00 against 7:30 reads 0h 60m 0s.
[[nodiscard]] std::int32_t countdownSeconds(int second);
[[nodiscard]] std::int32_t countdownMinutes(int alarmMinute, int minute, int second);
[[nodiscard]] std::int32_t countdownHours(int alarmHour, int alarmMinute, int hour, int minute);
[[nodiscard]] Countdown countdown(int alarmHour, int alarmMinute, int hour, int minute, int second);

// "0h 42m 33s)."
[[nodiscard]] std::string countdownLabelText(const Countdown& c);

// "Tikoš - 7h 30m" CR "zbývá: 0h 42m 33s", with the field texts as they stand.
[[nodiscard]] std::string trayHintText(std::string_view hourField, std::string_view minuteField,
                                       const Countdown& c);

} // namespace tikos
