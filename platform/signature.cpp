/*
 * Signs builds and checks them with libsodium's Ed25519 functions, taking and returning keys as
 * hex text. Signing covers the content followed by a statement of its version, so neither can be
 * changed without breaking the signature. The checks by file, by descriptor and by yes or no all
 * end in signedBuildVersion, which gives the version only after the signature has verified.
 * Signing reports bad keys by exception, while checking answers them with an empty result.
 */
#include "platform/signature.h"

#include "core/signed_file.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// No Qt and no generated key here: the signing tool compiles this file too, and the tool is what
// produces the built-in key (see signature_key.cpp).

namespace tikos::platform {

namespace {

// sodium_init may be called repeatedly and returns 1 when the library is already set up, so just a
// negative result is a failure.
void initSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

// Accepts exactly 2 * N hex digits; a public key of 32 bytes needs 64.
template <std::size_t N> bool fromHex(std::string_view hex, std::array<unsigned char, N>& out) {
    if (hex.size() != 2 * N) {
        return false;
    }
    std::size_t written = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_hex2bin stops at the first character that is not a hex digit
    // and still returns 0. With such a character at index 10 it has written 5 bytes, so the count
    // and the end position must be checked too.
    return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &written,
                          &end) == 0 &&
           written == N && end == hex.data() + hex.size();
}

template <std::size_t N> std::string toHex(const std::array<unsigned char, N>& bytes) {
    // sodium_bin2hex also writes a closing NUL, hence the extra character, which is dropped again
    // below: 32 bytes take 65 characters and return 64.
    std::string hex(2 * N + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

using SecretKey = std::array<unsigned char, crypto_sign_SECRETKEYBYTES>;
using PublicKey = std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>;

// A secret key whose public half really belongs to its seed: a hand-edited or truncated key file
// would otherwise sign with a mismatched key and every check would fail far from the cause.
SecretKey parseSecretKey(std::string_view secretKeyHex) {
    initSodium();
    SecretKey sk{};
    if (!fromHex(secretKeyHex, sk)) {
        throw std::invalid_argument("a secret key is 128 hex digits");
    }
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), sk.data());
    PublicKey pk{};
    SecretKey fromSeed{};
    // The seed determines the whole pair, so rebuilding it and comparing all 64 bytes reveals a
    // wrong public half.
    crypto_sign_seed_keypair(pk.data(), fromSeed.data(), seed.data());
    const bool consistent = sodium_memcmp(fromSeed.data(), sk.data(), sk.size()) == 0;
    // Wiped before the result is acted on, so these copies are cleared on the throwing path as
    // well.
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(fromSeed.data(), fromSeed.size());
    if (!consistent) {
        throw std::invalid_argument("the secret key's public half does not match its seed");
    }
    // The caller now holds the raw key and has to wipe it after its last use.
    return sk;
}

} // namespace

KeyPair generateKeyPair() {
    initSodium();
    PublicKey pk{};
    SecretKey sk{};
    crypto_sign_keypair(pk.data(), sk.data());
    // The hex text has to be made before the raw key is wiped; the returned pair still holds the
    // secret as text.
    KeyPair pair{toHex(pk), toHex(sk)};
    sodium_memzero(sk.data(), sk.size());
    return pair;
}

std::string publicKeyOf(std::string_view secretKeyHex) {
    SecretKey sk = parseSecretKey(secretKeyHex);
    PublicKey pk{};
    // Copies the public half stored in the secret key, which parseSecretKey has already matched
    // against the seed.
    crypto_sign_ed25519_sk_to_pk(pk.data(), sk.data());
    sodium_memzero(sk.data(), sk.size());
    return toHex(pk);
}

std::string signBytes(std::string_view bytes, std::string_view version,
                      std::string_view secretKeyHex) {
    SecretKey sk = parseSecretKey(secretKeyHex);
    const std::string statement = signedStatement(version);
    std::string message;
    message.reserve(bytes.size() + statement.size());
    // The order matters: verification runs over the content and the statement as one stretch, so
    // they must be signed in the same sequence.
    message.append(bytes).append(statement);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    sodium_memzero(sk.data(), sk.size());
    return joinSignedFile(
        bytes, statement,
        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()));
}

std::optional<std::string> signedBuildVersion(std::string_view bytes,
                                              std::string_view publicKeyHex) {
    // The verify call takes no signature length and reads crypto_sign_BYTES from the pointer, so
    // the trailer's size must agree with it.
    static_assert(crypto_sign_BYTES == kSignatureSize);
    initSodium();
    PublicKey pk{};
    if (!fromHex(publicKeyHex, pk)) {
        return std::nullopt;
    }
    // Splitting only finds the parts; the version in them means nothing until the signature below
    // has verified.
    auto parts = splitSignedFile(bytes);
    if (!parts) {
        return std::nullopt;
    }
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char*>(parts->signature.data()),
            reinterpret_cast<const unsigned char*>(parts->signedPart.data()),
            parts->signedPart.size(), pk.data()) != 0) {
        return std::nullopt;
    }
    return std::move(parts->version);
}

bool verifySignedBytes(std::string_view bytes, std::string_view publicKeyHex) {
    return signedBuildVersion(bytes, publicKeyHex).has_value();
}

// Reads from the descriptor's current position, so it must stand at the start of the file. The
// descriptor stays open and belongs to the caller, who can go on to act on the same file.
std::optional<std::string> signedBuildVersionOfFd(int fd, std::string_view publicKeyHex) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::string bytes;
    try {
        // The size is just a hint that saves reallocation; the loop reads until end of file,
        // whatever the length turns out to be.
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        std::array<char, 65536> buffer; // filled by read() before use
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            // A signal interrupted the read before any data came, so it is tried again.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return std::nullopt;
            }
            if (n == 0) {
                break;
            }
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
        }
    } catch (const std::exception&) { // no memory for it: a file that cannot be read
        return std::nullopt;
    }
    // The check works on the copy in memory, so the bytes verified are exactly the bytes read.
    return signedBuildVersion(bytes, publicKeyHex);
}

std::optional<std::string> signedBuildVersionOfFile(const std::filesystem::path& file,
                                                    std::string_view publicKeyHex) {
    // Non-blocking, so that a FIFO in the file's place is refused rather than waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    // A link in the file's place is followed by the open above, and what it leads to must be a
    // regular file.
    auto version = signedBuildVersionOfFd(fd, publicKeyHex);
    ::close(fd);
    return version;
}

bool verifySignedFile(const std::filesystem::path& file, std::string_view publicKeyHex) {
    return signedBuildVersionOfFile(file, publicKeyHex).has_value();
}

} // namespace tikos::platform
