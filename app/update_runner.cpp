// tikos-updater <script> <public key> <running version>: runs the replacement script
// "aktualizace.cmd" that Tikoš writes when it closes after a download, moving the downloaded build
// into place only when it is still a build signed with that key and newer than that version. The
// program starts it and ends at once, so the runner leaves the program's session first and carries
// on alone; the script's own pause gives the program time to end before its executable is replaced.

#include "platform/script_runner.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tikos::platform;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << kUpdateRunnerName << " <script> <public-key-hex> <version>\n";
        return kScriptRefused;
    }
    const BuildCheck check{argv[2], argv[3]};
    std::error_code ec;
    const fs::path script = fs::absolute(argv[1], ec);
    const auto commands = ec ? std::nullopt : readUpdateScript(script);
    if (!commands) {
        return kScriptRefused;
    }

    // Detach: the child, in a session of its own, outlives whoever started us.
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return kScriptCommandFailed;
    }
    if (child > 0) {
        return kScriptDone;
    }
    ::setsid();
    std::signal(SIGHUP, SIG_IGN);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::close(devNull);
    }
    if (::chdir(script.parent_path().c_str()) != 0) {
        std::perror("chdir");
    }
    return runUpdateScript(*commands, script, check);
}
