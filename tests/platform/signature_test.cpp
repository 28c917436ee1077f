/*
 * Checks signing and verifying of builds, on bytes in memory, on files, and through the signing
 * tool run as a process. A signed file is the content followed by a trailer: a statement (tag,
 * then a seven-digit version), the signature and a closing magic. Verifying reads the trailer at
 * the very end and yields the version only if statement, content and key all fit. The fixture's
 * two key pairs and its content are made once and shared by its tests, which only read them.
 */
#include "platform/signature.h"
#include "support/files.h"

#include "core/signed_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

// The fixed seed gives the same 100006 bytes on every call and every run, so a failure can be
// repeated.
std::string someExecutableBytes() {
    std::mt19937 random(2015);
    // The literal is split because "\x7FE" would be read as one longer hex escape. The length 6 is
    // given (1 + 3 + 2) because a string built from a plain literal ends at its first NUL.
    std::string bytes = std::string("\x7F"
                                    "ELF\0\0",
                                    6);
    for (int i = 0; i < 100000; ++i) {
        bytes += static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    ASSERT_TRUE(test::spit(path, bytes)) << path;
}

std::string readFile(const fs::path& path) {
    return test::slurp(path);
}

class Signature : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so all of them see the same keys and content.
    // A test that changed one would change it for those after it; they work on copies instead.
    static void SetUpTestSuite() {
        ours = new KeyPair(generateKeyPair());
        theirs = new KeyPair(generateKeyPair());
        content = new std::string(someExecutableBytes());
    }
    static void TearDownTestSuite() {
        delete ours;
        delete theirs;
        delete content;
    }
    static KeyPair* ours;
    static KeyPair* theirs;
    static std::string* content;
};
KeyPair* Signature::ours = nullptr;
KeyPair* Signature::theirs = nullptr;
std::string* Signature::content = nullptr;

TEST_F(Signature, AGoodSignatureVerifies) {
    const std::string signedBytes = signBytes(*content, "1511251", ours->secretKeyHex);
    ASSERT_EQ(signedBytes.size(), content->size() + kSignatureTrailerSize);
    EXPECT_EQ(signedBytes.substr(0, content->size()), *content);
    EXPECT_EQ(signedBuildVersion(signedBytes, ours->publicKeyHex), "1511251");

    // The same bytes by way of a file must yield the same version as in memory.
    const fs::path file = fs::temp_directory_path() / "Tikos.tmp";
    writeFile(file, signedBytes);
    EXPECT_EQ(signedBuildVersionOfFile(file, ours->publicKeyHex), "1511251");
}

