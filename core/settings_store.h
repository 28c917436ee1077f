#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tikos {

// Section/key access that both settings stores (the INI file and the key tree) give. Names and
// values are UTF-8. The value forms live here, once, so both stores read and write the same text.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored text, or nothing when the file, section or key is missing. A value of a type
    // that is not text throws InvalidDataType("Invalid data type for '<key>'").
    [[nodiscard]] virtual std::optional<std::string> readText(std::string_view section,
                                                              std::string_view key) = 0;
    // Throws TikosError with the store's own message when the write fails.
    virtual void writeString(std::string_view section, std::string_view key,
                             std::string_view value) = 0;
    virtual void eraseSection(std::string_view section) = 0;

    // Value forms.
    [[nodiscard]] bool readBool(std::string_view section, std::string_view key, bool def);
    [[nodiscard]] std::int32_t readInteger(std::string_view section, std::string_view key,
                                           std::int32_t def);
    [[nodiscard]] std::string readString(std::string_view section, std::string_view key,
                                         std::string_view def);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
};

// The integer form of a stored value: leading blanks, one sign, then decimal digits, or
// hexadecimal digits after "$", "x" or "0x" (either case). Nothing when it does not fit 32 bits
// or holds anything else.
[[nodiscard]] std::optional<std::int32_t> parseStoredInteger(std::string_view text);

} // namespace tikos
