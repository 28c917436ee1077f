/*
 * Settles from the arguments and the session's environment whether the program runs or ends at
 * once. answerCommandLine copies argv, lets commandLineAction choose and prints the text that goes
 * with the choice; its result is an exit status, or nullopt to go on. The choice itself prints
 * nothing and depends only on the two values passed in.
 */
#include "platform/command_line.h"

#include "core/version.h"

#include <QFile>
#include <algorithm>
#include <cstdio>

namespace tikos::platform {
namespace {

// The value of a toolkit option given as "-name value", "-name=value" or the same with two
// dashes; nullopt when it is not given.
std::optional<std::string> toolkitOption(const std::vector<std::string>& arguments,
                                         std::string_view name) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view a = arguments[i];
        // Two dashes are tried first: "--platform" also starts with one, and would be left as
        // "-platform" and match nothing.
        if (a.rfind("--", 0) == 0) {
            a.remove_prefix(2);
        } else if (a.rfind('-', 0) == 0) {
            a.remove_prefix(1);
        } else {
            continue;
        }
        // An option given last, without a value, yields an empty string and not nullopt, so it
        // still counts as given.
        if (a == name) {
            return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
        }
        // The size test keeps the index in range, and the '=' test keeps "platformtheme=x" from
        // passing for "platform".
        if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=') {
            return std::string(a.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

// Whether every platform of the toolkit's list ("wayland;xcb", each maybe with ":options") needs a
// display; an empty choice is the toolkit's default, which does.
bool needsDisplay(std::string_view platforms) {
    while (true) {
        const std::size_t end = platforms.find(';');
        std::string_view name = platforms.substr(0, end);
        name = name.substr(0, name.find(':'));
        // One entry that is neither xcb nor wayland-like settles it: "xcb;offscreen:a" loses ":a"
        // and gives false. Empty entries are passed over, so "" gives true.
        if (!name.empty() && name != "xcb" && name.rfind("wayland", 0) != 0) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        platforms.remove_prefix(end + 1);
    }
}

} // namespace

CommandLineAction commandLineAction(const std::vector<std::string>& arguments,
                                    const SessionEnvironment& session) {
    const auto given = [&](std::string_view a, std::string_view b) {
        // An empty list has no program name to skip; stepping past its end would be undefined.
        return std::any_of(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                           [&](const std::string& x) { return x == a || x == b; });
    };
    // Help and version come before the display test, so both work in a session without one.
    if (given("--help", "-h")) {
        return CommandLineAction::Help;
    }
    if (given("--version", "-v")) {
        return CommandLineAction::Version;
    }
    // The option outweighs the environment even when its value is empty.
    const std::string platform = toolkitOption(arguments, "platform").value_or(session.qpaPlatform);
    const bool displayNamed = !session.display.empty() || !session.waylandDisplay.empty() ||
                              toolkitOption(arguments, "display").has_value();
    if (!displayNamed && needsDisplay(platform)) {
        return CommandLineAction::NoDisplay;
    }
    return CommandLineAction::Run;
}

std::string usageText() {
    return "Použití: tikos [--help | --version]\n"
           "\n"
           "Budík Tikoš: velké hodiny, odpočet a buzení v oznamovací oblasti.\n"
           "Spouští se bez voleb; čas buzení a nastavení se mění v jeho okně.\n"
           "\n"
           "  -h, --help     vypíše tuto nápovědu a skončí\n"
           "  -v, --version  vypíše verzi a skončí\n"
           "\n"
           "Další volby převezme grafická knihovna Qt (například -platform, -display).\n";
}

std::string versionText(std::string_view version) {
    return "Tikoš " + versionWithDate(version) + "\n";
}

std::string noDisplayText() {
    return "Tikoš: není k dispozici žádný displej (není nastavena proměnná DISPLAY ani "
           "WAYLAND_DISPLAY).\n"
           "Tikoš je program s okny a potřebuje grafické prostředí.\n";
}

std::optional<int> answerCommandLine(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    switch (commandLineAction(arguments, currentSessionEnvironment())) {
    case CommandLineAction::Run:
        return std::nullopt;
    case CommandLineAction::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case CommandLineAction::Version: {
        // If the resource cannot be opened, the version text is made from an empty version and the
        // status is still 0.
        QFile file(QStringLiteral(":/VERZE"));
        const QByteArray version =
            file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
        std::fputs(versionText(version.toStdString()).c_str(), stdout);
        return 0;
    }
    case CommandLineAction::NoDisplay:
        std::fputs(noDisplayText().c_str(), stderr);
        return 1;
    }
    return std::nullopt;
}

} // namespace tikos::platform
