/*
 * Checks when preferX11 chooses X11: in a Wayland session that also has an X display, unless the
 * user named a platform in the arguments or the environment. Everything it decides from is passed
 * in, so the desktop under the test does not matter.
 */
#include "platform/desktop_session.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos::platform {
namespace {

TEST(DesktopSession, X11IsChosenOnWaylandWithXWaylandUnlessTheUserChose) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        SessionEnvironment env;
        bool x11;
    };
    const std::vector<std::string> none{"tikos"};
    // WAYLAND_DISPLAY or the session type alone marks a Wayland session, but DISPLAY must be set
    // too. The last row has an option that merely begins with "-platform"; matching by prefix
    // would take it for the user's choice.
    const auto cases = std::to_array<Case>({
        {"Wayland with XWayland", none, {"", ":0", "wayland-0", "wayland"}, true},
        {"Wayland display only named", none, {"", ":1", "wayland-0", ""}, true},
        {"Wayland session type only", none, {"", ":0", "", "wayland"}, true},
        {"Wayland without XWayland", none, {"", "", "wayland-0", "wayland"}, false},
        {"X11 session", none, {"", ":0", "", "x11"}, false},
        {"no session at all", none, {"", "", "", ""}, false},
        {"user's QT_QPA_PLATFORM", none, {"wayland", ":0", "wayland-0", "wayland"}, false},
        {"user's -platform", {"tikos", "-platform", "wayland"}, {"", ":0", "wayland-0", ""}, false},
        {"user's --platform",
         {"tikos", "--platform", "wayland"},
         {"", ":0", "wayland-0", ""},
         false},
        {"user's -platform=", {"tikos", "-platform=wayland"}, {"", ":0", "wayland-0", ""}, false},
        {"an unrelated argument", {"tikos", "-platformtheme"}, {"", ":0", "wayland-0", ""}, true},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(preferX11(c.args, c.env), c.x11);
    }
}

} // namespace
} // namespace tikos::platform
