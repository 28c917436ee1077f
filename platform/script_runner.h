#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tikos::platform {

// The replacement script "aktualizace.cmd" is run by a small runner of our own that knows only
// the commands this script uses, and only in the order and form the program writes them:
//
//   chcp N                      accepted, does nothing (the lines are always Windows-1250)
//   sleep N                     waits N seconds
//   move SRC "DST" >nul         renames SRC over DST in the script's folder; the result keeps
//                               DST's permission bits (or the runner's own, when DST was absent).
//                               SRC is checked again immediately before: it must be a regular
//                               file, signed with the program's key as a build newer than the
//                               running one, or nothing is moved
//   del "%~f0" && EXIT.Text     deletes the script itself; %~f0 is its full path, and EXIT.Text
//                               after a successful delete is an unknown command that does nothing
//
// Each line ends in CR LF. Nothing is expanded but %~f0. A script of any other shape is refused
// as a whole before any of it runs.

// The runner program, installed beside the executable.
inline constexpr std::string_view kUpdateRunnerName = "tikos-aktualizace";

struct UpdateScript {
    int codePage = 0;
    int pauseSeconds = 0;
    std::string source; // file names in UTF-8, no folder
    std::string target;
};

// The script's commands; nullopt when the bytes are not of the shape above.
[[nodiscard]] std::optional<UpdateScript> parseUpdateScript(std::string_view bytes);
// The same for the script file; nullopt, with the reason on stderr, when it cannot be read or
// is not of the shape above.
[[nodiscard]] std::optional<UpdateScript> readUpdateScript(const std::filesystem::path& scriptPath);

// What the file to be moved must be: signed with this public key, as a build newer than this
// version (the program that wrote the script).
struct BuildCheck {
    std::string publicKeyHex;
    std::string runningVersion;
};

inline constexpr int kScriptDone = 0;          // every command succeeded
inline constexpr int kScriptCommandFailed = 1; // a command failed; the lines after it still ran
inline constexpr int kScriptRefused = 2;       // unreadable or not of the shape: nothing ran

// Runs the parsed commands of the script at scriptPath, as the command interpreter would: a
// failing command is reported on stderr and the next line runs. Returns kScriptDone or
// kScriptCommandFailed.
int runUpdateScript(const UpdateScript& script, const std::filesystem::path& scriptPath,
                    const BuildCheck& check);
// Reads, checks and runs the script. Returns one of the three results above.
int runUpdateScript(const std::filesystem::path& scriptPath, const BuildCheck& check);

// Writes "aktualizace.cmd" into folder for the executable named exeFileName (which must pass
// isSafeScriptFileName) and returns its path. The file is made anew: whatever lies under its name
// (an old script, a link) is removed first, never written through. Throws TikosError
// "Cannot create file \"<path>\". <reason>" when it cannot be written.
std::filesystem::path writeUpdateScript(const std::filesystem::path& folder,
                                        std::string_view exeFileName);

// Starts the runner program on the script, detached, in the script's folder, so that it outlives
// the program: "tikos-aktualizace <script> <public key> <running version>". False when it could
// not be started.
bool startUpdateScript(const std::filesystem::path& scriptPath, const std::filesystem::path& runner,
                       const BuildCheck& check);

} // namespace tikos::platform
