#include "platform/signature.h"

#include "core/signed_file.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

// No Qt and no generated key here: the signing tool compiles this file too, and the tool is what
// produces the built-in key (see signature_key.cpp).

namespace tikos::platform {

namespace {

void initSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

template <std::size_t N> bool fromHex(std::string_view hex, std::array<unsigned char, N>& out) {
    if (hex.size() != 2 * N) {
        return false;
    }
    std::size_t written = 0;
    const char* end = nullptr;
    return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &written,
                          &end) == 0 &&
           written == N && end == hex.data() + hex.size();
}

template <std::size_t N> std::string toHex(const std::array<unsigned char, N>& bytes) {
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
    crypto_sign_seed_keypair(pk.data(), fromSeed.data(), seed.data());
    const bool consistent = sodium_memcmp(fromSeed.data(), sk.data(), sk.size()) == 0;
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(fromSeed.data(), fromSeed.size());
    if (!consistent) {
        throw std::invalid_argument("the secret key's public half does not match its seed");
    }
    return sk;
}

} // namespace

KeyPair generateKeyPair() {
    initSodium();
    PublicKey pk{};
    SecretKey sk{};
    crypto_sign_keypair(pk.data(), sk.data());
    KeyPair pair{toHex(pk), toHex(sk)};
    sodium_memzero(sk.data(), sk.size());
    return pair;
}

std::string publicKeyOf(std::string_view secretKeyHex) {
    SecretKey sk = parseSecretKey(secretKeyHex);
    PublicKey pk{};
    crypto_sign_ed25519_sk_to_pk(pk.data(), sk.data());
    sodium_memzero(sk.data(), sk.size());
    return toHex(pk);
}

std::string signBytes(std::string_view bytes, std::string_view secretKeyHex) {
    SecretKey sk = parseSecretKey(secretKeyHex);
    const std::string_view content = unsignedContent(bytes);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                         sk.data());
    sodium_memzero(sk.data(), sk.size());
    return joinSignedFile(content, std::string_view(reinterpret_cast<const char*>(signature.data()),
                                                    signature.size()));
}

bool verifySignedBytes(std::string_view bytes, std::string_view publicKeyHex) {
    static_assert(crypto_sign_BYTES == kSignatureSize);
    initSodium();
    PublicKey pk{};
    if (!fromHex(publicKeyHex, pk)) {
        return false;
    }
    const auto parts = splitSignedFile(bytes);
    if (!parts) {
        return false;
    }
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(parts->signature.data()),
               reinterpret_cast<const unsigned char*>(parts->content.data()), parts->content.size(),
               pk.data()) == 0;
}

bool verifySignedFile(const std::filesystem::path& file, std::string_view publicKeyHex) {
    std::string bytes;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return false;
        }
    } catch (const std::exception&) {
        return false; // a folder, or a read error the stream reports by throwing
    }
    return verifySignedBytes(bytes, publicKeyHex);
}

} // namespace tikos::platform
