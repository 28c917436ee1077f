/*
 * Copies whole files to and from memory in binary mode, so line endings stay untouched.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace tikos::test {

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that did not open reads as end-of-file at once, giving an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool spit(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

} // namespace tikos::test
