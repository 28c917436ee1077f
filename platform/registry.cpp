/*
 * Turns registry export text into a tree of keys and back, and gives INI-like section access on
 * top of it. Reads and writes through RegIniFile reload the tree from its file, find the open key
 * again by its stored names, then look up a value or change the tree and save it. Loading goes
 * through decodeFile and fromText, where parseData turns a value into raw bytes; saving goes
 * through toText, writeKey and valueLine. Pointers to keys hold only until the tree is reloaded or
 * siblings are added or removed, so the open key is kept as names, not as a pointer.
 */
#include "platform/registry.h"

#include "core/conversions.h"

#include "core/cp1250.h"
#include "core/errors.h"
#include "platform/store_paths.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace tikos::platform {

namespace {

// Written first by toText. fromText does not check it: the line starts with neither a bracket, a
// quote nor '@', so it is skipped like any other unknown line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kCrLf = "\r\n";

// The form in which names are compared: without regard to case, Czech letters too.
std::string folded(std::string_view name) {
    // Pure ASCII names are folded in place without going through QString. Both branches must agree
    // on ASCII letters, since the result is the key of the subkey and value indexes.
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string out(name);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .toCaseFolded()
        .toStdString();
}

bool sameName(std::string_view a, std::string_view b) {
    return folded(a) == folded(b);
}

// The '\r' counts as a blank because fromText splits at '\n' only, so each line of a CRLF file
// still ends in one. The result is a view into the caller's text.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Key names between backslashes; empty names (doubled or trailing backslashes) are skipped.
std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('\\');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// A null key passes through as null, so the result of currentKey can be handed in unchecked. An
// empty path gives back the key itself, which is how readStringValue reaches values of the open
// key.
RegKey* walk(RegKey* key, std::string_view path) {
    for (const std::string_view part : splitPath(path)) {
        if (key == nullptr) {
            break;
        }
        key = key->findSubkey(part);
    }
    return key;
}

std::string quoteText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Only these two characters are escaped, the exact reverse of what unquoted undoes.
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// Reads a quoted text at the start of s (which starts with '"'); moves s past the closing quote.
std::optional<std::string> unquoted(std::string_view& s) {
    std::string out;
    std::size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the text: "a\"b" is read as a"b.
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
        }
        out += s[i];
    }
    // The closing quote is missing; s has not been moved at this point.
    if (i >= s.size()) {
        return std::nullopt;
    }
    s.remove_prefix(i + 1);
    return out;
}

// The bytes of a "hex:" list: two-digit numbers between commas; blanks are allowed around them.
std::optional<std::string> hexBytes(std::string_view list) {
    std::string out;
    list = trimBlanks(list);
    // An empty list is valid and means a value with no bytes, which is what hexList writes for
    // empty data.
    if (list.empty()) {
        return out;
    }
    while (true) {
        const auto comma = list.find(',');
        const std::string_view item = trimBlanks(list.substr(0, comma));
        // A single digit is accepted too: "f" becomes the byte 0x0f.
        if (item.empty() || item.size() > 2) {
            return std::nullopt;
        }
        int value = 0;
        for (const char c : item) {
            const int d = hexDigitValue(c);
            if (d < 0) {
                return std::nullopt;
            }
            value = value * 16 + d;
        }
        out += static_cast<char>(value);
        if (comma == std::string_view::npos) {
            return out;
        }
        list.remove_prefix(comma + 1);
        // A list may end with a comma before the line break.
        if (trimBlanks(list).empty()) {
            return out;
        }
    }
}

struct ParsedData {
    std::uint32_t type;
    std::string data;
};

