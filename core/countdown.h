#pragma once

#include "core/clock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tikos {

// The clock texts of one snapshot.
struct ClockTexts {
    std::string hod_text; // "07"
    std::string min_text;
    std::string sek_text;
    std::string cas_text; // six digits, "072905"
};
[[nodiscard]] ClockTexts clockTexts(int hodina, int minuta, int sekunda);

// Time left until the alarm hour and minute at second 0. A snapshot exactly at that moment
// counts a full day. The minutes may read 60 (see odpocet).
struct Countdown {
    std::int32_t zbyva_h = 0;
    std::int32_t zbyva_m = 0;
    std::int32_t zbyva_s = 0;
    friend bool operator==(const Countdown&, const Countdown&) = default;
};

// The seconds borrow a minute whenever the second is not 0, the minutes borrow an hour whenever
// the alarm minute is not after the current one, so 06:30:00 against 7:30 reads 0h 60m 0s.
[[nodiscard]] std::int32_t odpocetSekundy(int sekunda);
[[nodiscard]] std::int32_t odpocetMinuty(int alarmMinute, int minuta, int sekunda);
[[nodiscard]] std::int32_t odpocetHodiny(int alarmHour, int alarmMinute, int hodina, int minuta);
[[nodiscard]] Countdown odpocet(int alarmHour, int alarmMinute, int hodina, int minuta,
                                int sekunda);

// "0h 42m 33s)."
[[nodiscard]] std::string countdownLabelText(const Countdown& c);

// "Tikoš - 7h 30m" CR "zbývá: 0h 42m 33s", with the field texts as they stand.
[[nodiscard]] std::string trayHintText(std::string_view hourField, std::string_view minuteField,
                                       const Countdown& c);

} // namespace tikos
