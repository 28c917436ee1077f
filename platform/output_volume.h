#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tikos::platform {

// Volumes as the sound server counts them: 0 is silence, kVolumeFull the output's nominal 100 %.
inline constexpr std::uint32_t kVolumeFull = 0x10000U;
// Below this the alarm is not reliably heard (about -36 dB)...
inline constexpr std::uint32_t kVolumeQuietBelow = kVolumeFull / 4;
// ...and this is what it is brought to for the length of the sound (about -18 dB).
inline constexpr std::uint32_t kVolumeAudible = kVolumeFull / 2;

// What the output is set to now.
struct OutputLevel {
    bool muted = false;
    std::uint32_t loudest = 0; // the loudest channel
};

// What to change so the alarm is heard: unmute, and a new loudest channel when it is very quiet.
struct AudibleChange {
    bool unmute = false;
    std::optional<std::uint32_t> raiseTo;
    [[nodiscard]] bool any() const { return unmute || raiseTo.has_value(); }
};
[[nodiscard]] AudibleChange audibleChange(const OutputLevel& level);

// The default sound output made audible for the length of one sound. Creating it asks the sound
// server for the default output and, when that is muted or very quiet, unmutes and raises it;
// dropping it gives the output back its own mute and volume. Between the two no connection to the
// server is held. With no sound server, or an output that is loud enough, nothing changes.
// Blocks for at most a few seconds, so it belongs on a worker thread.
class AudibleOutput {
public:
    virtual ~AudibleOutput();
};
[[nodiscard]] std::unique_ptr<AudibleOutput> makeOutputAudible();

// The default output's name and level, for tests and diagnostics; nothing without a server.
struct DefaultOutput {
    std::string name;
    OutputLevel level;
};
[[nodiscard]] std::optional<DefaultOutput> readDefaultOutput();

} // namespace tikos::platform
