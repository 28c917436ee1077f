#pragma once

#include "platform/desktop_session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tikos::platform {

// What the command line asks for before any window is made. The program itself takes no options
// but these two; everything else goes to the toolkit (-platform, -display, -style, ...).
enum class CommandLineAction {
    Run,       // start as usual
    Help,      // print the usage and end
    Version,   // print the version and end
    NoDisplay, // there is no display to show a window on: say so and end
};

// --help / -h wins over --version / -v. Without either, NoDisplay when the toolkit would have to
// connect to a display and none is named: no DISPLAY, no WAYLAND_DISPLAY, no -display, and the
// platform chosen (QT_QPA_PLATFORM or -platform) is none or only xcb / wayland. A displayless
// platform chosen by the user (offscreen, minimal, vnc, ...) is left to the toolkit.
[[nodiscard]] CommandLineAction commandLineAction(const std::vector<std::string>& arguments,
                                                  const SessionEnvironment& session);

[[nodiscard]] std::string usageText();
[[nodiscard]] std::string versionText(std::string_view version);
[[nodiscard]] std::string noDisplayText();

// Answers the command line before the toolkit starts: the exit status when the program is to
// end (its text is printed, the usage and version on stdout, the missing display on stderr),
// nullopt when it is to run. The version is the one compiled into the program's resources.
[[nodiscard]] std::optional<int> answerCommandLine(int argc, char** argv);

} // namespace tikos::platform
