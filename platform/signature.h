#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tikos::platform {

// Ed25519 signatures of the program's builds, in the trailer layout of core/signed_file.h.
// Keys travel as lower-case hex text: a public key has 64 hex digits, a secret key 128 (the
// 32-byte seed followed by the public key, as libsodium keeps it).

struct KeyPair {
    std::string publicKeyHex;
    std::string secretKeyHex;
};

// A fresh key pair from the system's random source.
[[nodiscard]] KeyPair generateKeyPair();

// The public key that belongs to a secret key. Throws std::invalid_argument for text that is not
// a well-formed secret key.
[[nodiscard]] std::string publicKeyOf(std::string_view secretKeyHex);

// The bytes, all of them, followed by a trailer that states them to be the build of that version
// and signs them with the secret key. Throws std::invalid_argument for a malformed secret key or
// a version that is not seven digits.
[[nodiscard]] std::string signBytes(std::string_view bytes, std::string_view version,
                                    std::string_view secretKeyHex);

// The version of the build the bytes are, when they end in a trailer whose signature over the
// content and statement verifies against the public key. Anything else (no trailer, a changed
// byte, another key, a malformed key) gives nothing.
[[nodiscard]] std::optional<std::string> signedBuildVersion(std::string_view bytes,
                                                            std::string_view publicKeyHex);
[[nodiscard]] bool verifySignedBytes(std::string_view bytes, std::string_view publicKeyHex);

// The same for a file's whole contents, read through an open descriptor or by name; nothing
// when it cannot be read or is not a regular file.
[[nodiscard]] std::optional<std::string> signedBuildVersionOfFd(int fd,
                                                                std::string_view publicKeyHex);
[[nodiscard]] std::optional<std::string> signedBuildVersionOfFile(const std::filesystem::path& file,
                                                                  std::string_view publicKeyHex);
[[nodiscard]] bool verifySignedFile(const std::filesystem::path& file,
                                    std::string_view publicKeyHex);

// The public key built into this program (64 hex digits): a downloaded build counts only when its
// signature verifies against it.
[[nodiscard]] std::string builtInUpdateKey();

} // namespace tikos::platform
