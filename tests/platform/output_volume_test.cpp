#include "platform/output_volume.h"
#include "platform/sound.h"

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tikos::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t percent(int p) {
    return static_cast<std::uint32_t>(kVolumeFull * static_cast<std::uint64_t>(p) / 100);
}

TEST(AudibleChange, MutedOrVeryQuietOutputsOnly) {
    struct Case {
        const char* what;
        OutputLevel level;
        bool unmute;
        std::optional<std::uint32_t> raiseTo;
    };
    const auto cases = std::to_array<Case>({
        {"loud enough and on: nothing", {false, percent(60)}, false, std::nullopt},
        {"just loud enough", {false, kVolumeQuietBelow}, false, std::nullopt},
        {"muted at a fair volume: only unmuted", {true, percent(80)}, true, std::nullopt},
        {"on, but at 5 %", {false, percent(5)}, false, kVolumeAudible},
        {"just too quiet", {false, kVolumeQuietBelow - 1}, false, kVolumeAudible},
        {"muted at 0", {true, 0}, true, kVolumeAudible},
        {"above full is left alone", {false, percent(150)}, false, std::nullopt},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AudibleChange change = audibleChange(c.level);
        EXPECT_EQ(change.unmute, c.unmute);
        EXPECT_EQ(change.raiseTo, c.raiseTo);
        EXPECT_EQ(change.any(), c.unmute || c.raiseTo.has_value());
    }
}

template <class Pred> bool eventually(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A private sound server with one null output, "out", reached through PULSE_SERVER; the output's
// level is set with the server's own command-line client. It ends by itself once idle for half a
// minute, should the test die before stopping it.
class PrivateSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v pulseaudio >/dev/null && command -v pactl >/dev/null") != 0) {
            GTEST_SKIP() << "no pulseaudio here";
        }
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string socketArg =
            "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string();
        const std::string logArg = "--log-target=file:" + (dir / "server.log").string();
        std::array<const char*, 13> argv{"pulseaudio",
                                         "--daemonize=no",
                                         "--exit-idle-time=30",
                                         "-n",
                                         "--use-pid-file=no",
                                         "--disable-shm=yes",
                                         "--system=no",
                                         "-L",
                                         "module-null-sink sink_name=out",
                                         "-L",
                                         socketArg.c_str(),
                                         logArg.c_str(),
                                         nullptr};
        ::setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", dir.c_str(), 1);
        ASSERT_EQ(::posix_spawnp(&server, "pulseaudio", nullptr, nullptr,
                                 const_cast<char* const*>(argv.data()), environ),
                  0);
        ASSERT_TRUE(eventually([] { return readDefaultOutput().has_value(); }))
            << "the sound server did not start";
    }
    void TearDown() override {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        ::unsetenv("PULSE_SERVER");
        ::unsetenv("PULSE_RUNTIME_PATH");
        fs::remove_all(dir);
    }

    static void set(bool muted, const std::string& volumes) {
        ASSERT_EQ(std::system(("pactl set-sink-mute out " + std::string(muted ? "1" : "0") +
                               " && pactl set-sink-volume out " + volumes)
                                  .c_str()),
                  0);
    }
    // What a shell command prints.
    static std::string commandOutput(const char* command) {
        std::string text;
        FILE* p = ::popen(command, "r");
        std::array<char, 256> buf{};
        while (p != nullptr && std::fgets(buf.data(), buf.size(), p) != nullptr) {
            text += buf.data();
        }
        if (p != nullptr) {
            ::pclose(p);
        }
        return text;
    }
    // The channels of "out", as "muted L R" in the server's units.
    static std::string levels() {
        return commandOutput("pactl list sinks | sed -n 's/^\\s*Mute: //p; "
                             "s/^\\s*Volume: front-left: \\([0-9]*\\) .*front-right: \\([0-9]*\\) "
                             ".*/\\1 \\2/p' | tr '\\n' ' '");
    }
    static std::string playingStreams() { return commandOutput("pactl list short sink-inputs"); }

    // A tone of the given length as a wave file, 16-bit stereo at 44.1 kHz.
    static void writeTone(const fs::path& file, double seconds) {
        const auto frames = static_cast<std::uint32_t>(seconds * 44100);
        const std::uint32_t bytes = frames * 4;
        std::ofstream out(file, std::ios::binary);
        const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(36 + bytes);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        out << "data";
        u32(bytes);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto s = static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI * 880 / 44100));
            u16(static_cast<std::uint16_t>(s));
            u16(static_cast<std::uint16_t>(s));
        }
    }

    // In /tmp itself, whatever TMPDIR says: a socket path takes 107 bytes at most (99 for
    // dbus-daemon).
    fs::path dir = fs::path("/tmp") / ("tikos-pulse-" + std::to_string(::getpid()));
    fs::path socket = dir / "native";
    pid_t server = -1;
};

