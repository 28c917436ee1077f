#include "platform/store_paths.h"

#include "build_settings.h"
#include "core/errors.h"

#include <QStandardPaths>
#include <QString>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tikos::platform {

namespace {

std::filesystem::path standardFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? std::filesystem::path{} : toPath(folder);
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Follows symbolic links so that a linked settings file is updated where it really lives, but
// never a link that another user could have put there or could swap meanwhile.
std::filesystem::path resolveLinks(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
        if (othersMayWrite(folderOf(target))) {
            break;
        }
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::atomic<unsigned> tempCounter{0};

// A store's size limit as the messages give it.
std::string sizeText(std::size_t limit) {
    constexpr std::size_t kMiB = std::size_t{1024} * 1024;
    return limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB"
                             : std::to_string(limit / 1024) + " KiB";
}

} // namespace

std::filesystem::path userRegistryFile() {
    const auto data = standardFolder(QStandardPaths::GenericDataLocation);
    return data.empty() ? data : data / toPath(QStringLiteral("Tikoš")) / "registry.reg";
}

std::filesystem::path machineRegistryFile() {
    return toPath(QString::fromUtf8(build::kMachineRegistry));
}

std::filesystem::path roamingAppDataFolder() {
    return standardFolder(QStandardPaths::GenericConfigLocation);
}

std::filesystem::path toPath(const QString& name) {
    return {name.toStdString()};
}

QString toQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool othersMayWrite(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return true; // unknown: assume the worst
    }
    return writableByGroupOrOthers(st) || !ownedByRootOrUser(st);
}

bool ownedByRootOrUser(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

bool writableByGroupOrOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

FileContent readStoreFile(const std::filesystem::path& file, std::size_t limit) {
    FileContent content = readWholeFile(file, limit);
    if (content.state == FileRead::TooLarge) {
        throw TikosError("Soubor \"" + file.string() + "\" je větší než " + sizeText(limit) +
                         ", nelze ho načíst");
    }
    return content;
}

bool replaceStoreFile(const std::filesystem::path& file, std::string_view bytes,
                      std::size_t limit) {
    if (bytes.size() > limit) {
        throw TikosError("Soubor \"" + file.string() + "\" by byl větší než " + sizeText(limit) +
                         ", změny nelze uložit");
    }
    return replaceFileAtomically(file, bytes);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int createNewFile(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return -1;
    }
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

FileContent readWholeFile(const std::filesystem::path& file, std::size_t limit) {
    FileContent result;
    // Non-blocking, so that a FIFO in the file's place is refused instead of waited on.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (othersMayWrite(folderOf(file))) {
        flags |= O_NOFOLLOW;
    }
    const int fd = ::open(file.c_str(), flags);
    if (fd < 0) {
        result.state =
            errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.state = FileRead::Unreadable;
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        result.state = FileRead::TooLarge;
        return result;
    }
    std::array<char, 16384> buffer{};
    for (;;) {
        if (result.bytes.size() > limit) {
            // It grew while being read.
            ::close(fd);
            result.state = FileRead::TooLarge;
            result.bytes.clear();
            return result;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            result.state = FileRead::Unreadable;
            result.bytes.clear();
            return result;
        }
        if (n == 0) {
            break;
        }
        result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.state = FileRead::Read;
    return result;
}

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path target = resolveLinks(file);
    const std::filesystem::path folder = folderOf(target);
    const bool shared = othersMayWrite(folder);

    // A link still here is one that was not followed: it is replaced, and its mode (0777)
    // means nothing for the new file.
    struct stat old {};
    const bool hadFile = ::lstat(target.c_str(), &old) == 0 && !S_ISLNK(old.st_mode);
    if (hadFile && S_ISDIR(old.st_mode)) {
        return false;
    }

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                         "-" + std::to_string(tempCounter++));
        // 0666 lets the umask decide for a new file, as any newly created file.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }

    bool ok = writeAll(fd, bytes);
    if (ok && hadFile) {
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
        // Only root may hand the file back to its owner; anyone else keeps the file as theirs.
        // Not in a shared folder, where the owner may be whoever planted the file.
        if (ok && ::geteuid() == 0 && !shared) {
            [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }

    // The rename itself reaches the disk only with the folder; a failure here loses nothing
    // that is already written, so it is not reported.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace tikos::platform
