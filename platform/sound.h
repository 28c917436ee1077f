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

// The desktop's sound output.
std::shared_ptr<Sound> makeSystemSound();

} // namespace tikos::platform
