#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tikos {

// A signed build of the program is the executable's bytes followed by a trailer:
//
//   content || signature (64 bytes) || "TIKOSIG1" (8 bytes)
//
// where the signature is a detached Ed25519 signature over every byte of the content, that is,
// over everything before the trailer. The trailer sits after the end of the executable image, so
// the loader ignores it and the signed file runs as it is. The update servers keep serving the
// signed file as before: nothing else has to be fetched to check it.
inline constexpr std::string_view kSignatureMagic = "TIKOSIG1";
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kSignatureTrailerSize = kSignatureSize + kSignatureMagic.size();

struct SignedFileParts {
    std::string_view content;   // what the signature covers
    std::string_view signature; // kSignatureSize bytes
};

// The content and signature of a signed file; nullopt when the bytes end in no trailer.
[[nodiscard]] std::optional<SignedFileParts> splitSignedFile(std::string_view bytes);

// The bytes without their trailer, or all of them when they carry none. Signing a file that is
// already signed covers only this part, so the old trailer is replaced, not signed over.
[[nodiscard]] std::string_view unsignedContent(std::string_view bytes);

// content || signature || magic. Throws std::invalid_argument unless the signature has
// kSignatureSize bytes.
[[nodiscard]] std::string joinSignedFile(std::string_view content, std::string_view signature);

} // namespace tikos
