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
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// This process's children started as PROGRAM (a sound player), those that have ended and wait to
// be collected included when asked.
std::vector<pid_t> players(bool ended) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "stat");
        std::string text;
        if (!std::getline(in, text)) {
            continue;
        }
        // "pid (comm) state ppid ..."
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        char state = 0;
        pid_t parent = 0;
        std::istringstream(text.substr(close + 1)) >> state >> parent;
        if (parent == ::getpid() && text.substr(open + 1, close - open - 1) == "tikos" &&
            (ended || state != 'Z')) {
            found.push_back(std::stoi(text.substr(0, open)));
        }
    }
    return found;
}

// The whole alarm sound: heard through a muted output, which is muted again once the sound has
// played out, and also when the sound's owner goes away while it still plays. The player that
// played it is collected each time.
TEST_F(PrivateSoundServer, AlarmSoundUnmutesForItsLengthOnly) {
    const fs::path here = fs::current_path();
    writeTone(here / "krátký.wav", 0.5);
    writeTone(here / "dlouhý.wav", 20);
    set(true, "3277 3277");
    const std::string mine = levels();

    auto sound = makeSystemSound(TIKOS_PROGRAM);
    sound->play("krátký.wav");
    ASSERT_TRUE(eventually([] { return levels() == "no 32768 32768 "; })) << levels();
    EXPECT_TRUE(eventually([&] { return levels() == mine; })) << "not given back: " << levels();
    // Nothing of the server is held after the sound, and no process is left of it.
    EXPECT_TRUE(eventually([] { return playingStreams().empty(); }));
    EXPECT_TRUE(eventually([] { return players(true).empty(); }));

    // A new alarm sound replaces the one playing and is heard as well; the level the user had is
    // still what comes back, not the one the alarm set.
    sound->play("dlouhý.wav");
    ASSERT_TRUE(eventually([] { return !playingStreams().empty(); }));
    sound->play("dlouhý.wav");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(eventually([] { return !playingStreams().empty(); }));
    EXPECT_EQ(levels(), "no 32768 32768 ");
    EXPECT_EQ(players(true).size(), 1U);
    sound.reset(); // the program ends while the alarm sounds
    EXPECT_EQ(levels(), mine);
    EXPECT_TRUE(playingStreams().empty());
    EXPECT_TRUE(players(true).empty());
    fs::remove(here / "krátký.wav");
    fs::remove(here / "dlouhý.wav");
}

// However the player is ended while it sounds, the output comes back as the user had it and no
// process is left: its owner killed outright (the player is then nobody's child but this test's,
// which takes in orphans), or the player itself told to end by the session.
TEST_F(PrivateSoundServer, PlayerEndedFromOutsideGivesTheOutputBack) {
    const fs::path here = fs::current_path();
    writeTone(here / "dlouhý.wav", 20);
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Case {
        const char* what;
        bool killOwner; // else the player gets SIGTERM
    };
    for (const Case& c : {Case{"the owner killed", true}, Case{"the player terminated", false}}) {
        SCOPED_TRACE(c.what);
        set(true, "3277 3277");
        const std::string mine = levels();
        const pid_t owner = ::fork();
        ASSERT_GE(owner, 0);
        if (owner == 0) {
            // Only a player's owner here: no test framework after the fork.
            auto sound = makeSystemSound(TIKOS_PROGRAM);
            sound->play("dlouhý.wav");
            for (;;) {
                ::pause();
            }
        }
        ASSERT_TRUE(eventually([] { return !playingStreams().empty(); }));
        ASSERT_EQ(levels(), "no 32768 32768 ");
        if (c.killOwner) {
            ::kill(owner, SIGKILL);
            ::waitpid(owner, nullptr, 0);
        } else {
            const std::string found =
                commandOutput(("pgrep -P " + std::to_string(owner) + " -x tikos").c_str());
            ASSERT_FALSE(found.empty());
            ::kill(std::stoi(found), SIGTERM);
        }
        EXPECT_TRUE(eventually([&] { return levels() == mine; })) << levels();
        EXPECT_TRUE(eventually([] { return playingStreams().empty(); }));
        if (c.killOwner) {
            // The orphaned player has ended (and is collected here).
            EXPECT_TRUE(eventually([] { return players(false).empty(); }));
            for (const pid_t player : players(true)) {
                ::waitpid(player, nullptr, 0);
            }
        } else {
            // The owner has collected its player: nothing of it is left, not even an exit status.
            EXPECT_TRUE(eventually([&] {
                return commandOutput(("pgrep -P " + std::to_string(owner)).c_str()).empty();
            }));
            ::kill(owner, SIGKILL);
            ::waitpid(owner, nullptr, 0);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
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