TEST_F(Signature, AnythingButTheSignedBytesUnderTheRightKeyIsRejected) {
    const std::string good = signBytes(*content, "1511251", ours->secretKeyHex);
    // Flips the lowest bit of one byte in a fresh copy, the smallest possible change, and leaves
    // good itself as it was.
    const auto flipped = [&good](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    // Where the parts begin: the content is 100006 bytes long, so the statement starts at offset
    // 100006 and the signature kStatementSize bytes later.
    const std::size_t statementAt = content->size();
    const std::size_t signatureAt = statementAt + kStatementSize;
    // The same signature under another version: an old build passed off as a new one.
    std::string otherVersion = good;
    // The version follows the tag. Seven digits replace seven, so the length and the later offsets
    // stay put and only the signature can give the change away.
    otherVersion.replace(statementAt + kSignedProgramTag.size(), 7, "9912319");
    struct Case {
        const char* what;
        std::string bytes;
        std::string key;
    };
    // Changes in every part of the file come first, then wrong signers, cut files and unusable
    // keys. In "content cut, trailer kept" the trailer is whole but follows only 1000 bytes of
    // content, so it fails only if the signature covers the content too. The key of 64 g's has the
    // right length and is still no hex.
    const std::vector<Case> cases = {
        {"first byte changed", flipped(0), ours->publicKeyHex},
        {"a middle byte changed", flipped(content->size() / 2), ours->publicKeyHex},
        {"last content byte changed", flipped(statementAt - 1), ours->publicKeyHex},
        {"version changed", otherVersion, ours->publicKeyHex},
        {"tag changed", flipped(statementAt), ours->publicKeyHex},
        {"signature byte changed", flipped(signatureAt + 10), ours->publicKeyHex},
        {"magic changed", flipped(good.size() - 1), ours->publicKeyHex},
        {"another key", good, theirs->publicKeyHex},
        {"signed by another key", signBytes(*content, "1511251", theirs->secretKeyHex),
         ours->publicKeyHex},
        {"truncated by one byte", good.substr(0, good.size() - 1), ours->publicKeyHex},
        {"truncated to half", good.substr(0, good.size() / 2), ours->publicKeyHex},
        {"content cut, trailer kept", good.substr(0, 1000) + good.substr(statementAt),
         ours->publicKeyHex},
        {"no trailer", *content, ours->publicKeyHex},
        {"empty", "", ours->publicKeyHex},
        {"key too short", good, ours->publicKeyHex.substr(2)},
        {"key not hex", good, std::string(64, 'g')},
        {"empty key", good, ""},
        {"secret key as public key", good, ours->secretKeyHex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both ways of asking must agree: no version may be reported for bytes that do not verify.
        EXPECT_FALSE(verifySignedBytes(c.bytes, c.key));
        EXPECT_EQ(signedBuildVersion(c.bytes, c.key), std::nullopt);
    }
}

TEST_F(Signature, FilesAreCheckedByTheirWholeContents) {
    const fs::path dir = fs::temp_directory_path();
    writeFile(dir / "empty", "");
    writeFile(dir / "unsigned", *content);
    EXPECT_FALSE(verifySignedFile(dir / "empty", ours->publicKeyHex));
    EXPECT_FALSE(verifySignedFile(dir / "unsigned", ours->publicKeyHex));
    // A missing file and a folder simply do not verify; an exception here would fail the test.
    EXPECT_FALSE(verifySignedFile(dir / "missing", ours->publicKeyHex));
    EXPECT_FALSE(verifySignedFile(dir, ours->publicKeyHex));
}

// Signing never takes bytes away: content that happens to end like a trailer is signed whole,
// and a signed file signed again carries both trailers, the last one counting.
TEST_F(Signature, SigningSignsEveryByteOfItsInput) {
    // Filler as long as a statement and a signature, closed by the real magic, so the input ends
    // just as a signed file does.
    std::string lookalike = *content + std::string(kStatementSize + kSignatureSize, 'x');
    lookalike += kSignatureMagic;
    const std::string signedLookalike = signBytes(lookalike, "1511251", ours->secretKeyHex);
    EXPECT_EQ(signedLookalike.size(), lookalike.size() + kSignatureTrailerSize);
    EXPECT_EQ(signedLookalike.substr(0, lookalike.size()), lookalike);
    EXPECT_TRUE(verifySignedBytes(signedLookalike, ours->publicKeyHex));

    const std::string once = signBytes(*content, "1511251", ours->secretKeyHex);
    // The second signature covers the first trailer as if it were content, which is why the size
    // grows by two trailers. Only the last one is consulted, so the first signer's key no longer
    // verifies the result.
    const std::string twice = signBytes(once, "1511252", theirs->secretKeyHex);
    EXPECT_EQ(twice.size(), content->size() + 2 * kSignatureTrailerSize);
    EXPECT_EQ(signedBuildVersion(twice, theirs->publicKeyHex), "1511252");
    EXPECT_FALSE(verifySignedBytes(twice, ours->publicKeyHex));
}

TEST_F(Signature, KeysAreHexAndTheSecretKeyCarriesItsPublicKey) {
    // Two hex digits a byte: 32 bytes for the public key, 64 for the secret one, whose second half
    // is the public key.
    EXPECT_EQ(ours->publicKeyHex.size(), 64U);
    EXPECT_EQ(ours->secretKeyHex.size(), 128U);
    EXPECT_NE(ours->publicKeyHex, theirs->publicKeyHex);
    EXPECT_EQ(publicKeyOf(ours->secretKeyHex), ours->publicKeyHex);

    // The public half swapped for another key's: signing with it would make signatures that
    // nothing verifies, so the key is refused outright.
    const std::string mixed = ours->secretKeyHex.substr(0, 64) + theirs->publicKeyHex;
    // Besides the mixed key: one of half the length, one of the right length that is not hex, and
    // an empty one. Both functions must turn each down by throwing, so signBytes never returns
    // bytes signed with an unusable key.
    for (const std::string& bad :
         {mixed, ours->publicKeyHex, std::string(128, 'z'), std::string()}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)publicKeyOf(bad), std::invalid_argument);
        EXPECT_THROW((void)signBytes("x", "1511250", bad), std::invalid_argument);
    }
}

