// tikos-sign: the build's signing tool.
//
//   tikos-sign keygen <secret-key-file> <public-key-hex-file>
//   tikos-sign public-key <secret-key-file> <public-key-hex-file>
//   tikos-sign sign <secret-key-file> <file>
//   tikos-sign verify <public-key-hex> <file>
//
// Key files hold hex text and a line break (see platform/signature.h); the secret key file is
// created readable by its owner only. "sign" rewrites the file in place with the trailer of
// core/signed_file.h, replacing a trailer it already carries. "verify" exits 0 for a good
// signature and 1 otherwise.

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

// Whole-file writes with the given mode for a new file. Existing files keep their mode, so
// signing an executable leaves it executable.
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
                 "       tikos-sign sign <secret-key-file> <file>\n"
                 "       tikos-sign verify <public-key-hex> <file>\n";
    return 2;
}

int run(std::string_view command, const char* first, const char* second) {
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
    if (command == "sign") {
        const std::string signedBytes = signBytes(readFile(second), readKey(first));
        writeFile(second, signedBytes, 0644);
        return 0;
    }
    if (command == "verify") {
        if (verifySignedFile(second, first)) {
            return 0;
        }
        std::cerr << "tikos-sign: " << second << ": no valid signature for this key\n";
        return 1;
    }
    return usage();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return usage();
    }
    try {
        return run(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "tikos-sign: " << e.what() << '\n';
        return 2;
    }
}
