/*
 * Builds and takes apart files that carry a signed trailer: the content, then a statement naming
 * the program and version, then the signature, then a closing magic text. Splitting checks only
 * this layout and hands the signature on as it stands, while joining checks only the sizes of
 * statement and signature. Both sides must agree on the order and the sizes.
 */
#include "core/signed_file.h"

#include <algorithm>
#include <stdexcept>

namespace tikos {

bool isBuildVersionText(std::string_view text) {
    return text.size() == 7 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string signedStatement(std::string_view version) {
    if (!isBuildVersionText(version)) {
        throw std::invalid_argument("a build's version is seven digits");
    }
    std::string statement(kSignedProgramTag);
    statement.append(version);
    // The closing zero byte is part of the statement, and splitSignedFile rejects a trailer
    // without it.
    statement.push_back('\0');
    return statement;
}

std::optional<SignedFileParts> splitSignedFile(std::string_view bytes) {
    // The size test comes first because the subtraction below is unsigned and would wrap for a
    // shorter file.
    if (bytes.size() < kSignatureTrailerSize || !bytes.ends_with(kSignatureMagic)) {
        return std::nullopt;
    }
    const std::size_t contentSize = bytes.size() - kSignatureTrailerSize;
    const std::string_view statement = bytes.substr(contentSize, kStatementSize);
    const std::string_view version = statement.substr(kSignedProgramTag.size(), 7);
    if (!statement.starts_with(kSignedProgramTag) || !isBuildVersionText(version) ||
        statement.back() != '\0') {
        return std::nullopt;
    }
    // The second part runs from the start of the content through the statement, so it covers the
    // version as well as the content.
    return SignedFileParts{bytes.substr(0, contentSize),
                           bytes.substr(0, contentSize + kStatementSize), std::string(version),
                           bytes.substr(contentSize + kStatementSize, kSignatureSize)};
}

std::string joinSignedFile(std::string_view content, std::string_view statement,
                           std::string_view signature) {
    if (signature.size() != kSignatureSize) {
        throw std::invalid_argument("an Ed25519 signature has 64 bytes");
    }
    if (statement.size() != kStatementSize) {
        throw std::invalid_argument("a statement has 16 bytes");
    }
    std::string out;
    out.reserve(content.size() + kSignatureTrailerSize);
    out.append(content).append(statement).append(signature).append(kSignatureMagic);
    return out;
}

} // namespace tikos
