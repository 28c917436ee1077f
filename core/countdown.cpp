/*
 * Turns clock numbers into display texts and works out the time left until an alarm by column
 * subtraction, as on paper. Hours, minutes and seconds are computed separately from one snapshot;
 * the minutes and the hours each repeat the borrow test of the column below, so those tests must
 * change together.
 */
#include "core/countdown.h"

#include "core/conversions.h"

namespace tikos {

[[gnu::hot]] ClockTexts clockTexts(int hour, int minute, int second) {
    ClockTexts t;
    t.hourText = twoDigits(hour);
    t.minuteText = twoDigits(minute);
    t.secondText = twoDigits(second);
    t.clockDigits = t.hourText + t.minuteText + t.secondText;
    return t;
}

std::int32_t countdownSeconds(int second) {
    return second != 0 ? 60 - second : 0;
}

std::int32_t countdownMinutes(int alarmMinute, int minute, int second) {
    std::int32_t m = alarmMinute > minute ? alarmMinute - minute : alarmMinute + 60 - minute;
    if (second != 0) {
        m -= 1;
    }
    return m;
}

// For 7:30 seen at 22:45:10 the hours are 7 + 24 - 22 = 9, less one borrowed by the minutes, so 8;
// the minutes give 30 + 60 - 45 - 1 = 44 and the seconds 50.
std::int32_t countdownHours(int alarmHour, int alarmMinute, int hour, int minute) {
    std::int32_t h = 0;
    if (alarmHour > hour) {
        h = alarmHour - hour;
    } else if (alarmHour != hour) {
        h = alarmHour + 24 - hour;
    } else {
        // Starting from 24 lets the borrow below leave 23 when the alarm minute is not ahead; the
        // minutes carry the rest.
        h = alarmMinute > minute ? 0 : 24;
    }
    if (alarmMinute <= minute) {
        h -= 1;
    }
    return h;
}

[[gnu::hot]] Countdown countdown(int alarmHour, int alarmMinute, int hour, int minute, int second) {
    return {countdownHours(alarmHour, alarmMinute, hour, minute),
            countdownMinutes(alarmMinute, minute, second), countdownSeconds(second)};
}

[[gnu::hot]] std::string countdownLabelText(const Countdown& c) {
    return intToStr(c.hoursLeft) + "h " + intToStr(c.minutesLeft) + "m " + intToStr(c.secondsLeft) +
           "s).";
}

[[gnu::hot]] std::string trayHintText(std::string_view hourField, std::string_view minuteField,
                                      const Countdown& c) {
    std::string hint = "Tikoš - ";
    hint += hourField;
    hint += "h ";
    hint += minuteField;
    hint += "m\rzbývá: ";
    hint += intToStr(c.hoursLeft) + "h " + intToStr(c.minutesLeft) + "m " +
            intToStr(c.secondsLeft) + "s";
    return hint;
}

} // namespace tikos
