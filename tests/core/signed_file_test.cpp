/*
 * Joins contents, a statement with the version, a signature and a closing magic into one byte
 * string and splits it again. No key is used: the signature is just bytes of the right length, so
 * the layout is tested and not whether a signature holds. A bad trailer makes the split return
 * nothing, whereas bad arguments to signedStatement or joinSignedFile throw.
 */
#include "core/signed_file.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

namespace tikos {
namespace {

const std::string kSignature(kSignatureSize, '\xA5');

TEST(SignedFile, JoinAppendsStatementSignatureAndMagicAndSplitTakesThemBack) {
    // The literal is cut after \x7F because E is a hexadecimal digit and would join the escape;
    // the length 12 keeps the two NULs.
    const std::string content("\x7F"
                              "ELF\0\0binary",
                              12);
    const std::string statement = signedStatement("1511251");
    // Eight letters of tag, seven digits and a NUL: 16 bytes.
    EXPECT_EQ(statement, std::string("TIKOSEXE1511251\0", 16));
    const std::string joined = joinSignedFile(content, statement, kSignature);
    EXPECT_EQ(joined, content + statement + kSignature + "TIKOSIG2");

    const auto parts = splitSignedFile(joined);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->content, content);
    // The version lies inside the signed bytes, so it cannot change without the signed part
    // changing too.
    EXPECT_EQ(parts->signedPart, content + statement);
    EXPECT_EQ(parts->version, "1511251");
    EXPECT_EQ(parts->signature, kSignature);

    const auto empty = splitSignedFile(joinSignedFile("", statement, kSignature));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->content, "");
}

TEST(SignedFile, BytesWithoutAWellFormedTrailerDoNotSplit) {
    const std::string statement = signedStatement("1511250");
    const std::string signedBytes = joinSignedFile("content", statement, kSignature);
    // Everything but the statement is well formed, so the statement alone is what a case gets
    // refused for.
    const auto withStatement = [](std::string s) {
        return "content" + s + kSignature + "TIKOSIG2";
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const auto cases = std::to_array<Case>({
        {"empty", ""},
        {"content only", "content"},
        {"magic alone", "TIKOSIG2"},
        {"magic with a short trailer", std::string(kSignatureTrailerSize - 1, 'x') + "TIKOSIG2"},
        {"last byte cut off", signedBytes.substr(0, signedBytes.size() - 1)},
        {"magic in another case", "content" + statement + kSignature + "tikosig2"},
        {"the older trailer without a statement", "content" + kSignature + "TIKOSIG1"},
        {"another program's tag", withStatement(std::string("TIKOSDAT1511250\0", 16))},
        {"a version that is not seven digits", withStatement(std::string("TIKOSEXE151125x\0", 16))},
        {"no NUL after the version", withStatement("TIKOSEXE15112500")},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(splitSignedFile(c.bytes));
    }
}

TEST(SignedFile, JoinWantsA64ByteSignatureAndAStatementOfSevenDigits) {
    const std::string statement = signedStatement("1511250");
    EXPECT_THROW((void)joinSignedFile("x", statement, std::string(63, 's')), std::invalid_argument);
    EXPECT_THROW((void)joinSignedFile("x", statement, std::string(65, 's')), std::invalid_argument);
    // -151125 has seven characters, but the minus is no digit.
    for (const char* bad : {"", "151125", "15112500", "151125x", "-151125"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)signedStatement(bad), std::invalid_argument);
    }
}

} // namespace
} // namespace tikos
