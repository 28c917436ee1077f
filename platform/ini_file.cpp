#include "platform/ini_file.h"

#include "core/cp1250.h"
#include "core/errors.h"
#include "platform/store_paths.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace tikos::platform {

namespace {

enum class Encoding { Cp1250, Utf8, Utf16Le, Utf16Be };

// One line of the file as it lies on disk, so that lines this program does not change are
// written back byte for byte, whatever they hold.
struct Line {
    std::string raw;  // the line's bytes in the file's encoding, without the line break
    std::string eol;  // the line break's bytes; empty on a last line without one
    std::string text; // the line decoded to UTF-8
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed, quotes still on
};

bool isBlankChar(char c) {
    // 0x1A is the old end-of-file mark that some editors leave behind.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlankChar(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlankChar(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

QString folded(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded();
}

Parsed parse(const std::string& text) {
    Parsed p;
    const std::string_view line = trim(text);
    if (line.empty()) {
        p.kind = Kind::Blank;
    } else if (line.front() == ';') {
        p.kind = Kind::Comment;
    } else if (line.front() == '[') {
        if (const auto close = line.find(']'); close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = trim(line.substr(1, close - 1));
        }
    } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
        const std::string_view name = trim(line.substr(0, eq));
        if (!name.empty()) {
            p.kind = Kind::Key;
            p.name = name;
            p.value = trim(line.substr(eq + 1));
        }
    }
    return p;
}

// One pair of matching quotes around the whole value is not part of it.
std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

struct Document {
    Encoding encoding = Encoding::Cp1250;
    std::string bom;
    std::vector<Line> lines;

    [[nodiscard]] std::string decode(std::string_view bytes) const {
        switch (encoding) {
        case Encoding::Cp1250:
            return cp1250ToUtf8(bytes);
        case Encoding::Utf8:
            return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                .toStdString();
        case Encoding::Utf16Le:
            return utf16ToUtf8(bytes, false);
        case Encoding::Utf16Be:
            return utf16ToUtf8(bytes, true);
        }
        return {};
    }

    [[nodiscard]] std::string encode(std::string_view text) const {
        switch (encoding) {
        case Encoding::Cp1250:
            return utf8ToCp1250(text);
        case Encoding::Utf8:
            return std::string(text);
        case Encoding::Utf16Le:
            return utf8ToUtf16(text, false);
        case Encoding::Utf16Be:
            return utf8ToUtf16(text, true);
        }
        return {};
    }

    // New lines take the file's own line break; a new file gets CRLF.
    [[nodiscard]] std::string newLineBreak() const {
        for (const Line& line : lines) {
            if (!line.eol.empty()) {
                return line.eol;
            }
        }
        return encode("\r\n");
    }

    // Before lines are added at the end, the last line needs its break. Half a UTF-16 unit
    // left by a truncated file is made whole first, or everything after it would be shifted.
    void breakLastLine() {
        if (lines.empty() || !lines.back().eol.empty()) {
            return;
        }
        const std::string eol = newLineBreak();
        const bool wide = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
        if (wide && lines.back().raw.size() % 2 != 0) {
            lines.back().raw += '\0';
        }
        lines.back().eol = eol;
    }

    [[nodiscard]] Line makeLine(std::string_view text) const {
        return Line{encode(text), newLineBreak(), std::string(text)};
    }

    [[nodiscard]] std::string bytes() const {
        std::string out = bom;
        for (const Line& line : lines) {
            out += line.raw;
            out += line.eol;
        }
        return out;
    }

    // Index of the header of the first section with that name, or npos.
    [[nodiscard]] std::size_t findSection(const QString& name) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Parsed p = parse(lines[i].text);
            if (p.kind == Kind::Section && folded(p.name) == name) {
                return i;
            }
        }
        return std::string::npos;
    }

    // One past the last line of the section whose header is at index header.
    [[nodiscard]] std::size_t sectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines.size() && parse(lines[i].text).kind != Kind::Section) {
            ++i;
        }
        return i;
    }
};

Document splitLines(std::string_view bytes) {
    Document doc;
    std::size_t unit = 1;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        doc.encoding = Encoding::Utf8;
        doc.bom = bytes.substr(0, 3);
    } else if (bytes.starts_with("\xFF\xFE")) {
        doc.encoding = Encoding::Utf16Le;
        doc.bom = bytes.substr(0, 2);
        unit = 2;
    } else if (bytes.starts_with("\xFE\xFF")) {
        doc.encoding = Encoding::Utf16Be;
        doc.bom = bytes.substr(0, 2);
        unit = 2;
    }
    bytes.remove_prefix(doc.bom.size());

    // A code unit equal to a line feed or carriage return, in the file's encoding.
    const bool bigEndian = doc.encoding == Encoding::Utf16Be;
    auto unitIs = [&](std::size_t at, char c) {
        if (unit == 1) {
            return bytes[at] == c;
        }
        return bytes[at + (bigEndian ? 1 : 0)] == c && bytes[at + (bigEndian ? 0 : 1)] == '\0';
    };

    // One allocation for all the lines and the two a write may add: growing by doubling would
    // hold up to twice their room.
    doc.lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 3);
    std::size_t start = 0;
    std::size_t at = 0;
    while (at + unit <= bytes.size()) {
        if (!unitIs(at, '\n')) {
            at += unit;
            continue;
        }
        std::size_t end = at;
        if (end >= start + unit && unitIs(end - unit, '\r')) {
            end -= unit;
        }
        const std::string_view raw = bytes.substr(start, end - start);
        doc.lines.push_back(Line{std::string(raw), std::string(bytes.substr(end, at + unit - end)),
                                 doc.decode(raw)});
        at += unit;
        start = at;
    }
    if (start < bytes.size()) {
        // The last line without a break; with UTF-16 a truncated file may end in half a unit.
        const std::string_view raw = bytes.substr(start);
        doc.lines.push_back(Line{std::string(raw), {}, doc.decode(raw)});
    }
    return doc;
}

