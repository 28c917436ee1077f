#include "core/signed_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tikos {
namespace {

const std::string kSignature(kSignatureSize, '\xA5');

TEST(SignedFile, JoinAppendsSignatureAndMagicAndSplitTakesThemBack) {
    const std::string content("\x7F"
                              "ELF\0\0binary",
                              12);
    const std::string joined = joinSignedFile(content, kSignature);
    EXPECT_EQ(joined, content + kSignature + "TIKOSIG1");

    const auto parts = splitSignedFile(joined);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->content, content);
    EXPECT_EQ(parts->signature, kSignature);
    EXPECT_EQ(unsignedContent(joined), content);
}

TEST(SignedFile, EmptyContentStillHasATrailer) {
    const std::string joined = joinSignedFile("", kSignature);
    const auto parts = splitSignedFile(joined);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->content, "");
    EXPECT_EQ(parts->signature, kSignature);
}

TEST(SignedFile, BytesWithoutATrailerDoNotSplit) {
    const std::string signedBytes = joinSignedFile("content", kSignature);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"content only", "content"},
        {"magic alone", "TIKOSIG1"},
        {"magic with a short signature", std::string(kSignatureSize - 1, 'x') + "TIKOSIG1"},
        {"last byte cut off", signedBytes.substr(0, signedBytes.size() - 1)},
        {"magic in another case", "content" + kSignature + "tikosig1"},
        {"an older magic", "content" + kSignature + "TIKOSIG0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(splitSignedFile(c.bytes));
        EXPECT_EQ(unsignedContent(c.bytes), c.bytes);
    }
}

TEST(SignedFile, SigningAgainReplacesTheTrailer) {
    const std::string once = joinSignedFile("content", kSignature);
    const std::string other(kSignatureSize, '\x11');
    const std::string twice = joinSignedFile(unsignedContent(once), other);
    EXPECT_EQ(twice, "content" + other + "TIKOSIG1");
}

TEST(SignedFile, JoinWantsA64ByteSignature) {
    EXPECT_THROW((void)joinSignedFile("x", std::string(63, 's')), std::invalid_argument);
    EXPECT_THROW((void)joinSignedFile("x", std::string(65, 's')), std::invalid_argument);
}

} // namespace
} // namespace tikos
