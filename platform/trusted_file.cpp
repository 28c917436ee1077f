#include "platform/trusted_file.h"

#include "platform/store_paths.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tikos::platform {
namespace {

// Every folder on the way, the link targets' and the names' both, is one that only root or the
// user can change. A sticky folder that others may write (as /tmp) is passed through only to a
// folder of root's or the user's: others cannot move or replace an entry they do not own there.
// A file right in such a folder is not trusted.
bool trustedFolders(const std::filesystem::path& path) {
    std::filesystem::path prefix;
    bool shared = false; // the folder before this entry is a sticky one that others may write
    for (auto it = path.begin(); it != path.end(); ++it) {
        prefix /= *it;
        const bool last = std::next(it) == path.end();
        if (shared) {
            struct stat entry {};
            if (last || ::lstat(prefix.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode) ||
                !ownedByRootOrUser(entry)) {
                return false;
            }
        }
        if (last) {
            break;
        }
        struct stat st {};
        if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !ownedByRootOrUser(st)) {
            return false;
        }
        shared = writableByGroupOrOthers(st);
        if (shared && (st.st_mode & S_ISVTX) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> readTrustedFile(const std::filesystem::path& path,
                                           std::size_t maxBytes) {
    if (!path.is_absolute() || !trustedFolders(path)) {
        return std::nullopt;
    }
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(path.c_str(), resolved.data()) == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path real(resolved.data());
    if (!trustedFolders(real)) {
        return std::nullopt;
    }
    // Only root or the user can change these folders, so the file looked at here is the one read.
    struct stat st {};
    if (::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !ownedByRootOrUser(st) ||
        writableByGroupOrOthers(st)) {
        return std::nullopt;
    }
    FileContent content = readWholeFile(real, maxBytes);
    if (content.state != FileRead::Read) {
        return std::nullopt;
    }
    return std::move(content.bytes);
}

} // namespace tikos::platform
