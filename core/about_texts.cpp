/*
 * Puts together fixed Czech wording as a new string on each call, with no state kept between
 * calls.
 */
#include "core/about_texts.h"

namespace tikos {

std::string aboutNoteText(std::string_view authorName) {
    std::string text = "Tento program je volně šířen.\r"
                       "Pokud chcete vyjádřit svůj dík, můžete zaslat peníze na tento účet:\r"
                       "\r"
                       "Tvůrce: ";
    // The name goes in unchanged, so a CR inside it would push the two labels below further down.
    text += authorName;
    text += "\rEmail:\rWeb:";
    return text;
}

std::string newVersionNoteText() {
    return "Program je volně šířen.\r\r"
           "Dobrovolný příspěvek jako poděkování lze zaslat na číslo účtu:";
}

std::string versionStatusText(int versionStatus) {
    switch (versionStatus) {
    case 0:
        return "Verze není aktuální.";
    case 1:
        return "Verze je aktuální.";
    case 2:
        return "Nepodařilo se zjistit aktuální verzi.";
    // A value such as -1 or 3 ends here without an error.
    default:
        return {};
    }
}

} // namespace tikos
