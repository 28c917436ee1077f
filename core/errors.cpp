#include "core/errors.h"

namespace tikos {

std::string formatMessage(std::string_view pattern, std::string_view arg) {
    std::string out(pattern);
    if (auto at = out.find("%s"); at != std::string::npos) {
        out.replace(at, 2, arg);
    }
    return out;
}

TikosError notAnInteger(std::string_view text) {
    return TikosError(formatMessage("'%s' is not a valid integer value", text));
}

} // namespace tikos
