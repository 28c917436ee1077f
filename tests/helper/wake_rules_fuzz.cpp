// Fuzzes the helper's handling of requests: any sequence of holds (any user, connection and
// moment), withdrawals, connection ends and expiries, from any clock reading. Afterwards the
// rules' invariants must hold: at most one wake per user, no more than the bound, every wake
// within its window as of the request, and the kernel's timers exactly the wakes held. Half the
// sequences run with a bound of a few users, so that the bound is met and its refusal checked.
//
// Built as a libFuzzer target with clang (-DTIKOS_FUZZ=ON); otherwise as a bounded run of
// random sequences (`tikos-wake-fuzz [runs] [seed]`), which the tests run under the sanitizers.
#include "fake_timers.h"
#include "helper/wake_rules.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace tikos::wake;

using test::FakeTimers;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    template <class T> T take() {
        T v{};
        const std::size_t n = size < sizeof v ? size : sizeof v;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// How often each answer was met, so that a run shows it reached every one.
std::map<Answer, long> met;

// Runs one sequence; every answer and the state after it are checked.
void runSequence(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    FakeTimers timers;
    const std::size_t most = (in.take<std::uint8_t>() & 1) != 0 ? 3 : kMostWakes;
    Wakes wakes(timers, most);
    std::int64_t now = in.take<std::int64_t>() >> 2; // a real clock reading never nears the ends
    while (in.size > 0) {
        const auto op = in.take<std::uint8_t>();
        // Few users and connections, so that replacing and leaving meet each other.
        const std::uint32_t uid = in.take<std::uint8_t>() % 80;
        const std::string connection = ":1." + std::to_string(in.take<std::uint8_t>() % 8);
        switch (op % 6) {
        case 0:
        case 1: {
            // Moments near now, and anywhere.
            const auto raw = in.take<std::int64_t>();
            const std::int64_t moment =
                (op & 0x80) != 0 ? raw : now + (raw % (2 * kMostAheadSeconds));
            const bool had = wakes.momentOf(uid) != nullptr;
            const std::size_t before = wakes.size();
            const Answer a = wakes.hold(uid, connection, moment, now);
            ++met[a];
            if (a == Answer::Held) {
                check(moment > now && moment - now <= kMostAheadSeconds, "held outside window");
                check(*wakes.momentOf(uid) == moment, "held moment differs");
            } else if (a == Answer::Past) {
                check(moment <= now, "refused as past");
            } else if (a == Answer::TooFar) {
                check(moment > now + kMostAheadSeconds, "refused as too far");
            } else if (a == Answer::Busy) {
                check(!had && before >= most, "busy with room");
            } else if (a == Answer::NoAlarmClock) {
                check(timers.refuse && wakes.momentOf(uid) == nullptr, "no alarm clock");
            }
            break;
        }
        case 2:
            wakes.withdraw(uid);
            check(wakes.momentOf(uid) == nullptr, "withdrawn wake still held");
            break;
        case 3:
            wakes.connectionGone(connection);
            break;
        case 4:
            wakes.fired(uid);
            check(wakes.momentOf(uid) == nullptr, "expired wake still held");
            break;
        case 5:
            now += in.take<std::uint16_t>();
            timers.refuse = (op & 0x40) != 0;
            break;
        }
        check(timers.strayDisarms == 0, "disarmed a timer never armed");
        check(wakes.size() <= most, "more wakes than the bound");
        check(timers.armed.size() == wakes.size(), "timers and wakes differ");
        for (const auto& [u, moment] : timers.armed) {
            check(wakes.momentOf(u) != nullptr && *wakes.momentOf(u) == moment,
                  "a timer for a wake not held");
        }
    }
}

} // namespace

#ifdef TIKOS_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    runSequence(data, size);
    return 0;
}
#else
int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    std::mt19937_64 random(seed);
    std::vector<std::uint8_t> bytes;
    for (long i = 0; i < runs; ++i) {
        bytes.resize(random() % 4096);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        runSequence(bytes.data(), bytes.size());
    }
    std::printf("%ld random sequences, seed %lu: clean\n", runs, seed);
    const auto answers =
        std::to_array<std::pair<Answer, const char*>>({{Answer::Held, "held"},
                                                       {Answer::Past, "past"},
                                                       {Answer::TooFar, "too far"},
                                                       {Answer::Busy, "busy"},
                                                       {Answer::NoAlarmClock, "no alarm clock"}});
    int missed = 0;
    for (const auto& [a, name] : answers) {
        std::printf("%10ld %s\n", met[a], name);
        missed += met[a] == 0 ? 1 : 0;
    }
    if (missed > 0) {
        std::fprintf(stderr, "the run did not reach every answer\n");
        return 1;
    }
    return 0;
}
#endif
