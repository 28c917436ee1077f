#include "core/countdown.h"

#include "core/conversions.h"

namespace tikos {

ClockTexts clockTexts(int hodina, int minuta, int sekunda) {
    ClockTexts t;
    t.hod_text = twoDigits(hodina);
    t.min_text = twoDigits(minuta);
    t.sek_text = twoDigits(sekunda);
    t.cas_text = t.hod_text + t.min_text + t.sek_text;
    return t;
}

std::int32_t odpocetSekundy(int sekunda) {
    return sekunda != 0 ? 60 - sekunda : 0;
}

std::int32_t odpocetMinuty(int alarmMinute, int minuta, int sekunda) {
    std::int32_t m = alarmMinute > minuta ? alarmMinute - minuta : alarmMinute + 60 - minuta;
    if (sekunda != 0) {
        m -= 1;
    }
    return m;
}

std::int32_t odpocetHodiny(int alarmHour, int alarmMinute, int hodina, int minuta) {
    std::int32_t h = 0;
    if (alarmHour > hodina) {
        h = alarmHour - hodina;
    } else if (alarmHour != hodina) {
        h = alarmHour + 24 - hodina;
    } else {
        h = alarmMinute > minuta ? 0 : 24;
    }
    if (alarmMinute <= minuta) {
        h -= 1;
    }
    return h;
}

Countdown odpocet(int alarmHour, int alarmMinute, int hodina, int minuta, int sekunda) {
    return {odpocetHodiny(alarmHour, alarmMinute, hodina, minuta),
            odpocetMinuty(alarmMinute, minuta, sekunda), odpocetSekundy(sekunda)};
}

std::string countdownLabelText(const Countdown& c) {
    return intToStr(c.zbyva_h) + "h " + intToStr(c.zbyva_m) + "m " + intToStr(c.zbyva_s) + "s).";
}

std::string trayHintText(std::string_view hourField, std::string_view minuteField,
                         const Countdown& c) {
    std::string hint = "Tikoš - ";
    hint += hourField;
    hint += "h ";
    hint += minuteField;
    hint += "m\rzbývá: ";
    hint += intToStr(c.zbyva_h) + "h " + intToStr(c.zbyva_m) + "m " + intToStr(c.zbyva_s) + "s";
    return hint;
}

} // namespace tikos
