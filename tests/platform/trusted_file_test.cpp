/*
 * Checks which paths readTrustedFile reads and which it answers with nullopt, judged by file type,
 * size, mode, owner and the folders and links on the way. The fixture builds a fresh temporary
 * tree, a test alters it, and the outcome of a read with a limit of 64 is compared. One test runs
 * a table of cases, rebuilding the tree for each; the other changes owners and so runs only as
 * root.
 */
#include "platform/trusted_file.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

// A private folder: "safe" (0700) holds the face, "open" may be written by anyone.
class TrustedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "trusted-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "safe");
        // The modes are set by chmod afterwards because the umask narrows those of new folders:
        // under 022 this one would come out as 0755, closed to others.
        fs::create_directories(root / "open");
        ::chmod((root / "safe").c_str(), 0700);
        ::chmod((root / "open").c_str(), 0777);
        ASSERT_TRUE(test::spit(root / "safe" / "face.ttf", "FACE"));
        // A text unlike the private file's, so a failed expectation shows which of the two was
        // read.
        ASSERT_TRUE(test::spit(root / "open" / "face.ttf", "EVIL"));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};

TEST_F(TrustedFileTest, ReadsOnlyWhatNoOneElseCanHavePutThere) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> prepare;
        // The exact text expected, or nullopt where the path has to be refused.
        std::optional<std::string> read;
    };
    const auto cases = std::to_array<Case>({
        {"a regular file in a private folder",
         [](const fs::path& r) { return r / "safe/face.ttf"; }, "FACE"},
        {"a link in a private folder to a private file",
         [](const fs::path& r) {
             fs::create_symlink(r / "safe/face.ttf", r / "safe/link.ttf");
             return r / "safe/link.ttf";
         },
         "FACE"},
        {"missing", [](const fs::path& r) { return r / "safe/none.ttf"; }, std::nullopt},
        {"relative", [](const fs::path&) { return fs::path("safe/face.ttf"); }, std::nullopt},
        {"a file that others may write",
         [](const fs::path& r) {
             ::chmod((r / "safe/face.ttf").c_str(), 0666);
             return r / "safe/face.ttf";
         },
         std::nullopt},
        {"in a folder that others may write", [](const fs::path& r) { return r / "open/face.ttf"; },
         std::nullopt},
        {"in a sticky folder that others may write, as /tmp",
         [](const fs::path& r) {
             ::chmod((r / "open").c_str(), 01777);
             // The sticky bit stops others from replacing a file they don't own, but not from
             // creating a name first, so the case still expects a refusal.
             return r / "open/face.ttf";
         },
         std::nullopt},
        {"in a private folder inside a sticky one that others may write, as a checkout in /tmp",
         [](const fs::path& r) {
             ::chmod((r / "open").c_str(), 01777);
             // The new folder belongs to the user running the test, so the sticky bit keeps other
             // ordinary users from renaming it away.
             fs::create_directories(r / "open/mine");
             ::chmod((r / "open/mine").c_str(), 0700);
             test::spit(r / "open/mine/face.ttf", "FACE");
             return r / "open/mine/face.ttf";
         },
         "FACE"},
        {"through a folder link that sits in a sticky folder",
         [](const fs::path& r) {
             ::chmod((r / "open").c_str(), 01777);
             // The target is private; only the place of the link differs from a case that is read.
             fs::create_symlink(r / "safe", r / "open/dir");
             return r / "open/dir/face.ttf";
         },
         std::nullopt},
        {"a link in a private folder to a file in an open one",
         [](const fs::path& r) {
             // Here the link's own place is private, so the refusal has to come from where it
             // leads.
             fs::create_symlink(r / "open/face.ttf", r / "safe/link.ttf");
             return r / "safe/link.ttf";
         },
         std::nullopt},
        {"through a folder link that sits in an open folder",
         [](const fs::path& r) {
             fs::create_symlink(r / "safe", r / "open/dir");
             return r / "open/dir/face.ttf";
         },
         std::nullopt},
        {"a folder", [](const fs::path& r) { return r / "safe"; }, std::nullopt},
        {"a pipe",
         [](const fs::path& r) {
             ::mkfifo((r / "safe/pipe").c_str(), 0600);
             // A plain blocking open of a pipe with no writer would wait forever, so a reader that
             // did this would hang the test.
             return r / "safe/pipe";
         },
         std::nullopt},
        {"larger than allowed",
         [](const fs::path& r) {
             // One byte over the limit of 64.
             test::spit(r / "safe/big.ttf", std::string(65, 'x'));
             return r / "safe/big.ttf";
         },
         std::nullopt},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already run SetUp once, and cases leave modes and links behind. Two of
        // them create safe/link.ttf, for example, and create_symlink throws if the name exists.
        TearDown();
        SetUp();
        EXPECT_EQ(readTrustedFile(c.prepare(root), 64), c.read);
    }
}

TEST_F(TrustedFileTest, AFileOfAnotherUserIsNotRead) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    // chown takes a bare number, so no account with this id is needed.
    ASSERT_EQ(::chown((root / "safe/face.ttf").c_str(), 4242, 4242), 0);
    EXPECT_EQ(readTrustedFile(root / "safe/face.ttf", 64), std::nullopt);
    // The owners are now swapped round: the folder is the stranger's and the file root's again, so
    // the folder alone is tested.
    ASSERT_EQ(::chown((root / "safe").c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chown((root / "safe/face.ttf").c_str(), 0, 0), 0);
    EXPECT_EQ(readTrustedFile(root / "safe/face.ttf", 64), std::nullopt) << "another's folder";
    // Another user's folder in a sticky folder could be emptied and refilled by its owner.
    ::chmod((root / "open").c_str(), 01777);
    fs::create_directories(root / "open/theirs");
    // The file stays root's and only its folder is given away, unlike the open/mine case, which is
    // read.
    ASSERT_TRUE(test::spit(root / "open/theirs/face.ttf", "FACE"));
    ASSERT_EQ(::chown((root / "open/theirs").c_str(), 4242, 4242), 0);
    EXPECT_EQ(readTrustedFile(root / "open/theirs/face.ttf", 64), std::nullopt)
        << "another's folder in a sticky one";
}

} // namespace
} // namespace tikos::platform
