#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tikos::test {

// A whole file's bytes; empty when it cannot be read.
[[nodiscard]] std::string slurp(const std::filesystem::path& file);
// Writes the bytes as the whole file; false when that failed.
bool spit(const std::filesystem::path& file, std::string_view bytes);

} // namespace tikos::test
