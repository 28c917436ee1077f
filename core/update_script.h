#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tikos {

// The downloaded build waits under this name until the script moves it over the executable.
inline constexpr std::string_view kUpdateTempFileName = "Tikos.tmp";
// The replacement script, written beside the executable at the close after a download.
inline constexpr std::string_view kUpdateScriptFileName = "aktualizace.cmd";

// Whether an executable file name (UTF-8, no folder) can stand inside the quotes of the script's
// move line and reach the file unchanged: not empty, valid UTF-8, every character representable
// in Windows-1250, and none of: a double quote, a line break or other control character, a
// percent sign (the command interpreter expands %...% even inside quotes), a path separator,
// "." or "..". An unsafe name means the update is not applied.
[[nodiscard]] bool isSafeScriptFileName(std::string_view utf8Name);

// The exact bytes of "aktualizace.cmd" for an executable named exeFileName (UTF-8): four lines in
// Windows-1250, each ended by CR LF, no byte-order mark:
//   chcp 1250
//   sleep 3
//   move Tikos.tmp "<exeFileName>" >nul
//   del "%~f0" && EXIT.Text
// Throws std::invalid_argument for a name that isSafeScriptFileName rejects.
[[nodiscard]] std::string updateScriptText(std::string_view exeFileName);

// The name carried by a script line in Windows-1250, back in UTF-8; nullopt for a byte with no
// character in that code page.
[[nodiscard]] std::optional<std::string> scriptNameFromCp1250(std::string_view cp1250Name);

} // namespace tikos
