/*
 * Asks two servers in turn for the newest build number and compares it with the running one.
 * runUpdateCheck() takes its time-outs from a schedule built once and calls the caller's fetch
 * until a body arrives. The result starts as undetermined, so the early returns need only fill in
 * what they learned.
 */
#include "core/update_check.h"

#include "core/conversions.h"
#include "core/errors.h"

#include <cstddef>
#include <cstdint>

namespace tikos {

namespace {

constexpr int kFirstTimeoutMs = 125;

std::array<UpdateAttempt, 6> buildSchedule() {
    std::array<UpdateAttempt, 6> schedule{};
    int server = 0;
    int connectMs = kFirstTimeoutMs;
    int readMs = kFirstTimeoutMs;
    // The six entries, as server/connect/read: 0/125/125, 1/250/500, 0/500/1000, 1/1000/2000,
    // 0/2000/4000, 1/4000/8000.
    for (auto& attempt : schedule) {
        attempt = {server, connectMs, readMs};
        server = (server + 1) % 2;
        connectMs *= 2;
        readMs = 2 * connectMs;
    }
    return schedule;
}

} // namespace

const std::array<UpdateAttempt, 6>& updateAttemptSchedule() {
    static const std::array<UpdateAttempt, 6> schedule = buildSchedule();
    return schedule;
}

UpdateCheckResult runUpdateCheck(std::string_view version, const VersionFetch& fetch,
                                 const std::function<bool()>& cancelled) {
    UpdateCheckResult result;
    std::optional<std::string> body;
    const auto& schedule = updateAttemptSchedule();
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        if (cancelled && cancelled()) {
            return result;
        }
        ++result.attempts;
        body = fetch(result.mirror, schedule[i].connectMs, schedule[i].readMs);
        // Any body ends the attempts, even one that is empty or not a number.
        if (body) {
            break;
        }
        // After the last failure the server stays where the attempts stopped.
        if (i + 1 < schedule.size()) {
            // Six failures toggle this five times, leaving mirror at 1.
            result.mirror = (result.mirror + 1) % 2;
        }
    }
    if (!body) {
        return result;
    }
    std::int32_t newest = 0;
    try {
        // The server's number first: its text is what a broken answer reports, shortened, for
        // it may be a whole web page.
        newest = strToInt(*body);
    } catch (const TikosError&) {
        result.error = notAnInteger(shortenedForDisplay(*body)).what();
        return result;
    }
    // A running version that fails to convert leaves versionStatus at 2, as a bad body does. An
    // equal or older server number counts as current.
    try {
        const std::int32_t running = strToInt(version);
        result.versionStatus = newest <= running ? 1 : 0;
    } catch (const TikosError& e) {
        result.error = e.what();
    }
    return result;
}

std::string versionFileUrlPath() {
    return "/verze/tikos.txt";
}

std::string updateExecutableUrlPath() {
    return "/aktualizace/tikos.exe";
}

} // namespace tikos
