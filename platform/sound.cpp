#include "platform/sound.h"

#include "platform/store_paths.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tikos::platform {

Sound::~Sound() = default;

std::optional<std::filesystem::path> findSoundFile(const std::string& bareFileName,
                                                   const std::filesystem::path& currentDir,
                                                   const std::filesystem::path& exeDir) {
    if (bareFileName.empty()) {
        return std::nullopt;
    }
    for (const auto& dir : {currentDir, exeDir}) {
        if (dir.empty()) {
            continue;
        }
        std::error_code ec;
        const std::filesystem::path candidate = dir / bareFileName;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

namespace {

// Each sound is played by a player process (runSoundPlayer), started and ended by a worker thread
// of its own: starting a process and waiting for one to give the output back must never hold up
// the clock's ticks. The player's standard input is a pipe from here; closing it ends the player,
// and so does this program's end, however it comes.
class PlayerProcessSound final : public Sound {
public:
    explicit PlayerProcessSound(std::filesystem::path program) : program_(std::move(program)) {}
    PlayerProcessSound(const PlayerProcessSound&) = delete;
    PlayerProcessSound& operator=(const PlayerProcessSound&) = delete;

    ~PlayerProcessSound() override {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wakeWorker();
        if (worker_.joinable()) {
            worker_.join();
        }
        if (wake_ >= 0) {
            ::close(wake_);
        }
    }

    void play(const std::string& bareFileName) override {
        Request request{bareFileName, {}, {}};
        std::error_code ec;
        request.currentDir = std::filesystem::current_path(ec);
        if (QCoreApplication::instance() != nullptr) {
            request.exeDir = toPath(QCoreApplication::applicationDirPath());
        }
        {
            const std::lock_guard lock(mutex_);
            pending_ = std::move(request); // a newer request replaces one not yet started
            if (!worker_.joinable()) {
                wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
                if (wake_ < 0) {
                    return;
                }
                worker_ = std::thread([this] { run(); });
            }
        }
        wakeWorker();
    }

private:
    struct Request {
        std::string name;
        std::filesystem::path currentDir;
        std::filesystem::path exeDir;
    };

    // The player playing now.
    struct Player {
        pid_t pid = -1;
        int pidFd = -1;   // readable when the player has ended; -1 where the kernel has none
        int control = -1; // its standard input
    };

    // A player that has not ended this long after its input was closed is killed: giving the
    // output back takes the sound server at most a few seconds.
    static constexpr std::chrono::seconds kPlayerEndsWithin{4};

    void wakeWorker() const {
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        }
    }

    void run() {
        for (;;) {
            std::optional<Request> request;
            {
                const std::lock_guard lock(mutex_);
                if (stop_) {
                    break;
                }
                request = std::exchange(pending_, std::nullopt);
            }
            if (request) {
                endPlayer(); // the output is given back before the next player reads it
                startPlayer(*request);
                continue;
            }
            std::array<pollfd, 2> fds{{{wake_, POLLIN, 0}, {player_.pidFd, POLLIN, 0}}};
            if (::poll(fds.data(), player_.pidFd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
                break;
            }
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
            }
            if (player_.pidFd >= 0 && fds[1].revents != 0) {
                endPlayer(); // played out: only collected
            }
        }
        endPlayer();
    }

    void startPlayer(const Request& request) {
        const auto file = findSoundFile(request.name, request.currentDir, request.exeDir);
        const std::string program = program_.string();
        const std::string seconds = std::to_string(kLongestSoundSeconds);
        const std::string path = file ? std::filesystem::absolute(*file).string() : std::string();
        std::vector<char*> argv{const_cast<char*>("tikos"), const_cast<char*>(kSoundPlayerArgument),
                                const_cast<char*>(seconds.c_str())};
        if (file) {
            argv.push_back(const_cast<char*>(path.c_str()));
        }
        argv.push_back(nullptr);

        std::array<int, 2> control{-1, -1};
        if (::pipe2(control.data(), O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, control[0], STDIN_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The player starts with no signal blocked and the ending signals at their defaults,
        // whatever this thread and program have made of them.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
            sigaddset(&defaults, signal);
        }
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int failed =
            ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(control[0]);
        if (failed != 0) {
            ::close(control[1]); // no player: silence, as with no sound device
            return;
        }
        player_ = {pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), control[1]};
    }

    // Ends the player, if one runs, and collects it: it stops its sound and gives the output back
    // when its input closes. One that has played out already is only collected.
    void endPlayer() {
        if (player_.pid < 0) {
            return;
        }
        ::close(player_.control);
        if (!awaitPlayer(kPlayerEndsWithin)) {
            ::kill(player_.pid, SIGKILL);
        }
        while (::waitpid(player_.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (player_.pidFd >= 0) {
            ::close(player_.pidFd);
        }
        player_ = {};
    }

    // Whether the player ended within the time.
    [[nodiscard]] bool awaitPlayer(std::chrono::milliseconds within) const {
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (player_.pidFd >= 0) {
                pollfd fd{player_.pidFd, POLLIN, 0};
                const int n =
                    ::poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
                if (n > 0) {
                    return true;
                }
                if (n == 0) {
                    return false;
                }
                continue; // interrupted
            }
            // No process descriptor from the kernel: asked every few milliseconds.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(player_.pid), &info,
                         WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == player_.pid) {
                return true;
            }
            if (left.count() <= 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const std::filesystem::path program_;
    std::mutex mutex_;
    std::optional<Request> pending_;
    bool stop_ = false;
    int wake_ = -1;      // written to wake the worker
    std::thread worker_; // started by the first play
    Player player_;      // the worker's alone
};

} // namespace

std::shared_ptr<Sound> makeSystemSound(std::filesystem::path program) {
    return std::make_shared<PlayerProcessSound>(std::move(program));
}

} // namespace tikos::platform
