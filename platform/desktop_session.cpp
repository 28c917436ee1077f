#include "platform/desktop_session.h"

#include <algorithm>
#include <cstdlib>

namespace tikos::platform {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

SessionEnvironment currentSessionEnvironment() {
    return {environment("QT_QPA_PLATFORM"), environment("DISPLAY"), environment("WAYLAND_DISPLAY"),
            environment("XDG_SESSION_TYPE")};
}

bool preferX11(const std::vector<std::string>& arguments, const SessionEnvironment& session) {
    // The toolkit reads "-platform name", "-platform=name" and the same with two dashes.
    const bool platformArgument =
        std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
            return a == "-platform" || a == "--platform" || a.rfind("-platform=", 0) == 0 ||
                   a.rfind("--platform=", 0) == 0;
        });
    if (platformArgument || !session.qpaPlatform.empty()) {
        return false;
    }
    const bool wayland = !session.waylandDisplay.empty() || session.sessionType == "wayland";
    return wayland && !session.display.empty();
}

} // namespace tikos::platform
