#pragma once

#include "core/settings_store.h"

#include <filesystem>

namespace tikos::platform {

// A settings file in the Windows profile-file format ("[section]" lines, "key=value" lines),
// read and written the way the Windows profile functions do it:
// - section and key names match without regard to case (Czech letters too); blanks around
//   names and values do not count; one pair of matching quotes around a value is dropped;
// - the first of duplicate sections or keys wins; comment lines (";") and lines that mean
//   nothing are ignored on read and kept on rewrite;
// - a write replaces the first matching key's value or adds the key (and its section) and
//   keeps every other byte of the file, line endings included;
// - on disk: Windows-1250, or UTF-8 / UTF-16 when the file starts with that byte-order mark
//   (such a file is written back in its own encoding); a new file is Windows-1250 with CRLF.
// The file is read afresh at every call and replaced atomically at every change, so nothing is
// pending between calls. A failed change throws TikosError("Unable to write to <path>"), and a
// change that would make the file larger than a read takes throws TikosError naming the file and
// that limit; either leaves the old file as it was.
class IniFile : public SettingsStore {
public:
    // Remembers the path; touches no file.
    explicit IniFile(std::filesystem::path file);

    [[nodiscard]] const std::filesystem::path& path() const { return file_; }

    [[nodiscard]] std::optional<std::string> readText(std::string_view section,
                                                      std::string_view key) override;
    void writeString(std::string_view section, std::string_view key,
                     std::string_view value) override;
    // Removes every section of that name with all its lines; a missing file or section is no
    // error.
    void eraseSection(std::string_view section) override;

    // Whether a file (not a folder) exists at the path.
    [[nodiscard]] static bool exists(const std::filesystem::path& file);

private:
    std::filesystem::path file_;
};

} // namespace tikos::platform
