// The sound player process: one sound, then it ends. See runSoundPlayer in sound.h.

#include "platform/output_volume.h"
#include "platform/sound.h"

#include <array>
#include <canberra.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <type_traits>
#include <unistd.h>

namespace tikos::platform {
namespace {

// The sound library is loaded by the player alone: linked to the program, it and the five
// libraries it needs would be loaded at every start and kept all day.
struct CanberraLibrary {
    decltype(&::ca_context_create) context_create = nullptr;
    decltype(&::ca_context_change_props) context_change_props = nullptr;
    decltype(&::ca_context_play_full) context_play_full = nullptr;
    decltype(&::ca_context_destroy) context_destroy = nullptr;
    decltype(&::ca_proplist_create) proplist_create = nullptr;
    decltype(&::ca_proplist_sets) proplist_sets = nullptr;
    decltype(&::ca_proplist_destroy) proplist_destroy = nullptr;
};

// The library, or nothing when it is not installed.
std::optional<CanberraLibrary> loadCanberra() {
    void* handle = ::dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return std::nullopt;
    }
    CanberraLibrary l;
    bool complete = true;
    const auto find = [&](auto& function, const char* name) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        complete = complete && function != nullptr;
    };
    find(l.context_create, "ca_context_create");
    find(l.context_change_props, "ca_context_change_props");
    find(l.context_play_full, "ca_context_play_full");
    find(l.context_destroy, "ca_context_destroy");
    find(l.proplist_create, "ca_proplist_create");
    find(l.proplist_sets, "ca_proplist_sets");
    find(l.proplist_destroy, "ca_proplist_destroy");
    if (!complete) {
        return std::nullopt;
    }
    return l;
}

// The player's one sound through libcanberra. The end of the sound is told through a pipe, so
// the player's main thread waits for it, for its owner and for signals in one poll.
class OneSound {
public:
    explicit OneSound(const CanberraLibrary& ca) : ca_(ca) {
        if (::pipe2(ended_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            ended_ = {-1, -1};
        }
    }
    OneSound(const OneSound&) = delete;
    OneSound& operator=(const OneSound&) = delete;
    ~OneSound() {
        stop();
        for (const int fd : ended_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Starts the file, or the fallback event when there is no file or it cannot be played.
    // False when nothing plays at all (no sound server, no device): there is nothing to wait for.
    bool start(const char* file) {
        if (ca_.context_create(&context_) != CA_SUCCESS) {
            context_ = nullptr;
            return false;
        }
        ca_.context_change_props(context_, CA_PROP_APPLICATION_NAME, "Tikoš", nullptr);
        if (file != nullptr && playWith({{CA_PROP_MEDIA_FILENAME, file},
                                         {CA_PROP_MEDIA_ROLE, "event"},
                                         {CA_PROP_CANBERRA_CACHE_CONTROL, "never"}})) {
            return true;
        }
        return playWith({{CA_PROP_EVENT_ID, kFallbackSoundEvent}, {CA_PROP_MEDIA_ROLE, "event"}});
    }

    // Readable once the sound has played out, was cancelled or failed.
    [[nodiscard]] int endedFd() const { return ended_[0]; }

    // Stops the sound and closes the connection to the sound server.
    void stop() {
        if (context_ != nullptr) {
            ca_.context_destroy(context_);
            context_ = nullptr;
        }
    }

private:
    static constexpr std::uint32_t kSoundId = 1;

    bool playWith(std::initializer_list<std::pair<const char*, const char*>> properties) {
        ca_proplist* props = nullptr;
        if (ca_.proplist_create(&props) != CA_SUCCESS) {
            return false;
        }
        for (const auto& [key, value] : properties) {
            ca_.proplist_sets(props, key, value);
        }
        const int result =
            ca_.context_play_full(context_, kSoundId, props, &OneSound::onFinished, this);
        ca_.proplist_destroy(props);
        return result == CA_SUCCESS;
    }

    // On libcanberra's own thread.
    static void onFinished(ca_context* /*context*/, std::uint32_t /*id*/, int /*error*/,
                           void* self) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(static_cast<OneSound*>(self)->ended_[1], &c, 1);
    }

    const CanberraLibrary& ca_;
    ca_context* context_ = nullptr;
    std::array<int, 2> ended_{-1, -1};
};

std::optional<int> secondsArgument(std::string_view text) {
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > kLongestSoundSeconds) {
        return std::nullopt;
    }
    return seconds;
}

// Waits until the sound has ended, the standard input has reached its end, a signal of the
// set has come, or the time is up.
void awaitEnd(const OneSound& sound, int signals, std::chrono::seconds longest) {
    const auto until = std::chrono::steady_clock::now() + longest;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        std::array<pollfd, 3> fds{
            {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}, {sound.endedFd(), POLLIN, 0}}};
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || fds[1].revents != 0 || fds[2].revents != 0) {
            return;
        }
        if (fds[0].revents != 0) {
            std::array<char, 64> buffer{};
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got <= 0 && !(got < 0 && errno == EINTR)) {
                return; // the owner closed it, or has gone
            }
        }
    }
}

} // namespace

std::optional<int> runSoundPlayer(int argc, const char* const* argv) {
    if (argc < 2 || std::strcmp(argv[1], kSoundPlayerArgument) != 0) {
        return std::nullopt;
    }
    const std::optional<int> seconds = argc >= 3 ? secondsArgument(argv[2]) : std::nullopt;
    const char* file = argc == 4 ? argv[3] : nullptr;
    if (!seconds || argc > 4 || (file != nullptr && file[0] != '/')) {
        return 2;
    }
    // Nothing the owner had open stays open here (its display connection, its single-instance
    // socket): whatever it did not mark to be closed at the start of a program.
    ::close_range(3, ~0U, 0);
    // The signals that end the player are taken in the poll, never by a handler, and the threads
    // the sound library starts inherit that.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0) {
        return 2;
    }
    // The owner's end is also told by the kernel, should the standard input have been shared.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Started through /proc/self/exe, it would be listed as "exe".
    ::prctl(PR_SET_NAME, "tikos");
    {
        // The output is made audible before the sound starts and given back after it has
        // stopped, whatever ended it.
        const auto canberra = loadCanberra();
        const auto audible = canberra ? makeOutputAudible() : nullptr;
        if (canberra) {
            OneSound sound(*canberra);
            if (sound.start(file)) {
                awaitEnd(sound, signals, std::chrono::seconds(*seconds));
            }
        }
    }
    ::close(signals);
    return 0;
}

} // namespace tikos::platform
