#pragma once

#include <string>
#include <string_view>

namespace tikos {

// Text encodings of the settings files. Inside the program every text is UTF-8; the INI file of
// a Czech system is Windows-1250 on disk, or UTF-16 / UTF-8 when it starts with a byte-order mark.

// Windows-1250 bytes to UTF-8. The five bytes the code page leaves undefined (81, 83, 88, 90, 98)
// become U+FFFD.
[[nodiscard]] std::string cp1250ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1250. A character the code page lacks, and every broken UTF-8 sequence,
// becomes '?', as the system's own conversion does for profile files.
[[nodiscard]] std::string utf8ToCp1250(std::string_view text);

// UTF-16 bytes (no byte-order mark) to UTF-8. Unpaired surrogates and an odd last byte become
// U+FFFD.
[[nodiscard]] std::string utf16ToUtf8(std::string_view bytes, bool bigEndian);

// UTF-8 to UTF-16 bytes without a byte-order mark; broken UTF-8 becomes U+FFFD.
[[nodiscard]] std::string utf8ToUtf16(std::string_view text, bool bigEndian);

} // namespace tikos
