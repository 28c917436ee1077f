#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tikos {

// One attempt of the update check: which server (0 or 1) and its two time-outs.
struct UpdateAttempt {
    int server;
    int connectMs;
    int readMs;
};

// The six attempts in order: the servers alternate, starting with server 0; after each failure the
// connect time-out doubles and the read time-out becomes twice the new connect time-out.
[[nodiscard]] const std::array<UpdateAttempt, 6>& updateAttemptSchedule();

// One attempt: the body on success, nothing on any failure (network, time-out, status).
using VersionFetch =
    std::function<std::optional<std::string>(int server, int connectMs, int readMs)>;

struct UpdateCheckResult {
    int versionStatus = 2; // 0 newer build offered, 1 current, 2 not determined
    int mirror = 0;        // server that answered (or where the attempts stopped)
    // Set when an answer came but its body (or the running version) is not a whole number:
    // "'%s' is not a valid integer value". versionStatus stays 2 then.
    std::optional<std::string> error;
    int attempts = 0; // how many times fetch was called
};

// The check against the two update servers. version is the running build's version text.
// cancelled, when given, is asked before every attempt; true ends the check with versionStatus 2.
[[nodiscard]] UpdateCheckResult runUpdateCheck(std::string_view version, const VersionFetch& fetch,
                                               const std::function<bool()>& cancelled = {});

// Paths on the update servers.
[[nodiscard]] std::string versionFileUrlPath();      // "/verze/tikos.txt"
[[nodiscard]] std::string updateExecutableUrlPath(); // "/aktualizace/tikos.exe"

} // namespace tikos
