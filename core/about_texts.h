#pragma once

#include <string>
#include <string_view>

namespace tikos {

// The fixed texts of the About and new-version windows. Lines are separated by a single CR, as
// the windows have always stored them; only the display turns CR into its own line break.

// The About window's note, six lines: the free-program line, the donation line (the account
// field stands at its end), an empty line, "Tvůrce: " + author, "Email:" and "Web:" (the two
// links continue the last two lines).
[[nodiscard]] std::string aboutNoteText(std::string_view authorName);

// The new-version window's note: the free-program line, an empty line, the donation line.
[[nodiscard]] std::string newVersionNoteText();

// The status line of the About window while an update check runs.
inline constexpr const char* kCheckRunningText = "Zjišťuji aktuální verzi…";

// The status line of the About window for a value of versionStatus (0, 1, 2); empty for others.
[[nodiscard]] std::string versionStatusText(int versionStatus);

} // namespace tikos
