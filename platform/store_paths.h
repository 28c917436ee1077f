#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

class QString;

namespace tikos::platform {

// Where the settings stores live on this system, and how their files are read and replaced.

// The per-user key tree that stands in for the current user's registry: "Tikoš/registry.reg"
// in the user's data folder (XDG_DATA_HOME, normally ~/.local/share). Empty when the system
// names no such folder.
[[nodiscard]] std::filesystem::path userRegistryFile();

// The machine-wide key tree that holds the uninstall entry (a build-time setting).
[[nodiscard]] std::filesystem::path machineRegistryFile();

// The roaming application-data folder: the user's configuration folder (XDG_CONFIG_HOME,
// normally ~/.config). Empty when the system names none.
[[nodiscard]] std::filesystem::path roamingAppDataFolder();

// Conversions between Qt's file names and std::filesystem paths (UTF-8 on this system).
[[nodiscard]] std::filesystem::path toPath(const QString& name);
[[nodiscard]] QString toQString(const std::filesystem::path& path);

// The largest key tree that is read: a real one holds a few hundred bytes, and 4 MiB still takes
// tens of thousands of keys.
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{4} * 1024 * 1024;

// The whole content of a regular file. Missing: the file does not exist. Unreadable: it exists
// but cannot be read (no right, a folder, a FIFO or device, an I/O error), so it must not be
// replaced blindly. TooLarge: a regular file above the limit, which is not read at all.
// Opening never blocks (a FIFO is refused, not waited on), and in a folder that other users may
// write a symbolic link is not followed (it counts as Unreadable).
enum class FileRead { Read, Missing, Unreadable, TooLarge };
struct FileContent {
    FileRead state = FileRead::Missing;
    std::string bytes;
};
[[nodiscard]] FileContent readWholeFile(const std::filesystem::path& file,
                                        std::size_t limit = kMaxStoreFileBytes);

// Writes all of bytes to fd, going on after interruptions. False on an error.
bool writeAll(int fd, std::string_view bytes);

// A file of our own, made now for writing (mode 0644): whatever lies under its name (an old file,
// a link put there by anyone) is removed first and never written through. -1 with errno when it
// cannot be made.
[[nodiscard]] int createNewFile(const std::filesystem::path& file);

// readWholeFile for a settings store: a file above the limit throws TikosError naming the file and
// the limit, rather than being read into memory.
[[nodiscard]] FileContent readStoreFile(const std::filesystem::path& file,
                                        std::size_t limit = kMaxStoreFileBytes);

// replaceFileAtomically for a settings store, with the limit that readStoreFile applies to it:
// bytes above the limit throw TikosError naming the file and the limit, and the old file stays
// as it was, so that no save makes a file that the next start refuses to read.
[[nodiscard]] bool replaceStoreFile(const std::filesystem::path& file, std::string_view bytes,
                                    std::size_t limit = kMaxStoreFileBytes);

// Whether users other than this one (and root) may create or replace entries in the folder:
// it is writable by its group or by others, or it belongs to another user.
[[nodiscard]] bool othersMayWrite(const std::filesystem::path& folder);
// Its two halves, for an entry already looked at: it belongs to root or to this user; its group or
// others may write it.
[[nodiscard]] bool ownedByRootOrUser(const struct stat& st);
[[nodiscard]] bool writableByGroupOrOthers(const struct stat& st);

// Replaces the file with the bytes so that a crash leaves either the old or the new file: a
// temporary file in the same folder is written, flushed to disk and renamed over the old one,
// which keeps the old file's permissions. A symbolic link is followed and stays a link, but
// only where no other user may write: in a folder that others may write, the link itself is
// replaced, so nobody can steer the write onto another file. The folder must exist. Returns
// false, with the old file untouched, when anything fails.
[[nodiscard]] bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace tikos::platform