// The form of the text decides the type: a quoted text is REG_SZ, "dword:" a number, "hex:"
// binary, and "hex(n):" carries the type n in hexadecimal. Anything else gives nothing, and
// fromText then leaves the value out.
std::optional<ParsedData> parseData(std::string_view s) {
    s = trimBlanks(s);
    if (s.starts_with('"')) {
        auto text = unquoted(s);
        // unquoted has moved s past the closing quote, so whatever is left must be blank.
        if (!text || !trimBlanks(s).empty()) {
            return std::nullopt;
        }
        return ParsedData{RegSz, regTextData(*text)};
    }
    if (s.starts_with("dword:")) {
        const std::string_view digits = s.substr(6);
        // Eight hexadecimal digits are exactly 32 bits, so the sum below cannot overflow. Fewer
        // are allowed: "dword:ff" is 255.
        if (digits.empty() || digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (const char c : digits) {
            const int d = hexDigitValue(c);
            if (d < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        return ParsedData{RegDword, regDwordData(value)};
    }
    std::uint32_t type = RegBinary;
    if (s.starts_with("hex(")) {
        const auto close = s.find("):");
        // The type digits start at position 4, so close == 4 means there are none and close > 12
        // means more than eight. For "hex(2):" close is 5 and the type is 2.
        if (close == std::string_view::npos || close == 4 || close > 12) {
            return std::nullopt;
        }
        type = 0;
        for (const char c : s.substr(4, close - 4)) {
            const int d = hexDigitValue(c);
            if (d < 0) {
                return std::nullopt;
            }
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        s.remove_prefix(close + 2);
    } else if (s.starts_with("hex:")) {
        s.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    // The length is not checked against the type, so "hex(4):01" is kept as a one-byte DWORD;
    // valueLine writes it back in the same form.
    auto bytes = hexBytes(s);
    if (!bytes) {
        return std::nullopt;
    }
    return ParsedData{type, std::move(*bytes)};
}

// A text value that a quoted string can carry: whole UTF-16 units, one final NUL and no other,
// and no line break.
bool quotable(const RegValue& value) {
    const std::string& d = value.data;
    if (d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != '\0' || d[d.size() - 2] != '\0') {
        return false;
    }
    // The loop stops before the final NUL unit, so the empty text, which is that unit alone,
    // passes.
    for (std::size_t i = 0; i + 2 < d.size(); i += 2) {
        const bool nul = d[i] == '\0' && d[i + 1] == '\0';
        // Both bytes of the unit are compared: U+010A also has the low byte 0x0A but is a letter,
        // not a line break.
        const bool lineBreak = (d[i] == '\n' || d[i] == '\r') && d[i + 1] == '\0';
        if (nul || lineBreak) {
            return false;
        }
    }
    return true;
}

std::string hexList(std::string prefix, std::string_view bytes) {
    // Wrapped as the registry editor wraps it, with a backslash before each line break.
    std::string out = std::move(prefix);
    std::size_t column = out.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::array<char, 4> item{};
        std::snprintf(item.data(), item.size(), "%02x", static_cast<unsigned char>(bytes[i]));
        out += item.data();
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            // Breaks come only after a comma with another byte to follow, so a list does not end
            // in a backslash. The prefix, name included, counts towards the first line: after
            // "@=hex:" (6 columns) 24 bytes fit, reaching column 78, while later lines start at 2
            // and take 25.
            if (column > 75) {
                out += "\\";
                out += kCrLf;
                out += "  ";
                column = 2;
            }
        }
    }
    return out;
}

// The branches mirror parseData, so that loading the line gives the same type and bytes again. A
// value that does not fit the short form of its type falls through to "hex(n):", such as a REG_SZ
// without its final NUL or a DWORD that is not 4 bytes long.
std::string valueLine(const RegValue& value) {
    std::string out = value.name.empty() ? "@" : quoteText(value.name);
    out += '=';
    if (value.type == RegSz && quotable(value)) {
        out += quoteText(*value.text());
    } else if (value.type == RegDword && value.data.size() == 4) {
        // Read as unsigned bytes, because a plain char may be signed and would spread its sign
        // over the higher bits. The bytes ff 00 00 00 give dword:000000ff.
        const auto* b = reinterpret_cast<const unsigned char*>(value.data.data());
        const std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
        std::array<char, 16> digits{};
        std::snprintf(digits.data(), digits.size(), "dword:%08x", n);
        out += digits.data();
    } else if (value.type == RegBinary) {
        out = hexList(out + "hex:", value.data);
    } else {
        // The longest prefix, "hex(ffffffff):", takes 14 characters and the NUL.
        std::array<char, 24> prefix{};
        std::snprintf(prefix.data(), prefix.size(), "hex(%x):", value.type);
        out = hexList(out + prefix.data(), value.data);
    }
    return out;
}

// The key's lines and those of every key below it. The depth is bounded by kMaxKeyDepth for a
// loaded tree, so the recursion is too.
// One path buffer serves every key: a copy per level would cost the depth times the path.
void writeKey(std::string& out, const RegKey& key, std::string& path, bool isRoot) {
    // A key with nothing below it must be written even when it is only implied, or it would vanish
    // from the file. If a file holds only [H\a\b], then a is left out as implied by b, and loading
    // the result makes it again.
    const bool written = isRoot ? !key.values().empty()
                                : key.listed() || !key.values().empty() || key.subkeys().empty();
    if (written) {
        out += "[" + path + "]";
        out += kCrLf;
        for (const RegValue& value : key.values()) {
            out += valueLine(value);
            out += kCrLf;
        }
        out += kCrLf;
    }
    // The path is cut back to this length after each subkey, so siblings start from the same
    // prefix and the caller gets its buffer back unchanged.
    const std::size_t length = path.size();
    for (const RegKey& sub : key.subkeys()) {
        path += '\\';
        path += sub.name();
        writeKey(out, sub, path, false);
        path.resize(length);
    }
}

// The file's text as UTF-8, whatever byte-order mark it starts with; broken UTF-8 is mended so
// that names and values stay valid text.
std::string decodeFile(std::string_view bytes) {
    // The second argument of utf16ToUtf8 selects big-endian units: FF FE marks little-endian text,
    // FE FF big-endian. Without a mark the bytes are taken as UTF-8.
    if (bytes.starts_with("\xFF\xFE")) {
        return utf16ToUtf8(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return utf16ToUtf8(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// access() judges by the real user of the process, not the effective one, and fails for a path
// that does not exist.
bool mayWrite(const std::filesystem::path& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

TikosError createFailed(std::string_view section) {
    // Not braces: the constructor, inherited from std::runtime_error, is explicit.
    // NOLINTNEXTLINE(modernize-return-braced-init-list)
    return TikosError(formatMessage("Failed to create key %s", section));
}

TikosError setFailed(std::string_view name) {
    // Not braces: the constructor, inherited from std::runtime_error, is explicit.
    // NOLINTNEXTLINE(modernize-return-braced-init-list)
    return TikosError(formatMessage("Failed to set data for '%s'", name));
}

} // namespace

std::optional<std::string> RegValue::text() const {
    if (type != RegSz && type != RegExpandSz) {
        return std::nullopt;
    }
    // Counted in whole two-byte units, so an odd last byte is ignored. Data without a NUL is taken
    // to its end.
    std::size_t units = data.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        if (data[2 * i] == '\0' && data[2 * i + 1] == '\0') {
            units = i;
            break;
        }
    }
    return utf16ToUtf8(std::string_view(data).substr(0, units * 2), false);
}

// The pointer leads into the subkeys_ vector: adding a sibling may move the elements, and removing
// one shifts those after it.
RegKey* RegKey::findSubkey(std::string_view wanted) {
    const auto it = subkeyIndex_.find(folded(wanted));
    return it == subkeyIndex_.end() ? nullptr : &subkeys_[it->second];
}

const RegKey* RegKey::findSubkey(std::string_view wanted) const {
    // The cast only shares the lookup; the other overload changes nothing in the key.
    return const_cast<RegKey*>(this)->findSubkey(wanted);
}

RegValue* RegKey::findValue(std::string_view wanted) {
    const auto it = valueIndex_.find(folded(wanted));
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

const RegValue* RegKey::findValue(std::string_view wanted) const {
    return const_cast<RegKey*>(this)->findValue(wanted);
}

RegKey& RegKey::subkey(std::string_view wanted) {
    // One call both looks up and reserves the place: the index stored for a new name is the
    // current size, which is where the key is appended next. The returned reference is good until
    // another sibling is added or removed.
    const auto [it, added] = subkeyIndex_.try_emplace(folded(wanted), subkeys_.size());
    if (added) {
        subkeys_.emplace_back(std::string(wanted));
    }
    return subkeys_[it->second];
}

void RegKey::setValue(std::string_view valueName, std::uint32_t type, std::string data) {
    // When a name appears twice under one key, the first spelling and position stay and the last
    // type and data win.
    const auto [it, added] = valueIndex_.try_emplace(folded(valueName), values_.size());
    if (added) {
        values_.push_back(RegValue{std::string(valueName), type, std::move(data)});
        return;
    }
    values_[it->second].type = type;
    values_[it->second].data = std::move(data);
}

bool RegKey::removeSubkey(std::string_view wanted) {
    const auto it = subkeyIndex_.find(folded(wanted));
    if (it == subkeyIndex_.end()) {
        return false;
    }
    // Copied out first, because the index entry is erased before the positions are adjusted.
    const std::size_t at = it->second;
    subkeys_.erase(subkeys_.begin() + static_cast<std::ptrdiff_t>(at));
    subkeyIndex_.erase(it);
    // Erasing from the vector moved the later siblings down by one, and the index has to follow.
    // With position 1 removed, 2 becomes 1 and 3 becomes 2, while 0 stays.
    for (auto& [folding, index] : subkeyIndex_) {
        if (index > at) {
            --index;
        }
    }
    return true;
}

std::string regTextData(std::string_view text) {
    std::string data = utf8ToUtf16(text, false);
    // The terminator is one UTF-16 unit, hence two bytes: "A" gives 41 00 00 00, and an empty text
    // gives just 00 00.
    data.append(2, '\0');
    return data;
}

std::string regDwordData(std::uint32_t value) {
    std::string data(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        // Lowest byte first, whatever the byte order of the machine: 0x12345678 is stored as 78 56
        // 34 12.
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return data;
}

// root_ takes its name from hive_, not from the parameter, which has been moved from by then. This
// relies on hive_ being declared before root_.
KeyTree::KeyTree(std::filesystem::path file, std::string hiveName)
    : file_(std::move(file)), hive_(std::move(hiveName)), root_(hive_) {}

// The flag and the tree are set only after the read returns, so an exception from readStoreFile
// leaves both as they were.
void KeyTree::load() {
    const FileContent content = readStoreFile(file_);
    unreadable_ = content.state == FileRead::Unreadable;
    fromText(content.state == FileRead::Read ? decodeFile(content.bytes) : std::string{});
}

bool KeyTree::save() const {
    // After an unreadable file the tree in memory is empty, and saving it would replace content
    // that was never seen.
    if (unreadable_) {
        return false;
    }
    std::error_code ec;
    const auto folder = file_.parent_path();
    // A bare file name has no parent path, so there is no folder to make.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            return false;
        }
    }
    return replaceStoreFile(file_, toText());
}

bool KeyTree::writable() const {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present here. It is
    // then refused below, because is_regular_file follows it and finds nothing.
    if (std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) {
        const auto folder =
            file_.parent_path().empty() ? std::filesystem::path(".") : file_.parent_path();
        // A link that another user may have put there is not followed, so it is not ours.
        if (std::filesystem::is_symlink(file_, ec) && othersMayWrite(folder)) {
            return false;
        }
        return std::filesystem::is_regular_file(file_, ec) && mayWrite(file_) && mayWrite(folder);
    }
    // The file would be made in the nearest folder that exists, with the folders missing below.
    std::filesystem::path folder = file_.parent_path();
    while (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        // The root folder is its own parent; without this stop the climb would not end.
        if (folder == folder.parent_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    // A relative path with none of its folders present climbs to an empty path, which stands for
    // the current folder.
    if (folder.empty()) {
        folder = ".";
    }
    return std::filesystem::is_directory(folder, ec) && mayWrite(folder);
}

std::string KeyTree::toText() const {
    std::string out(kHeader);
    out += kCrLf;
    out += kCrLf;
    // writeKey extends and trims this buffer in place, so it must be a copy and not hive_ itself.
    std::string path = hive_;
    writeKey(out, root_, path, true);
    return out;
}

void KeyTree::fromText(std::string_view text) {
    // Starts from an empty root, so nothing of the previous tree is mixed in and earlier pointers
    // into it no longer hold.
    root_ = RegKey(hive_);
    RegKey* current = nullptr;

    // Split up front, so that a byte list can take in the lines after it by moving the index on.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto br = text.find('\n');
        lines.push_back(text.substr(0, br));
        if (br == std::string_view::npos) {
            break;
        }
        text.remove_prefix(br + 1);
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trimBlanks(lines[i]);
        if (line.starts_with('[')) {
            // A key. "[-...]" deletes a key when a file is merged; here it names none.
            current = nullptr;
            // current is already null here, so the values under a refused key are skipped instead
            // of landing in the key before it.
            if (!line.ends_with(']') || line.starts_with("[-")) {
                continue;
            }
            const auto parts = splitPath(line.substr(1, line.size() - 2));
            // The parts include the hive name, hence one more than kMaxKeyDepth. Keys of another
            // hive are passed over.
            if (parts.empty() || parts.size() > kMaxKeyDepth + 1 ||
                !sameName(parts.front(), hive_)) {
                continue;
            }
            current = &root_;
            for (std::size_t p = 1; p < parts.size(); ++p) {
                RegKey& parent = *current;
                // A changed count shows that subkey() has just made the key. One that was already
                // there keeps its mark, so a key listed earlier is not turned back into an implied
                // one.
                const std::size_t before = parent.subkeys().size();
                current = &parent.subkey(parts[p]);
                if (parent.subkeys().size() != before) {
                    current->setListed(false); // implied only, unless named by a line of its own
                }
            }
            // Also covers a key that was first implied: after [H\a\b], a later line [H\a] marks a
            // as listed.
            current->setListed(true);
            continue;
        }
        if (current == nullptr || !(line.starts_with('"') || line.starts_with('@'))) {
            continue;
        }
        std::string_view rest = line;
        std::string name;
        // The name stays empty for '@', the unnamed value, which valueLine writes as '@' again.
        if (rest.starts_with('@')) {
            rest.remove_prefix(1);
        } else {
            auto n = unquoted(rest);
            if (!n) {
                continue;
            }
            name = std::move(*n);
        }
        rest = trimBlanks(rest);
        if (!rest.starts_with('=')) {
            continue;
        }
        rest.remove_prefix(1);
        // An owned copy, because continuation lines are joined on to it. Unlike lines, it cannot
        // be a view into text.
        std::string data(trimBlanks(rest));
        // Byte lists go on over lines that end in a backslash.
        if (trimBlanks(data).starts_with("hex")) {
            // The backslash is dropped and the next line is added without its indent, so
            // "hex:01,\" and "  02" become "hex:01,02". Moving i on keeps the outer loop from
            // reading the joined line again.
            while (data.ends_with('\\') && i + 1 < lines.size()) {
                data.pop_back();
                data += trimBlanks(lines[++i]);
            }
        }
        if (auto parsed = parseData(data)) {
            current->setValue(name, parsed->type, std::move(parsed->data));
        }
    }
}

RegIniFile::RegIniFile(std::filesystem::path treeFile, std::string hiveName)
    : tree_(std::move(treeFile), std::move(hiveName)) {}

// Works on the tree as it is in memory, so callers load it first. The names returned are spelled
// as in the tree, not as in path. An empty path gives the open key, and a lone backslash the root,
// as an empty list.
std::optional<RegIniFile::KeyPath> RegIniFile::resolve(std::string_view path, bool create) {
    KeyPath names;
    RegKey* key = &tree_.root();
    if (!path.starts_with('\\') && open_) {
        for (const std::string& name : *open_) {
            key = key->findSubkey(name);
            if (key == nullptr) {
                // The open key was deleted meanwhile; nothing can be reached from it.
                return std::nullopt;
            }
            names.push_back(key->name());
        }
    }
    for (const std::string_view part : splitPath(path)) {
        RegKey* next = key->findSubkey(part);
        if (next == nullptr) {
            if (!create) {
                return std::nullopt;
            }
            next = &key->subkey(part);
        }
        key = next;
        names.push_back(key->name());
    }
    return names;
}

RegKey* RegIniFile::currentKey() {
    RegKey* key = &tree_.root();
    if (open_) {
        for (const std::string& name : *open_) {
            key = key->findSubkey(name);
            if (key == nullptr) {
                return nullptr;
            }
        }
    }
    return key;
}

bool RegIniFile::openKey(std::string_view path, bool create) {
    if (!tree_.writable()) {
        return false;
    }
    tree_.load();
    // Comparing the text before and after tells whether resolve made any key, so opening an
    // existing key does not write the file. Both texts come from the loaded tree, so lines dropped
    // on load do not count as a change.
    const std::string before = tree_.toText();
    auto names = resolve(path, create);
    if (!names) {
        return false;
    }
    if (tree_.toText() != before && !tree_.save()) {
        return false;
    }
    // Set last, so that each failure above leaves the previous key open. Keys made in memory but
    // not saved are discarded by the next load.
    open_ = std::move(names);
    return true;
}

void RegIniFile::closeKey() {
    open_.reset();
}

std::optional<std::string> RegIniFile::readText(std::string_view section, std::string_view key) {
    tree_.load();
    // If the open key has gone, currentKey gives null and walk passes it on, so the value reads as
    // missing.
    const RegKey* sub = walk(currentKey(), section);
    const RegValue* value = sub == nullptr ? nullptr : sub->findValue(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (auto text = value->text()) {
        return text;
    }
    throw invalidDataType(key);
}

// A missing section is saved on its own before the value is set, so that the two failures can be
// told apart. If only the second save fails, the file keeps the new key without the value.
void RegIniFile::writeTyped(std::string_view section, std::string_view name, std::uint32_t type,
                            std::string data) {
    tree_.load();
    RegKey* base = currentKey();
    if (base == nullptr) {
        throw createFailed(section);
    }
    RegKey* sub = walk(base, section);
    if (sub == nullptr) {
        RegKey* key = base;
        for (const std::string_view part : splitPath(section)) {
            key = &key->subkey(part);
        }
        if (!tree_.save()) {
            throw createFailed(section);
        }
        // save does not change the tree, so the pointer found before it can still be used.
        sub = key;
    }
    sub->setValue(name, type, std::move(data));
    if (!tree_.save()) {
        throw setFailed(name);
    }
}

void RegIniFile::writeString(std::string_view section, std::string_view key,
                             std::string_view value) {
    writeTyped(section, key, RegSz, regTextData(value));
}

void RegIniFile::writeDwordValue(std::string_view section, std::string_view name,
                                 std::uint32_t value) {
    writeTyped(section, name, RegDword, regDwordData(value));
}

void RegIniFile::writeExpandString(std::string_view section, std::string_view name,
                                   std::string_view text) {
    writeTyped(section, name, RegExpandSz, regTextData(text));
}

void RegIniFile::eraseSection(std::string_view section) {
    tree_.load();
    auto parts = splitPath(section);
    // With no name there is no subkey to remove; the open key itself is not deleted this way.
    if (parts.empty()) {
        return;
    }
    const std::string_view last = parts.back();
    // Removal goes through the parent, which holds the index, so the walk stops one name short of
    // the section.
    parts.pop_back();
    RegKey* parent = currentKey();
    for (const std::string_view part : parts) {
        parent = parent == nullptr ? nullptr : parent->findSubkey(part);
    }
    if (parent != nullptr && parent->removeSubkey(last)) {
        // The outcome of an erase is not used: a tree that cannot be saved keeps the key.
        try {
            [[maybe_unused]] const bool saved = tree_.save();
        } catch (const TikosError&) {
            // Too large to be written back: kept as it was, as for any other failure.
        }
    }
}

void RegIniFile::writeStringValue(std::string_view name, std::string_view value) {
    tree_.load();
    // Nothing is created here: when the open key has gone, the write fails rather than making it
    // again.
    RegKey* key = currentKey();
    if (key == nullptr) {
        throw setFailed(name);
    }
    key->setValue(name, RegSz, regTextData(value));
    if (!tree_.save()) {
        throw setFailed(name);
    }
}

std::optional<std::string> RegIniFile::readStringValue(std::string_view name) {
    return readText({}, name);
}

bool RegIniFile::keyExists(std::string_view path) {
    tree_.load();
    // With create off, resolve changes neither the tree nor the open key. Unlike openKey, this
    // also works for a file the user may only read.
    return resolve(path, false).has_value();
}

} // namespace tikos::platform
