#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tikos::platform {

// Reads a file that the program takes data from at start (a font face, say) only when no one
// but root and the user can have put it there: a regular file owned by one of them and writable
// by no one else, in folders that no one else may write, through no link that sits in such a
// folder. Anything else, a missing file included, gives nothing; so does a file over maxBytes.
[[nodiscard]] std::optional<std::string> readTrustedFile(const std::filesystem::path& path,
                                                         std::size_t maxBytes);

} // namespace tikos::platform
