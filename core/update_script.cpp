#include "core/update_script.h"

#include <array>
#include <stdexcept>

namespace tikos {

namespace {

// Windows-1250, bytes 0x80-0xFF; 0 marks the five bytes with no character. Only the script's one
// name needs this, so a table here beats pulling in a general converter.
constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, // 80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // F8
};

// One code point from the front of text; nullopt on malformed, overlong or surrogate UTF-8.
std::optional<char32_t> nextCodePoint(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        length = 1;
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    text.remove_prefix(length);
    return cp;
}

std::optional<char> toCp1250(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<char>(cp);
    }
    for (std::size_t i = 0; i < kCp1250High.size(); ++i) {
        if (kCp1250High[i] != 0 && kCp1250High[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isForbidden(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || cp == U'"' || cp == U'%' || cp == U'/' || cp == U'\\';
}

// The name in Windows-1250, or nullopt when it is not safe to write into the script.
std::optional<std::string> encodeSafeName(std::string_view utf8Name) {
    if (utf8Name.empty() || utf8Name == "." || utf8Name == "..") {
        return std::nullopt;
    }
    std::string out;
    while (!utf8Name.empty()) {
        const auto cp = nextCodePoint(utf8Name);
        if (!cp || isForbidden(*cp)) {
            return std::nullopt;
        }
        const auto byte = toCp1250(*cp);
        if (!byte) {
            return std::nullopt;
        }
        out += *byte;
    }
    return out;
}

} // namespace

bool isSafeScriptFileName(std::string_view utf8Name) {
    return encodeSafeName(utf8Name).has_value();
}

std::string updateScriptText(std::string_view exeFileName) {
    const auto name = encodeSafeName(exeFileName);
    if (!name) {
        throw std::invalid_argument("the executable's name cannot be written into the script");
    }
    std::string text = "chcp 1250\r\n"
                       "sleep 3\r\n"
                       "move ";
    text.append(kUpdateTempFileName).append(" \"").append(*name).append("\" >nul\r\n");
    text.append("del \"%~f0\" && EXIT.Text\r\n");
    return text;
}

std::optional<std::string> scriptNameFromCp1250(std::string_view cp1250Name) {
    std::string out;
    for (const char c : cp1250Name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        const char16_t cp = kCp1250High[byte - 0x80];
        if (cp == 0) {
            return std::nullopt;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace tikos
