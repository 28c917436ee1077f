#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tikos {

// A signed build of the program is the executable's bytes followed by a trailer:
//
//   content || statement (16 bytes) || signature (64 bytes) || "TIKOSIG2" (8 bytes)
//
// The statement says what the content is: the tag "TIKOSEXE" (a build of this program) and the
// build's version text, seven ASCII digits and a NUL. The signature is a detached Ed25519
// signature over content || statement, so a build cannot be passed off as another version, nor
// another signed file as a build. The trailer sits after the end of the executable image, so the
// loader ignores it and the signed file runs as it is. The update servers keep serving the
// signed file as before: nothing else has to be fetched to check it.
inline constexpr std::string_view kSignatureMagic = "TIKOSIG2";
inline constexpr std::string_view kSignedProgramTag = "TIKOSEXE";
inline constexpr std::size_t kStatementSize = 16;
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kSignatureTrailerSize =
    kStatementSize + kSignatureSize + kSignatureMagic.size();

struct SignedFileParts {
    std::string_view content;    // the program's bytes
    std::string_view signedPart; // what the signature covers: content and statement
    std::string version;         // the build's version text from the statement
    std::string_view signature;  // kSignatureSize bytes
};

// Whether text is a version text of a build: seven decimal digits.
[[nodiscard]] bool isBuildVersionText(std::string_view text);

// The statement for a build of that version. Throws std::invalid_argument for a version that is
// not seven digits.
[[nodiscard]] std::string signedStatement(std::string_view version);

// The parts of a signed build; nullopt when the bytes do not end in a trailer with a well-formed
// statement. A trailer is always the last bytes: content that happens to end like one is signed
// like any other content, with a trailer after it.
[[nodiscard]] std::optional<SignedFileParts> splitSignedFile(std::string_view bytes);

// content || statement || signature || magic; the statement must be signedStatement's. Throws
// std::invalid_argument unless the signature has kSignatureSize bytes.
[[nodiscard]] std::string joinSignedFile(std::string_view content, std::string_view statement,
                                         std::string_view signature);

} // namespace tikos
