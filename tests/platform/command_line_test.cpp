/*
 * Checks what the program decides from its arguments and environment before the toolkit starts:
 * run, print help, print the version, or say that there is no display. Both inputs are passed in
 * as values, so the display of the machine running the test plays no part. A second test compares
 * the Czech texts.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos::platform {
namespace {

using A = CommandLineAction;

TEST(CommandLine, HelpVersionAndAMissingDisplayAreToldBeforeTheToolkitStarts) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        SessionEnvironment env; // QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE
        A action;
    };
    // The first argument is the program's own name and is not read as an option, so a row with
    // "--help" alone in the list is an ordinary start.
    const std::vector<std::string> none{"tikos"};
    const SessionEnvironment x11{"", ":0", "", "x11"};
    const SessionEnvironment nothing{"", "", "", ""};
    // Help comes before version, and both before the question of a display. A platform in the
    // arguments beats QT_QPA_PLATFORM. What follows a colon does not count, so "offscreen:nofonts"
    // runs. In a list, "xcb;minimal" runs thanks to its last entry, while "wayland;xcb" needs a
    // display.
    const auto cases = std::to_array<Case>({
        {"an ordinary start", none, x11, A::Run},
        {"Wayland only", none, {"", "", "wayland-0", "wayland"}, A::Run},
        {"no display at all", none, nothing, A::NoDisplay},
        {"a session type names no display", none, {"", "", "", "x11"}, A::NoDisplay},
        {"--help", {"tikos", "--help"}, x11, A::Help},
        {"-h", {"tikos", "-h"}, x11, A::Help},
        {"--version", {"tikos", "--version"}, x11, A::Version},
        {"-v", {"tikos", "-v"}, x11, A::Version},
        {"help without a display", {"tikos", "--help"}, nothing, A::Help},
        {"version without a display", {"tikos", "--version"}, nothing, A::Version},
        {"help wins over version", {"tikos", "--version", "--help"}, nothing, A::Help},
        {"the program's own name is no option", {"--help"}, x11, A::Run},
        {"an unknown option goes to the toolkit", {"tikos", "-style", "fusion"}, x11, A::Run},
        {"displayless QT_QPA_PLATFORM", none, {"offscreen", "", "", ""}, A::Run},
        {"displayless platform with options", none, {"offscreen:nofonts", "", "", ""}, A::Run},
        {"QT_QPA_PLATFORM=xcb without DISPLAY", none, {"xcb", "", "", ""}, A::NoDisplay},
        {"a list of display platforms", none, {"wayland;xcb", "", "", ""}, A::NoDisplay},
        {"a list ending displayless", none, {"xcb;minimal", "", "", ""}, A::Run},
        {"-platform offscreen", {"tikos", "-platform", "offscreen"}, nothing, A::Run},
        {"--platform=vnc", {"tikos", "--platform=vnc"}, nothing, A::Run},
        {"-platform wins over QT_QPA_PLATFORM",
         {"tikos", "-platform", "xcb"},
         {"offscreen", "", "", ""},
         A::NoDisplay},
        {"-display names an X server", {"tikos", "-display", ":3"}, nothing, A::Run},
        {"-platform without its value", {"tikos", "-platform"}, nothing, A::NoDisplay},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(commandLineAction(c.args, c.env), c.action);
    }
}

TEST(CommandLine, TheTextsAreCzechAndTheVersionCarriesItsDate) {
    // The first six digits are year, month and day: 15, 11, 25 become 25/11/2015.
    EXPECT_EQ(versionText("1511250"), "Tikoš 1511250 (25/11/2015)\n");
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with".
    EXPECT_EQ(usageText().rfind("Použití: tikos [--help | --version]\n", 0), 0U);
    EXPECT_NE(noDisplayText().find("není k dispozici žádný displej"), std::string::npos);
}

} // namespace
} // namespace tikos::platform
