// tikos-sign: the build's signing tool.
//
//   tikos-sign keygen <secret-key-file> <public-key-hex-file>
//   tikos-sign public-key <secret-key-file> <public-key-hex-file>
//   tikos-sign sign <secret-key-file> <file> <version>
//   tikos-sign verify <public-key-hex> <file>
//
// Key files hold hex text and a line break (see platform/signature.h); the secret key file is
// created readable by its owner only. "sign" appends the trailer of core/signed_file.h, stating
// the file to be the build of that version (seven digits), to every byte of the file as it is,
// and replaces the file with the result atomically (a new file beside it, renamed over it, with
// the old file's mode). "verify" prints the signed version and exits 0 for a good signature, and
// exits 1 otherwise.

#include "platform/signature.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string readKey(const fs::path& path) {
    return trimmed(readFile(path));
}

// The file replaced by the bytes: a fresh file beside it, with the old file's mode, renamed over
// it, so that an interrupted signing leaves the old file whole.
void replaceFile(const fs::path& path, std::string_view bytes) {
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0) {
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    const fs::path temp = path.string() + ".signing." + std::to_string(::getpid());
    const auto fail = [&](int err) {
        ::unlink(temp.c_str());
        return std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(err));
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          old.st_mode & 07777);
    if (fd < 0) {
        throw fail(errno);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            throw fail(err);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw fail(err);
    }
    if (::close(fd) != 0) {
        throw fail(errno);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        throw fail(errno);
    }
}

// Whole-file writes with the given mode for a new file.
void writeFile(const fs::path& path, std::string_view bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(err));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) {
        throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
}

int usage() {
    std::cerr << "usage: tikos-sign keygen <secret-key-file> <public-key-hex-file>\n"
                 "       tikos-sign public-key <secret-key-file> <public-key-hex-file>\n"
                 "       tikos-sign sign <secret-key-file> <file> <version>\n"
                 "       tikos-sign verify <public-key-hex> <file>\n";
    return 2;
}

int run(std::string_view command, const char* first, const char* second, const char* third) {
    using namespace tikos::platform;
    if (command == "keygen") {
        const KeyPair pair = generateKeyPair();
        writeFile(first, pair.secretKeyHex + "\n", S_IRUSR | S_IWUSR);
        writeFile(second, pair.publicKeyHex + "\n", 0644);
        return 0;
    }
    if (command == "public-key") {
        writeFile(second, publicKeyOf(readKey(first)) + "\n", 0644);
        return 0;
    }
    if (command == "sign" && third != nullptr) {
        replaceFile(second, signBytes(readFile(second), third, readKey(first)));
        return 0;
    }
    if (third != nullptr) {
        return usage();
    }
    if (command == "verify") {
        if (const auto version = signedBuildVersionOfFile(second, first)) {
            std::cout << *version << '\n';
            return 0;
        }
        std::cerr << "tikos-sign: " << second << ": no valid signature for this key\n";
        return 1;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        return usage();
    }
    try {
        return run(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    } catch (const std::exception& e) {
        std::cerr << "tikos-sign: " << e.what() << '\n';
        return 2;
    }
}
