#include "platform/sound.h"

#include "platform/store_paths.h"

#include <QCoreApplication>
#include <canberra.h>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// Every alarm sound carries this id, so the next one can cancel it.
constexpr std::uint32_t kSoundId = 1;

// libcanberra on a worker thread of its own: opening the sound server and starting a stream
// talk to another process, and the clock's ticks must never wait for that.
class CanberraSound final : public Sound {
public:
    CanberraSound() = default;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    ~CanberraSound() override {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (worker_.joinable()) {
            worker_.join();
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
                worker_ = std::thread([this] { run(); });
            }
        }
        wake_.notify_one();
    }

private:
    struct Request {
        std::string name;
        std::filesystem::path currentDir;
        std::filesystem::path exeDir;
    };

    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
                if (stop_) {
                    break;
                }
                request = std::move(*pending_);
                pending_.reset();
            }
            playNow(request);
        }
        if (context_ != nullptr) {
            ca_context_destroy(context_);
            context_ = nullptr;
        }
    }

    // Every result is ignored: a missing device or server only means silence.
    void playNow(const Request& request) {
        if (context_ == nullptr) {
            if (ca_context_create(&context_) != CA_SUCCESS) {
                context_ = nullptr;
                return;
            }
            ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Tikoš", nullptr);
        }
        ca_context_cancel(context_, kSoundId);
        const auto file = findSoundFile(request.name, request.currentDir, request.exeDir);
        if (file && ca_context_play(context_, kSoundId, CA_PROP_MEDIA_FILENAME, file->c_str(),
                                    CA_PROP_MEDIA_ROLE, "event", CA_PROP_CANBERRA_CACHE_CONTROL,
                                    "never", nullptr) == CA_SUCCESS) {
            return;
        }
        // Not found, or not a sound we can play: the desktop's own alarm sound.
        ca_context_play(context_, kSoundId, CA_PROP_EVENT_ID, kFallbackSoundEvent,
                        CA_PROP_MEDIA_ROLE, "event", nullptr);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stop_ = false;
    std::thread worker_;            // started by the first play
    ca_context* context_ = nullptr; // the worker's alone
};

} // namespace

std::shared_ptr<Sound> makeSystemSound() {
    return std::make_shared<CanberraSound>();
}

} // namespace tikos::platform
