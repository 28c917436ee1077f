#include "platform/output_volume.h"

#include <chrono>
#include <pulse/pulseaudio.h>

namespace tikos::platform {

AudibleChange audibleChange(const OutputLevel& level) {
    AudibleChange change;
    change.unmute = level.muted;
    if (level.loudest < kVolumeQuietBelow) {
        change.raiseTo = kVolumeAudible;
    }
    return change;
}

AudibleOutput::~AudibleOutput() = default;

namespace {

static_assert(kVolumeFull == PA_VOLUME_NORM);

// A short synchronous session with the sound server on the calling thread. Every wait ends by a
// deadline, so a server that does not answer costs a few seconds of the worker, never a hang.
class PulseSession {
public:
    PulseSession() : deadline_(std::chrono::steady_clock::now() + kTimeLimit) {
        loop_ = pa_mainloop_new();
        if (loop_ == nullptr) {
            return;
        }
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Tikoš");
        // Never start a server: with none running, nothing is to be done.
        if (context_ == nullptr ||
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return;
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || !iterate()) {
                return;
            }
        }
    }
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;
    ~PulseSession() {
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_ != nullptr) {
            pa_mainloop_free(loop_);
        }
    }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] pa_context* context() const { return context_; }

    // Runs the loop until the operation is done; false when it could not finish.
    bool finish(pa_operation* op) {
        if (op == nullptr) {
            return false;
        }
        bool ok = true;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (!iterate()) {
                pa_operation_cancel(op);
                ok = false;
                break;
            }
        }
        pa_operation_unref(op);
        return ok;
    }

private:
    static constexpr std::chrono::seconds kTimeLimit{3};

    bool iterate() {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        return pa_mainloop_prepare(loop_, static_cast<int>(left.count())) >= 0 &&
               pa_mainloop_poll(loop_) >= 0 && pa_mainloop_dispatch(loop_) >= 0;
    }

    std::chrono::steady_clock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

struct SinkState {
    std::string name;
    bool muted = false;
    pa_cvolume volume{};
};

std::optional<SinkState> readDefaultSink(PulseSession& session) {
    std::string name;
    const bool named = session.finish(pa_context_get_server_info(
        session.context(),
        [](pa_context*, const pa_server_info* info, void* out) {
            if (info != nullptr && info->default_sink_name != nullptr) {
                *static_cast<std::string*>(out) = info->default_sink_name;
            }
        },
        &name));
    if (!named || name.empty()) {
        return std::nullopt;
    }
    std::optional<SinkState> sink;
    const bool read = session.finish(pa_context_get_sink_info_by_name(
        session.context(), name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* out) {
            if (eol == 0 && info != nullptr) {
                *static_cast<std::optional<SinkState>*>(out) =
                    SinkState{info->name, info->mute != 0, info->volume};
            }
        },
        &sink));
    if (!read) {
        return std::nullopt;
    }
    return sink;
}

// Sets the sink's mute and volume; whether the server did both.
bool writeSink(PulseSession& session, const std::string& name, bool muted,
               const pa_cvolume& volume) {
    struct Result {
        int done = 0;
        bool ok = true;
    } result;
    const auto onSuccess = [](pa_context*, int success, void* out) {
        auto* r = static_cast<Result*>(out);
        r->ok = r->ok && success != 0;
    };
    // The volume first, so a raised output is never heard at the old level, nor an unmuted one
    // before it is loud enough.
    const bool volumeSet = session.finish(pa_context_set_sink_volume_by_name(
        session.context(), name.c_str(), &volume, onSuccess, &result));
    const bool muteSet = session.finish(pa_context_set_sink_mute_by_name(
        session.context(), name.c_str(), muted ? 1 : 0, onSuccess, &result));
    return volumeSet && muteSet && result.ok;
}

class PulseAudibleOutput final : public AudibleOutput {
public:
    explicit PulseAudibleOutput(SinkState own) : own_(std::move(own)) {}
    PulseAudibleOutput(const PulseAudibleOutput&) = delete;
    PulseAudibleOutput& operator=(const PulseAudibleOutput&) = delete;

    // The user's own mute and volume come back, on a connection of its own.
    ~PulseAudibleOutput() override {
        PulseSession session;
        if (session.ready()) {
            writeSink(session, own_.name, own_.muted, own_.volume);
        }
    }

private:
    SinkState own_;
};

} // namespace

std::optional<DefaultOutput> readDefaultOutput() {
    PulseSession session;
    if (!session.ready()) {
        return std::nullopt;
    }
    const auto sink = readDefaultSink(session);
    if (!sink) {
        return std::nullopt;
    }
    return DefaultOutput{sink->name, {sink->muted, pa_cvolume_max(&sink->volume)}};
}

std::unique_ptr<AudibleOutput> makeOutputAudible() {
    PulseSession session;
    if (!session.ready()) {
        return nullptr;
    }
    const auto sink = readDefaultSink(session);
    if (!sink) {
        return nullptr;
    }
    const AudibleChange change = audibleChange({sink->muted, pa_cvolume_max(&sink->volume)});
    if (!change.any()) {
        return nullptr;
    }
    pa_cvolume raised = sink->volume;
    if (change.raiseTo) {
        // All channels in step, keeping the balance between them.
        pa_cvolume_scale(&raised, *change.raiseTo);
    }
    // Restore even if only part of the change was made.
    auto restore = std::make_unique<PulseAudibleOutput>(*sink);
    writeSink(session, sink->name, false, raised);
    return restore;
}

} // namespace tikos::platform
