#include "platform/output_volume.h"

#include <chrono>
#include <dlfcn.h>
#include <optional>
#include <pulse/pulseaudio.h>
#include <type_traits>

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

// The sound server's client library is loaded at the first alarm, not at start: it and what it
// brings with it (about 1.4 MiB resident) would otherwise sit in a program that runs all day and
// needs it for a few seconds. The sound library loads it at the same moment anyway.
struct PulseLibrary {
    decltype(&::pa_mainloop_new) mainloop_new = nullptr;
    decltype(&::pa_mainloop_get_api) mainloop_get_api = nullptr;
    decltype(&::pa_mainloop_prepare) mainloop_prepare = nullptr;
    decltype(&::pa_mainloop_poll) mainloop_poll = nullptr;
    decltype(&::pa_mainloop_dispatch) mainloop_dispatch = nullptr;
    decltype(&::pa_mainloop_free) mainloop_free = nullptr;
    decltype(&::pa_context_new) context_new = nullptr;
    decltype(&::pa_context_connect) context_connect = nullptr;
    decltype(&::pa_context_get_state) context_get_state = nullptr;
    decltype(&::pa_context_disconnect) context_disconnect = nullptr;
    decltype(&::pa_context_unref) context_unref = nullptr;
    decltype(&::pa_context_get_server_info) context_get_server_info = nullptr;
    decltype(&::pa_context_get_sink_info_by_name) context_get_sink_info_by_name = nullptr;
    decltype(&::pa_context_set_sink_volume_by_name) context_set_sink_volume_by_name = nullptr;
    decltype(&::pa_context_set_sink_mute_by_name) context_set_sink_mute_by_name = nullptr;
    decltype(&::pa_operation_get_state) operation_get_state = nullptr;
    decltype(&::pa_operation_cancel) operation_cancel = nullptr;
    decltype(&::pa_operation_unref) operation_unref = nullptr;
    decltype(&::pa_cvolume_max) cvolume_max = nullptr;
    decltype(&::pa_cvolume_scale) cvolume_scale = nullptr;
};

// The library, or nothing when it is not installed. Loaded once and kept.
const PulseLibrary* pulse() {
    static const std::optional<PulseLibrary> library = []() -> std::optional<PulseLibrary> {
        void* handle = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return std::nullopt;
        }
        PulseLibrary l;
        bool complete = true;
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(handle, name));
            complete = complete && function != nullptr;
        };
        find(l.mainloop_new, "pa_mainloop_new");
        find(l.mainloop_get_api, "pa_mainloop_get_api");
        find(l.mainloop_prepare, "pa_mainloop_prepare");
        find(l.mainloop_poll, "pa_mainloop_poll");
        find(l.mainloop_dispatch, "pa_mainloop_dispatch");
        find(l.mainloop_free, "pa_mainloop_free");
        find(l.context_new, "pa_context_new");
        find(l.context_connect, "pa_context_connect");
        find(l.context_get_state, "pa_context_get_state");
        find(l.context_disconnect, "pa_context_disconnect");
        find(l.context_unref, "pa_context_unref");
        find(l.context_get_server_info, "pa_context_get_server_info");
        find(l.context_get_sink_info_by_name, "pa_context_get_sink_info_by_name");
        find(l.context_set_sink_volume_by_name, "pa_context_set_sink_volume_by_name");
        find(l.context_set_sink_mute_by_name, "pa_context_set_sink_mute_by_name");
        find(l.operation_get_state, "pa_operation_get_state");
        find(l.operation_cancel, "pa_operation_cancel");
        find(l.operation_unref, "pa_operation_unref");
        find(l.cvolume_max, "pa_cvolume_max");
        find(l.cvolume_scale, "pa_cvolume_scale");
        if (!complete) {
            return std::nullopt;
        }
        return l;
    }();
    return library ? &*library : nullptr;
}

// A short synchronous session with the sound server on the calling thread. Every wait ends by a
// deadline, so a server that does not answer costs a few seconds of the worker, never a hang.
class PulseSession {
public:
    PulseSession() : pa_(pulse()), deadline_(std::chrono::steady_clock::now() + kTimeLimit) {
        if (pa_ == nullptr) {
            return;
        }
        loop_ = pa_->mainloop_new();
        if (loop_ == nullptr) {
            return;
        }
        context_ = pa_->context_new(pa_->mainloop_get_api(loop_), "Tikoš");
        // Never start a server: with none running, nothing is to be done.
        if (context_ == nullptr ||
            pa_->context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return;
        }
        for (;;) {
            const pa_context_state_t state = pa_->context_get_state(context_);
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
            pa_->context_disconnect(context_);
            pa_->context_unref(context_);
        }
        if (loop_ != nullptr) {
            pa_->mainloop_free(loop_);
        }
    }

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] pa_context* context() const { return context_; }
    [[nodiscard]] const PulseLibrary& pa() const { return *pa_; }

    // Runs the loop until the operation is done; false when it could not finish.
    bool finish(pa_operation* op) {
        if (op == nullptr) {
            return false;
        }
        bool ok = true;
        while (pa_->operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (!iterate()) {
                pa_->operation_cancel(op);
                ok = false;
                break;
            }
        }
        pa_->operation_unref(op);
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
        return pa_->mainloop_prepare(loop_, static_cast<int>(left.count())) >= 0 &&
               pa_->mainloop_poll(loop_) >= 0 && pa_->mainloop_dispatch(loop_) >= 0;
    }

    const PulseLibrary* pa_;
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
    const bool named = session.finish(session.pa().context_get_server_info(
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
    const bool read = session.finish(session.pa().context_get_sink_info_by_name(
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
    bool ok = true;
    const auto onSuccess = [](pa_context*, int success, void* out) {
        *static_cast<bool*>(out) = *static_cast<bool*>(out) && success != 0;
    };
    const auto setVolume = [&] {
        return session.finish(session.pa().context_set_sink_volume_by_name(
            session.context(), name.c_str(), &volume, onSuccess, &ok));
    };
    const auto setMute = [&] {
        return session.finish(session.pa().context_set_sink_mute_by_name(
            session.context(), name.c_str(), muted ? 1 : 0, onSuccess, &ok));
    };
    // The output is never heard between the two steps at a level nobody chose: unmuted only
    // once at its new volume, muted before its volume goes back up.
    // Both are tried even when the first fails: as much as can be given back is.
    const bool first = muted ? setMute() : setVolume();
    const bool second = muted ? setVolume() : setMute();
    return first && second && ok;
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
    return DefaultOutput{sink->name, {sink->muted, session.pa().cvolume_max(&sink->volume)}};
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
    const AudibleChange change =
        audibleChange({sink->muted, session.pa().cvolume_max(&sink->volume)});
    if (!change.any()) {
        return nullptr;
    }
    pa_cvolume raised = sink->volume;
    if (change.raiseTo) {
        // All channels in step, keeping the balance between them.
        session.pa().cvolume_scale(&raised, *change.raiseTo);
    }
    // Restore even if only part of the change was made.
    auto restore = std::make_unique<PulseAudibleOutput>(*sink);
    writeSink(session, sink->name, false, raised);
    return restore;
}

} // namespace tikos::platform
