#pragma once

#include "core/settings_store.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tikos::platform {

// The registry of this system: a tree of named keys holding named, typed values, one hive per
// file. The file is the text of a Windows registry export, in UTF-8 with CRLF line breaks:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Tikoš\hlavní]
//   "celá obrazovka"="1"
//   "barva písma"=dword:000000ff
//   "cesta"=hex(2):25,00,48,00,...,00,00
//
// Texts are written with \\ and \" escapes; other types as "dword:" or "hex(<type>):" bytes.
// Key and value names match without regard to case and keep the case they were created with.
// A file that does not exist is an empty tree; lines that mean nothing are skipped on load and
// dropped at the next save. A UTF-8 or UTF-16 byte-order mark is honoured on load.

// Value types, numbered as the Windows registry numbers them.
enum RegType : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
    RegQword = 11,
};

struct RegValue {
    std::string name;
    std::uint32_t type = RegNone;
    // The data as the registry holds them: texts in UTF-16LE with one terminating NUL, so a
    // text of n characters takes (n + 1) * 2 bytes; a DWORD in 4 little-endian bytes.
    std::string data;

    // The text of a REG_SZ or REG_EXPAND_SZ value, up to its first NUL; nothing for any other type.
    [[nodiscard]] std::optional<std::string> text() const;
};

// Subkeys and values are found through an index by folded name, so that a tree of many
// siblings loads in time linear in its size; they change only through the functions below, which
// keep the index.
class RegKey {
public:
    explicit RegKey(std::string name = {}) : name_(std::move(name)) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::vector<RegValue>& values() const { return values_; }
    [[nodiscard]] const std::vector<RegKey>& subkeys() const { return subkeys_; }
    // False for a key that a loaded file only implied as the parent of a deeper one; it is
    // written back only where it has values of its own or nothing below it, so a saved tree is
    // never much larger than the file it came from.
    [[nodiscard]] bool listed() const { return listed_; }
    void setListed(bool listed) { listed_ = listed; }

    [[nodiscard]] RegKey* findSubkey(std::string_view wanted);
    [[nodiscard]] const RegKey* findSubkey(std::string_view wanted) const;
    [[nodiscard]] RegValue* findValue(std::string_view wanted);
    [[nodiscard]] const RegValue* findValue(std::string_view wanted) const;
    // The subkey of that name, created when missing.
    RegKey& subkey(std::string_view wanted);
    // Sets the value, keeping the spelling of an existing name.
    void setValue(std::string_view name, std::uint32_t type, std::string data);
    // Removes the subkey with everything below it; false when there is none.
    bool removeSubkey(std::string_view wanted);

private:
    std::string name_;
    std::vector<RegValue> values_;
    std::vector<RegKey> subkeys_;
    bool listed_ = true;
    std::unordered_map<std::string, std::size_t> subkeyIndex_;
    std::unordered_map<std::string, std::size_t> valueIndex_;
};

// The deepest a key may lie below the hive, as in the Windows registry; deeper keys in a file
// are skipped as lines that mean nothing.
inline constexpr std::size_t kMaxKeyDepth = 512;

// Data helpers for the value types.
[[nodiscard]] std::string regTextData(std::string_view text); // REG_SZ / REG_EXPAND_SZ
[[nodiscard]] std::string regDwordData(std::uint32_t value);

// One hive kept in one file.
class KeyTree {
public:
    KeyTree(std::filesystem::path file, std::string hiveName);

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }
    [[nodiscard]] const std::string& hiveName() const { return hive_; }
    [[nodiscard]] RegKey& root() { return root_; }
    [[nodiscard]] const RegKey& root() const { return root_; }

    // Reads the file afresh; a missing or unreadable file (a folder, a FIFO, no right) gives an
    // empty tree. A file above kMaxStoreFileBytes throws TikosError naming it.
    void load();
    // Writes the whole tree atomically, creating the file's folder when needed. False when the
    // file could not be written, or when the last load found a file it could not read (which
    // must not be replaced blindly); the old file then stays as it was. A text larger than load
    // takes (kMaxStoreFileBytes) is not written either: TikosError names the file and the limit.
    [[nodiscard]] bool save() const;
    // Whether a save would be allowed: the file, or the folder it would be created in, may be
    // written by this user.
    [[nodiscard]] bool writable() const;

    // The file's text for this tree, and the tree of a file's text.
    [[nodiscard]] std::string toText() const;
    void fromText(std::string_view text);

private:
    std::filesystem::path file_;
    std::string hive_;
    RegKey root_;
    bool unreadable_ = false;
};

// Section access to the key tree, in the manner of an INI file: a section is a subkey of the
// open key (of the root when none is open), a key is a value in it, every value a REG_SZ text.
// The tree is read afresh from its file at every call, and every change is saved at once. A change
// that would make the file larger than a load takes throws TikosError naming the file and the
// limit (an erase passes over it in silence), and the file stays as it was.
class RegIniFile : public SettingsStore {
public:
    RegIniFile(std::filesystem::path treeFile, std::string hiveName);

    // Opens the key at path (backslashes between names). A leading backslash counts from the
    // root, any other path from the open key, or from the root when none is open. With create,
    // missing keys on the way are created and saved. Opening is for reading and writing, so it
    // fails when the tree file may not be written, as well as when the key is missing without
    // create. On success the key becomes the open key; on failure the open key stays. A tree
    // this user may not write is not even read.
    bool openKey(std::string_view path, bool create);
    void closeKey();
    [[nodiscard]] bool hasOpenKey() const { return open_.has_value(); }

    // readText: a missing subkey or value gives nothing; REG_SZ and REG_EXPAND_SZ (not
    // expanded) give their text; any other type throws "Invalid data type for '<key>'".
    [[nodiscard]] std::optional<std::string> readText(std::string_view section,
                                                      std::string_view key) override;
    // Creates the subkey when missing ("Failed to create key <section>" when that fails), then
    // sets a REG_SZ value ("Failed to set data for '<key>'" when that fails).
    void writeString(std::string_view section, std::string_view key,
                     std::string_view value) override;
    // Deletes the subkey of the open key with everything below it; a missing subkey and a
    // failure are passed over in silence.
    void eraseSection(std::string_view section) override;

    // Values of the open key itself.
    void writeStringValue(std::string_view name, std::string_view value);
    [[nodiscard]] std::optional<std::string> readStringValue(std::string_view name);

    // Other value types, for tests and prepared trees; the same errors as writeString.
    void writeDwordValue(std::string_view section, std::string_view name, std::uint32_t value);
    void writeExpandString(std::string_view section, std::string_view name, std::string_view text);
    // Whether the key at path exists, counted as in openKey; the open key does not change.
    [[nodiscard]] bool keyExists(std::string_view path);

private:
    using KeyPath = std::vector<std::string>;

    // The names of the key at path, or nothing when a key on the way is missing (and create is
    // off). With create, the missing keys are made in the loaded tree.
    std::optional<KeyPath> resolve(std::string_view path, bool create);
    // The open key (or the root) in the freshly loaded tree; null when it has gone meanwhile.
    RegKey* currentKey();
    void writeTyped(std::string_view section, std::string_view name, std::uint32_t type,
                    std::string data);

    KeyTree tree_;
    std::optional<KeyPath> open_;
};

} // namespace tikos::platform