// The levels "out" is left at, and what it is set to while the alarm sounds; the user's own
// balance and mute come back exactly.
TEST_F(PrivateSoundServer, OutputIsMadeAudibleAndGivenBack) {
    struct Case {
        const char* what;
        bool muted;
        const char* volumes; // per channel, in the server's units
        const char* before;  // as levels() reads them
        const char* during;
    };
    const auto cases = std::to_array<Case>({
        {"muted at 80 %", true, "52429 52429", "yes 52429 52429 ", "no 52429 52429 "},
        {"at 5 %", false, "3277 3277", "no 3277 3277 ", "no 32768 32768 "},
        {"muted at 5 %", true, "3277 3277", "yes 3277 3277 ", "no 32768 32768 "},
        {"quiet and off balance", false, "2621 1311", "no 2621 1311 ", "no 32768 16390 "},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.muted, c.volumes);
        ASSERT_EQ(levels(), c.before);
        {
            const auto audible = makeOutputAudible();
            ASSERT_NE(audible, nullptr);
            EXPECT_EQ(levels(), c.during);
        }
        EXPECT_EQ(levels(), c.before);
    }
    // Loud enough already: nothing to do and nothing to give back.
    set(false, "39322 39322");
    EXPECT_EQ(makeOutputAudible(), nullptr);
    EXPECT_EQ(levels(), "no 39322 39322 ");
}

// The whole alarm sound: heard through a muted output, which is muted again once the sound has
// played out, and also when the sound's owner goes away while it still plays.
TEST_F(PrivateSoundServer, AlarmSoundUnmutesForItsLengthOnly) {
    const fs::path here = fs::current_path();
    writeTone(here / "krátký.wav", 0.5);
    writeTone(here / "dlouhý.wav", 20);
    set(true, "3277 3277");
    const std::string mine = levels();

    auto sound = makeSystemSound();
    sound->play("krátký.wav");
    ASSERT_TRUE(eventually([] { return levels() == "no 32768 32768 "; })) << levels();
    EXPECT_TRUE(eventually([&] { return levels() == mine; })) << "not given back: " << levels();
    // Nothing of the server is held after the sound.
    EXPECT_TRUE(eventually([] { return playingStreams().empty(); }));

    // A new alarm sound replaces the one playing and is heard as well; the level the user had is
    // still what comes back, not the one the alarm set.
    sound->play("dlouhý.wav");
    ASSERT_TRUE(eventually([] { return !playingStreams().empty(); }));
    sound->play("dlouhý.wav");
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(playingStreams().empty());
    EXPECT_EQ(levels(), "no 32768 32768 ");
    sound.reset(); // the program ends while the alarm sounds
    EXPECT_EQ(levels(), mine);
    EXPECT_TRUE(playingStreams().empty());
    fs::remove(here / "krátký.wav");
    fs::remove(here / "dlouhý.wav");
}

// With no sound server nothing is changed, nothing is started, and nothing waits long.
TEST(NoSoundServer, NothingChangesAndNothingHangs) {
    const fs::path missing = fs::temp_directory_path() / "no-such-server" / "native";
    ::setenv("PULSE_SERVER", ("unix:" + missing.string()).c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(makeOutputAudible(), nullptr);
    EXPECT_FALSE(readDefaultOutput().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ::unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace tikos::platform
