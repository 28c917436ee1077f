#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tikos {

// An error that ends the running handler and reaches the user as a message box titled "Tikoš".
// The text is stored without the closing full stop; the report adds it.
class TikosError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Invalid data type for '%s'": a stored value of a kind that cannot be read as the one asked for.
// The settings save takes it as a value that differs, and writes the right kind over it.
class InvalidDataType : public TikosError {
public:
    using TikosError::TikosError;
};
[[nodiscard]] InvalidDataType invalidDataType(std::string_view key);

// "'%s' is not a valid integer value"
[[nodiscard]] TikosError notAnInteger(std::string_view text);

// A text from outside the program (a server's answer) as a message may show it: its beginning,
// at most maxChars characters of UTF-8, and "…" when there was more.
[[nodiscard]] std::string shortenedForDisplay(std::string_view text, std::size_t maxChars = 100);

// Replaces the first "%s" of a message pattern.
[[nodiscard]] std::string formatMessage(std::string_view pattern, std::string_view arg);

} // namespace tikos
