#include "platform/sound.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;

// Two folders standing for the current folder and the executable's folder.
class SoundLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sound-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(current);
        fs::create_directories(exe);
    }
    void TearDown() override { fs::remove_all(root); }

    static void touch(const fs::path& p) { std::ofstream(p) << "RIFF"; }

    fs::path root = fs::temp_directory_path() / ("sound-" + std::to_string(::getpid()));
    fs::path current = root / "current";
    fs::path exe = root / "bin";
};

TEST_F(SoundLookupTest, CurrentFolderFirstThenBesideTheExecutableElseTheEvent) {
    const std::string name = "Tikoš.wav";
    struct Case {
        const char* what;
        bool inCurrent;
        bool besideExe;
        std::optional<fs::path> expected;
    };
    const auto cases = std::to_array<Case>({
        {"in both: the current folder wins", true, true, current / name},
        {"only in the current folder", true, false, current / name},
        {"only beside the executable", false, true, exe / name},
        {"in neither: the event", false, false, std::nullopt},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(current / name);
        fs::remove(exe / name);
        if (c.inCurrent) {
            touch(current / name);
        }
        if (c.besideExe) {
            touch(exe / name);
        }
        EXPECT_EQ(findSoundFile(name, current, exe), c.expected);
    }
}

TEST_F(SoundLookupTest, OnlyFilesCountAndEmptyFoldersAreNotSearched) {
    const std::string name = "Tikoš.wav";
    // A folder of that name is no sound; the search goes on beside the executable.
    fs::create_directories(current / name);
    touch(exe / name);
    EXPECT_EQ(findSoundFile(name, current, exe), exe / name);

    // An unknown current folder does not turn the bare name into one relative to the process.
    fs::remove(exe / name);
    EXPECT_EQ(findSoundFile(name, fs::path(), exe), std::nullopt);
    EXPECT_EQ(findSoundFile(name, current / "missing", exe / "missing"), std::nullopt);
    EXPECT_EQ(findSoundFile("", current, exe), std::nullopt);
}

// Without any sound server or device, playing is silent: no error, no hang, and the object can
// be dropped at once while a sound is being started. A player that cannot be started is silence
// as well.
TEST(SystemSound, PlaysWithoutASoundDeviceQuietly) {
    // Never start a sound server from a test.
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) {
        fs::create_directories(fs::path(config) / "pulse");
        std::ofstream(fs::path(config) / "pulse" / "client.conf") << "autospawn = no\n";
    }
    auto sound = makeSystemSound(TIKOS_PROGRAM);
    ASSERT_NE(sound, nullptr);
    EXPECT_NO_THROW(sound->play("Tikoš.wav"));
    EXPECT_NO_THROW(sound->play("Tikoš.wav"));
    sound.reset();
    EXPECT_NO_THROW(makeSystemSound(TIKOS_PROGRAM)->play("missing.wav"));
    EXPECT_NO_THROW(makeSystemSound("/nonexistent/tikos")->play("missing.wav"));
}

// The player plays one file of ours for a bounded time and takes nothing else; a start of the
// program that does not ask for it is left to the program.
TEST(SoundPlayer, TakesOnlyASoundAndALength) {
    struct Case {
        const char* what;
        std::vector<const char*> argv;
        std::optional<int> status;
    };
    const std::string tooLong = std::to_string(kLongestSoundSeconds + 1);
    const auto cases = std::to_array<Case>({
        {"no arguments", {"tikos"}, std::nullopt},
        {"the program's own options", {"tikos", "--help"}, std::nullopt},
        {"the player's argument later on", {"tikos", "-x", kSoundPlayerArgument}, std::nullopt},
        {"no length", {"tikos", kSoundPlayerArgument}, 2},
        {"a length of nothing", {"tikos", kSoundPlayerArgument, "0"}, 2},
        {"a negative length", {"tikos", kSoundPlayerArgument, "-5"}, 2},
        {"longer than any sound", {"tikos", kSoundPlayerArgument, tooLong.c_str()}, 2},
        {"a length that is no number", {"tikos", kSoundPlayerArgument, "5s"}, 2},
        {"a file relative to who knows what", {"tikos", kSoundPlayerArgument, "5", "a.wav"}, 2},
        {"more than a file", {"tikos", kSoundPlayerArgument, "5", "/a.wav", "sh"}, 2},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runSoundPlayer(static_cast<int>(c.argv.size()), c.argv.data()), c.status);
    }
}

} // namespace
} // namespace tikos::platform
