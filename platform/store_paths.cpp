#include "platform/store_paths.h"

#include "build_settings.h"

#include <QStandardPaths>
#include <QString>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tikos::platform {

namespace {

std::filesystem::path standardFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    return folder.isEmpty() ? std::filesystem::path{} : toPath(folder);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Follows symbolic links so that a linked settings file is updated where it really lives.
std::filesystem::path resolveLinks(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    std::error_code ec;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
        const auto next = std::filesystem::read_symlink(target, ec);
        if (ec) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::atomic<unsigned> tempCounter{0};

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
    return std::filesystem::path(name.toStdString());
}

QString toQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

FileContent readWholeFile(const std::filesystem::path& file) {
    FileContent result;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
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
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.state = FileRead::Read;
    return result;
}

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path target = resolveLinks(file);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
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
        if (ok && ::geteuid() == 0) {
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
