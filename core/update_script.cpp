#include "core/update_script.h"

#include "core/cp1250.h"

#include <algorithm>
#include <stdexcept>

namespace tikos {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Control characters, the quote, the percent sign and the path separators. (The C1 controls have
// no place in Windows-1250, so the round trip below refuses them.)
bool hasForbiddenCharacter(std::string_view utf8) {
    return std::ranges::any_of(utf8, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F || c == '"' || c == '%' || c == '/' || c == '\\';
    });
}

// The name in Windows-1250, or nullopt when it is not safe to write into the script. The
// converter turns what the code page lacks, and broken UTF-8, into '?', so a name that does not
// come back unchanged has no exact Windows-1250 form.
std::optional<std::string> encodeSafeName(std::string_view utf8Name) {
    if (utf8Name.empty() || utf8Name == "." || utf8Name == ".." ||
        hasForbiddenCharacter(utf8Name)) {
        return std::nullopt;
    }
    std::string encoded = utf8ToCp1250(utf8Name);
    if (cp1250ToUtf8(encoded) != utf8Name) {
        return std::nullopt;
    }
    return encoded;
}

} // namespace

bool isSafeScriptFileName(std::string_view utf8Name) {
    return encodeSafeName(utf8Name).has_value();
}

std::string updateScriptText(std::string_view exeFileName) {
    const auto name = encodeSafeName(exeFileName);
    if (!name) {
        throw std::invalid_argument("the executable's name cannot be written into the script");
    }
    std::string text = "chcp 1250\r\n"
                       "sleep 3\r\n"
                       "move ";
    text.append(kUpdateTempFileName).append(" \"").append(*name).append("\" >nul\r\n");
    text.append("del \"%~f0\" && EXIT.Text\r\n");
    return text;
}

std::optional<std::string> scriptNameFromCp1250(std::string_view cp1250Name) {
    std::string name = cp1250ToUtf8(cp1250Name);
    if (name.find(kReplacementCharacter) != std::string::npos) {
        return std::nullopt; // one of the bytes the code page leaves undefined
    }
    return name;
}

} // namespace tikos
