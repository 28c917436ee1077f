#include "platform/sound.h"

#include "platform/memory.h"
#include "platform/output_volume.h"
#include "platform/store_paths.h"

#include <QCoreApplication>
#include <canberra.h>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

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

// libcanberra on a worker thread of its own: opening the sound server and starting a stream
// talk to another process, and the clock's ticks must never wait for that. For the length of a
// sound the default output is made audible; when the sound ends (or the program ends first) the
// output gets its own mute and volume back and the connection to the server is closed, so
// nothing of it is held between alarms.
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
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || pending_.has_value() || ended_; });
            if (stop_) {
                break;
            }
            if (pending_) {
                const Request request = std::move(*pending_);
                pending_.reset();
                lock.unlock();
                playNow(request);
                lock.lock();
            } else {
                ended_ = false;
                lock.unlock();
                endSound();
                lock.lock();
            }
        }
        lock.unlock();
        endSound();
    }

    // Called by libcanberra when a sound has played out, was cancelled or failed.
    static void onFinished(ca_context* /*context*/, std::uint32_t id, int /*error*/, void* self) {
        auto* sound = static_cast<CanberraSound*>(self);
        {
            const std::lock_guard lock(sound->mutex_);
            if (id != sound->playingId_) {
                return; // an earlier sound, replaced by the one playing now
            }
            sound->ended_ = true;
        }
        sound->wake_.notify_one();
    }

    // Every result is ignored: a missing device or server only means silence.
    void playNow(const Request& request) {
        if (!audible_) {
            audible_ = makeOutputAudible(); // kept while one sound follows another
        }
        if (context_ == nullptr) {
            if (ca_context_create(&context_) != CA_SUCCESS) {
                context_ = nullptr;
                finishedAlready();
                return;
            }
            ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Tikoš", nullptr);
        }
        // libcanberra may report the cancelled sound from within the cancel: no lock held there.
        std::uint32_t previous = 0;
        {
            const std::lock_guard lock(mutex_);
            previous = std::exchange(playingId_, 0);
        }
        if (previous != 0) {
            ca_context_cancel(context_, previous);
        }
        std::uint32_t id = 0;
        {
            const std::lock_guard lock(mutex_);
            id = playingId_ = ++lastId_;
            ended_ = false;
        }
        const auto file = findSoundFile(request.name, request.currentDir, request.exeDir);
        if (file && playWith(id, {{CA_PROP_MEDIA_FILENAME, file->string()},
                                  {CA_PROP_MEDIA_ROLE, "event"},
                                  {CA_PROP_CANBERRA_CACHE_CONTROL, "never"}})) {
            return;
        }
        // Not found, or not a sound we can play: the desktop's own alarm sound.
        if (!playWith(id,
                      {{CA_PROP_EVENT_ID, kFallbackSoundEvent}, {CA_PROP_MEDIA_ROLE, "event"}})) {
            finishedAlready();
        }
    }

    bool playWith(std::uint32_t id,
                  std::initializer_list<std::pair<const char*, std::string>> properties) {
        ca_proplist* props = nullptr;
        if (ca_proplist_create(&props) != CA_SUCCESS) {
            return false;
        }
        for (const auto& [key, value] : properties) {
            ca_proplist_sets(props, key, value.c_str());
        }
        const int result =
            ca_context_play_full(context_, id, props, &CanberraSound::onFinished, this);
        ca_proplist_destroy(props);
        return result == CA_SUCCESS;
    }

    // Nothing plays: the output is given back at once.
    void finishedAlready() {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }

    // The sound is over (or the program ends): stop it, close the server connection, and give
    // the output back its own mute and volume.
    void endSound() {
        if (context_ != nullptr) {
            ca_context_destroy(context_);
            context_ = nullptr;
        }
        {
            const std::lock_guard lock(mutex_);
            playingId_ = 0;
            ended_ = false;
        }
        audible_.reset();
        // What the sound server's client freed on this thread's own heap goes back to the
        // system, not kept for the next alarm.
        returnFreedMemory();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stop_ = false;
    bool ended_ = false;          // the sound playing has ended
    std::uint32_t playingId_ = 0; // 0: none
    std::uint32_t lastId_ = 0;
    std::thread worker_;                     // started by the first play
    ca_context* context_ = nullptr;          // the worker's alone
    std::unique_ptr<AudibleOutput> audible_; // the worker's alone
};

} // namespace

std::shared_ptr<Sound> makeSystemSound() {
    return std::make_shared<CanberraSound>();
}

} // namespace tikos::platform
