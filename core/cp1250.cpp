/*
 * Converts text between UTF-8 and two other encodings, Windows-1250 and UTF-16 in either byte
 * order. Conversions go one character at a time through a code point: one shared decoder reads
 * UTF-8 and one shared encoder writes it. Broken input does not stop a conversion; it turns into a
 * replacement character and reading goes on. The code page's upper half is a single table, indexed
 * in one direction and searched in the other.
 */
#include "core/cp1250.h"

#include <array>
#include <cstdint>

namespace tikos {

namespace {

// Also fills the undefined slots of the table below, so a search of the table has to exclude it.
constexpr char32_t kReplacement = 0xFFFD;

// The upper half of Windows-1250; the lower half is ASCII.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x20AC, 0xFFFD, 0x201A, 0xFFFD, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0xFFFD, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 98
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

// The caller must pass a valid code point, as surrogates and values above U+10FFFF are not checked
// here. U+0160 takes the two-byte branch: 0xC0 | 5 and 0x80 | 0x20 give C5 A0.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one character at pos and moves past it. A broken sequence gives U+FFFD and moves past
// its first byte only, so the next character is still found.
char32_t nextUtf8(std::string_view text, std::size_t& pos) {
    // Needs pos below text.size(). The lead byte is consumed at once, so every call moves forward
    // and the callers' loops end.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    std::size_t extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this sequence length; a smaller result means an overlong
    // form, such as C0 80 for zero.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        return kReplacement;
    }
    // pos is already past the lead byte, so this keeps the loop below from reading beyond a
    // sequence cut off at the end.
    if (pos + extra > text.size()) {
        return kReplacement;
    }
    // The continuation bytes are read through pos + i while pos stays put, so a failure here or in
    // the range check leaves it just after the lead byte.
    for (std::size_t i = 0; i < extra; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if ((b & 0xC0) != 0x80) {
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return kReplacement;
    }
    pos += extra;
    return c;
}

void appendUnit(std::string& out, char16_t unit, bool bigEndian) {
    const auto hi = static_cast<char>(unit >> 8);
    const auto lo = static_cast<char>(unit & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

} // namespace

std::string cp1250ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        appendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kUpperHalf[b - 0x80]});
    }
    return out;
}

std::string utf8ToCp1250(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = nextUtf8(text, pos);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        // U+0160 is found at index 10 and becomes byte 8A.
        for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
            // Without the second test U+FFFD would match the first undefined slot and come out as
            // byte 81 instead of '?'.
            if (kUpperHalf[i] == c && c != kReplacement) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // Rounds down, so unitAt stays within the bytes; an odd last byte is dealt with after the
    // loop.
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                appendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only the unpaired unit is replaced; the one after it has not been consumed and is
        // decoded on its own in the next round.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : char32_t{u});
    }
    if (bytes.size() % 2 != 0) {
        appendUtf8(out, kReplacement);
    }
    return out;
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    // Two output bytes per input byte is the upper bound, reached by ASCII and by broken bytes.
    out.reserve(text.size() * 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = nextUtf8(text, pos);
        if (c >= 0x10000) {
            // At most 20 bits remain after the subtraction, ten for each surrogate.
            const char32_t v = c - 0x10000;
            appendUnit(out, static_cast<char16_t>(0xD800 + (v >> 10)), bigEndian);
            appendUnit(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)), bigEndian);
        } else {
            // The cast loses nothing: c is below 0x10000 here, and nextUtf8 does not return
            // surrogates.
            appendUnit(out, static_cast<char16_t>(c), bigEndian);
        }
    }
    return out;
}

} // namespace tikos
