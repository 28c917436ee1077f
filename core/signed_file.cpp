#include "core/signed_file.h"

#include <stdexcept>

namespace tikos {

std::optional<SignedFileParts> splitSignedFile(std::string_view bytes) {
    if (bytes.size() < kSignatureTrailerSize || !bytes.ends_with(kSignatureMagic)) {
        return std::nullopt;
    }
    const std::size_t contentSize = bytes.size() - kSignatureTrailerSize;
    return SignedFileParts{bytes.substr(0, contentSize), bytes.substr(contentSize, kSignatureSize)};
}

std::string_view unsignedContent(std::string_view bytes) {
    const auto parts = splitSignedFile(bytes);
    return parts ? parts->content : bytes;
}

std::string joinSignedFile(std::string_view content, std::string_view signature) {
    if (signature.size() != kSignatureSize) {
        throw std::invalid_argument("an Ed25519 signature has 64 bytes");
    }
    std::string out;
    out.reserve(content.size() + kSignatureTrailerSize);
    out.append(content).append(signature).append(kSignatureMagic);
    return out;
}

} // namespace tikos
