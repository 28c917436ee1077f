#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tikos::platform {

// Plays a sound file given by its bare name, once, without waiting for it. A new play stops the
// sound still playing. A missing file plays the desktop's alarm sound instead; without a sound
// device nothing is heard and nothing is reported.
class Sound {
public:
    virtual ~Sound();
    virtual void play(const std::string& bareFileName) = 0;
};

// The sound-theme event played when the file is not found.
inline constexpr const char* kFallbackSoundEvent = "alarm-clock-elapsed";

// Where a bare file name is found: in the current folder first, then beside the executable.
// Nothing when it is in neither (an empty folder is not looked in).
[[nodiscard]] std::optional<std::filesystem::path>
findSoundFile(const std::string& bareFileName, const std::filesystem::path& currentDir,
              const std::filesystem::path& exeDir);

// The desktop's sound output. Each sound plays in a short-lived process of its own, PROGRAM run
// with kSoundPlayerArgument (this program's own executable unless told otherwise): the sound
// server's client libraries are loaded there, never in the program that runs all day, and go
// with the process when the sound has played out. The player ends, giving the output back, when
// a newer sound replaces it, when the Sound is dropped, and when this program ends or is killed.
std::shared_ptr<Sound> makeSystemSound(std::filesystem::path program = "/proc/self/exe");

// The hidden first argument that makes the executable a sound player and nothing else. Checked
// before anything else starts (no toolkit, no display, no settings).
inline constexpr const char* kSoundPlayerArgument = "--tikos-sound-player";

// How long one player may sound at most, whatever the file.
inline constexpr int kLongestSoundSeconds = 15 * 60;

// The sound player: "PROGRAM kSoundPlayerArgument SECONDS [FILE]" plays the wave file FILE (an
// absolute path), or the fallback event when FILE is not given or cannot be played, with the
// output made audible for its length. It ends when the sound has played out, after SECONDS at
// most, when its standard input reaches its end (its owner closed it or has gone), and on SIGTERM,
// SIGINT or SIGHUP, each time giving the output back first. Nothing when the arguments do not ask
// for a player; otherwise the process's exit status (2 for arguments it does not take).
[[nodiscard]] std::optional<int> runSoundPlayer(int argc, const char* const* argv);

} // namespace tikos::platform
