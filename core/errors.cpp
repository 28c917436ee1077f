#include "core/errors.h"

namespace tikos {

std::string formatMessage(std::string_view pattern, std::string_view arg) {
    std::string out(pattern);
    if (auto at = out.find("%s"); at != std::string::npos) {
        out.replace(at, 2, arg);
    }
    return out;
}

std::string shortenedForDisplay(std::string_view text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte that does not continue a UTF-8 sequence.
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            if (chars == maxChars) {
                return std::string(text.substr(0, i)) + "…";
            }
            ++chars;
        }
    }
    return std::string(text);
}

InvalidDataType invalidDataType(std::string_view key) {
    // Not braces: the constructor, inherited from std::runtime_error, is explicit.
    // NOLINTNEXTLINE(modernize-return-braced-init-list)
    return InvalidDataType(formatMessage("Invalid data type for '%s'", key));
}

TikosError notAnInteger(std::string_view text) {
    // Not braces: the constructor, inherited from std::runtime_error, is explicit.
    // NOLINTNEXTLINE(modernize-return-braced-init-list)
    return TikosError(formatMessage("'%s' is not a valid integer value", text));
}

} // namespace tikos