// A value ends at a line break: anything after it would become lines of its own.
std::string_view oneLine(std::string_view value) {
    return value.substr(0, value.find_first_of("\r\n"));
}

// A settings file holds a few hundred bytes; each of its lines costs about a hundred bytes here.
constexpr std::size_t kMaxIniFileBytes = std::size_t{512} * 1024;

// A file far larger than any settings file is refused with its name, not read into memory.
FileContent readIni(const std::filesystem::path& file) {
    return readStoreFile(file, kMaxIniFileBytes);
}

} // namespace

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {}

bool IniFile::exists(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec) && !std::filesystem::is_directory(file, ec);
}

std::optional<std::string> IniFile::readText(std::string_view section, std::string_view key) {
    const FileContent content = readIni(file_);
    if (content.state != FileRead::Read) {
        return std::nullopt;
    }
    const Document doc = splitLines(content.bytes);
    const std::size_t header = doc.findSection(folded(trim(section)));
    if (header == std::string::npos) {
        return std::nullopt;
    }
    const QString wanted = folded(trim(key));
    const std::size_t end = doc.sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Parsed p = parse(doc.lines[i].text);
        if (p.kind == Kind::Key && folded(p.name) == wanted) {
            return unquote(p.value);
        }
    }
    return std::nullopt;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const auto fail = [this] {
        return TikosError(formatMessage("Unable to write to %s", file_.string()));
    };
    const FileContent content = readIni(file_);
    if (content.state == FileRead::Unreadable) {
        // Replacing a file we cannot read would lose whatever it holds.
        throw fail();
    }
    Document doc = splitLines(content.bytes);

    const std::string_view sectionName = trim(section);
    const std::string_view keyName = trim(key);
    const std::string newValue(oneLine(value));

    const std::size_t header = doc.findSection(folded(sectionName));
    if (header == std::string::npos) {
        doc.breakLastLine();
        doc.lines.push_back(doc.makeLine("[" + std::string(sectionName) + "]"));
        doc.lines.push_back(doc.makeLine(std::string(keyName) + "=" + newValue));
    } else {
        const QString wanted = folded(keyName);
        const std::size_t end = doc.sectionEnd(header);
        std::size_t insertAt = header + 1;
        bool replaced = false;
        for (std::size_t i = header + 1; i < end; ++i) {
            const Parsed p = parse(doc.lines[i].text);
            if (p.kind != Kind::Key) {
                continue;
            }
            if (folded(p.name) == wanted) {
                // The key keeps its spelling in the file; only its value changes.
                const std::string text = p.name + "=" + newValue;
                if (text == doc.lines[i].text) {
                    return;
                }
                doc.lines[i].raw = doc.encode(text);
                doc.lines[i].text = text;
                replaced = true;
                break;
            }
            insertAt = i + 1;
        }
        if (!replaced) {
            // After the section's last key, so that comments and blank lines that lead into
            // the next section stay with it.
            Line line = doc.makeLine(std::string(keyName) + "=" + newValue);
            if (insertAt == doc.lines.size()) {
                doc.breakLastLine();
            }
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                             std::move(line));
        }
    }
    if (!replaceStoreFile(file_, doc.bytes(), kMaxIniFileBytes)) {
        throw fail();
    }
}

void IniFile::eraseSection(std::string_view section) {
    const FileContent content = readIni(file_);
    if (content.state == FileRead::Missing) {
        return;
    }
    const auto fail = [this] {
        return TikosError(formatMessage("Unable to write to %s", file_.string()));
    };
    if (content.state == FileRead::Unreadable) {
        throw fail();
    }
    Document doc = splitLines(content.bytes);
    const QString wanted = folded(trim(section));
    bool erased = false;
    // Every section of that name goes, so that no duplicate further down comes to light; one
    // pass over the lines, however many duplicates there are.
    std::vector<Line> kept;
    kept.reserve(doc.lines.size());
    bool inErased = false;
    for (Line& line : doc.lines) {
        const Parsed p = parse(line.text);
        if (p.kind == Kind::Section) {
            inErased = folded(p.name) == wanted;
        }
        if (inErased) {
            erased = true;
        } else {
            kept.push_back(std::move(line));
        }
    }
    doc.lines = std::move(kept);
    if (erased && !replaceStoreFile(file_, doc.bytes(), kMaxIniFileBytes)) {
        throw fail();
    }
}

} // namespace tikos::platform