TEST(BuiltInUpdateKey, IsTheKeyThisBuildSignsWith) {
    const std::string key = builtInUpdateKey();
    ASSERT_EQ(key.size(), 64U);
    // Lower-case digits only; a capital letter would fail here.
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
#ifdef TIKOS_SIGNED_PROGRAM
    // The program, the one file the build signs, as the build of its own version.
    EXPECT_EQ(signedBuildVersionOfFile(TIKOS_SIGNED_PROGRAM, key), TIKOS_VERSION_TEXT);
#endif
}

#ifdef TIKOS_SIGN_TOOL
// Returns the tool's exit code, or -1 when it could not be started or was ended by a signal. The
// arguments are taken by value, as the program's path goes in front of them.
int runTool(std::vector<std::string> args) {
    args.insert(args.begin(), TIKOS_SIGN_TOOL);
    std::vector<char*> argv;
    for (auto& a : args) {
        // Pointers are collected only after the insert above, which moves the strings about; args
        // must not change again before the spawn.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, TIKOS_SIGN_TOOL, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SignTool, SignsInPlaceAndVerifies) {
    const fs::path dir = fs::temp_directory_path() / "tool";
    fs::create_directories(dir);
    const fs::path secret = dir / "ours.key";
    const fs::path pub = dir / "ours.pub";
    const fs::path otherSecret = dir / "other.key";
    const fs::path otherPub = dir / "other.pub";
    ASSERT_EQ(runTool({"keygen", secret, pub}), 0);
    ASSERT_EQ(runTool({"keygen", otherSecret, otherPub}), 0);
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Takes the 64 digits alone, without anything the file may hold after them, since the key is
    // passed on as an argument.
    const std::string ourKey = readFile(pub).substr(0, 64);
    const std::string otherKey = readFile(otherPub).substr(0, 64);
    const fs::path program = dir / "tikos";
    const std::string bytes = someExecutableBytes();
    writeFile(program, bytes);
    fs::permissions(program, fs::perms(0750), fs::perm_options::replace);

    // The file is replaced by a new one, its mode kept; a version that is not seven digits or
    // a missing version signs nothing.
    const auto inodeOf = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inodeOf(program);
    // Six digits, one short of a version.
    EXPECT_NE(runTool({"sign", secret, program, "151125"}), 0);
    EXPECT_NE(runTool({"sign", secret, program}), 0);
    // Checked once after both failed calls: neither may have touched the program.
    EXPECT_EQ(readFile(program), bytes);
    ASSERT_EQ(runTool({"sign", secret, program, "1511251"}), 0);
    EXPECT_NE(inodeOf(program), before) << "replaced, not rewritten in place";
    EXPECT_EQ(fs::file_size(program), bytes.size() + kSignatureTrailerSize);
    EXPECT_EQ(readFile(program).substr(0, bytes.size()), bytes);
    EXPECT_EQ(fs::status(program).permissions() & fs::perms::all, fs::perms(0750));
    EXPECT_EQ(signedBuildVersionOfFile(program, ourKey), "1511251");
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".signing"), std::string::npos)
            << "a temporary file left beside it";
    }

    EXPECT_EQ(runTool({"verify", ourKey, program}), 0);
    // Exit code 1 stands for a file that does not verify, be it signed with another key or, as
    // below, not signed at all.
    EXPECT_EQ(runTool({"verify", otherKey, program}), 1);
    writeFile(dir / "plain", bytes);
    EXPECT_EQ(runTool({"verify", ourKey, dir / "plain"}), 1);

    // Its derived public key is the one keygen wrote.
    ASSERT_EQ(runTool({"public-key", secret, dir / "derived.pub"}), 0);
    // Compared whole, not just the first 64 digits, so both commands must write the file in the
    // same form.
    EXPECT_EQ(readFile(dir / "derived.pub"), readFile(pub));
}
#endif

} // namespace
} // namespace tikos::platform
