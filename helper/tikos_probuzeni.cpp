// The wake helper: holds, for each user who asks over the system bus, one timer on the kernel's
// alarm clock, so that the machine wakes from sleep before that user's alarm. It runs as root,
// started by the bus when asked, and ends when it holds no wake.
//
// It takes one thing from a caller: a moment (or its withdrawal). Who the caller is comes from
// the bus, whether they may comes from polkit; nothing a caller sends names a user, a file, a
// command or a unit.
#include "helper/wake_rules.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

using tikos::wake::Answer;

constexpr const char* kName = "cz.tikos.Wake";
constexpr const char* kPath = "/cz/tikos/Wake";
constexpr const char* kAction = "cz.tikos.wake";
// With nothing held, the helper waits this long for another request before it ends, so that a
// caller's withdrawal followed at once by a new moment does not race the end.
constexpr std::uint64_t kIdleEndUsec = 3'000'000;

struct Helper;

// Real timers: a timerfd per user on CLOCK_REALTIME_ALARM, watched by the event loop.
class AlarmTimers final : public tikos::wake::Timers {
public:
    explicit AlarmTimers(Helper& h) : helper_(h) {}
    ~AlarmTimers() override {
        for (auto& [uid, t] : timers_) {
            close(t.fd);
            sd_event_source_unref(t.source);
        }
    }
    AlarmTimers(const AlarmTimers&) = delete;
    AlarmTimers& operator=(const AlarmTimers&) = delete;

    bool arm(std::uint32_t uid, std::int64_t moment) override;
    void disarm(std::uint32_t uid) override {
        const auto it = timers_.find(uid);
        if (it != timers_.end()) {
            sd_event_source_unref(it->second.source);
            close(it->second.fd);
            timers_.erase(it);
        }
    }

private:
    struct Timer {
        int fd = -1;
        sd_event_source* source = nullptr;
    };
    static int onExpired(sd_event_source* s, int fd, std::uint32_t revents, void* data);
    Helper& helper_;
    std::map<std::uint32_t, Timer> timers_;
};

struct Helper {
    sd_event* event = nullptr;
    sd_bus* bus = nullptr;
    sd_event_source* idleEnd = nullptr;
    AlarmTimers timers{*this};
    tikos::wake::Wakes wakes{timers};

    // Ends the helper a little after it has come to hold nothing; any new wake cancels that. The
    // count starts when the last wake goes and is not started again by later events (the bus
    // tells of every connection's end), so a busy bus cannot keep an idle helper running.
    void settle() {
        if (!wakes.empty()) {
            sd_event_source_set_enabled(idleEnd, SD_EVENT_OFF);
            return;
        }
        int enabled = SD_EVENT_OFF;
        sd_event_source_get_enabled(idleEnd, &enabled);
        if (enabled != SD_EVENT_OFF) {
            return;
        }
        std::uint64_t now = 0;
        sd_event_now(event, CLOCK_MONOTONIC, &now);
        sd_event_source_set_time(idleEnd, now + kIdleEndUsec);
        sd_event_source_set_enabled(idleEnd, SD_EVENT_ONESHOT);
    }
};

bool AlarmTimers::arm(std::uint32_t uid, std::int64_t moment) {
    auto it = timers_.find(uid);
    if (it == timers_.end()) {
        Timer t;
        t.fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
        if (t.fd < 0) {
            return false;
        }
        if (sd_event_add_io(helper_.event, &t.source, t.fd, EPOLLIN, onExpired, &helper_) < 0) {
            close(t.fd);
            return false;
        }
        it = timers_.emplace(uid, t).first;
    }
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(moment);
    if (timerfd_settime(it->second.fd, TFD_TIMER_ABSTIME, &when, nullptr) < 0) {
        disarm(uid);
        return false;
    }
    return true;
}

int AlarmTimers::onExpired(sd_event_source* /*s*/, int fd, std::uint32_t /*revents*/, void* data) {
    auto& h = *static_cast<Helper*>(data);
    std::uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) < 0 && errno == EAGAIN) {
        return 0; // re-armed in between
    }
    for (const auto& [uid, t] : h.timers.timers_) {
        if (t.fd == fd) {
            h.wakes.fired(uid);
            break;
        }
    }
    h.settle();
    return 0;
}

std::int64_t realNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

// The caller's user, as the bus daemon knows its connection.
// A message with no sender (not through a bus daemon) has no caller to trust.
int callerUid(sd_bus_message* m, std::uint32_t& uid) {
    const char* sender = sd_bus_message_get_sender(m);
    if (sender == nullptr) {
        return -EACCES;
    }
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(sd_bus_message_get_bus(m), "org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixUser", nullptr, &reply, "s", sender);
    if (r >= 0) {
        r = sd_bus_message_read(reply, "u", &uid);
    }
    sd_bus_message_unref(reply);
    return r;
}

// Asks polkit whether the caller, as a bus name (polkit finds its process, user and session
// itself), may wake the machine. No interaction: an active local session is allowed as it is.
int authorised(sd_bus_message* m, sd_bus_error* error) {
    sd_bus_message* reply = nullptr;
    sd_bus_error polkitError = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(sd_bus_message_get_bus(m), "org.freedesktop.PolicyKit1",
                               "/org/freedesktop/PolicyKit1/Authority",
                               "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization",
                               &polkitError, &reply, "(sa{sv})sa{ss}us", "system-bus-name", 1,
                               "name", "s", sd_bus_message_get_sender(m), kAction, 0, 0u, "");
    int yes = 0;
    int challenge = 0;
    if (r >= 0) {
        r = sd_bus_message_enter_container(reply, 'r', "bba{ss}");
    }
    if (r >= 0) {
        r = sd_bus_message_read(reply, "bb", &yes, &challenge);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&polkitError);
    if (r < 0) {
        return sd_bus_error_set(error, "cz.tikos.Wake.Error.NoAuthority",
                                "The authorisation service did not answer");
    }
    if (yes == 0) {
        return sd_bus_error_set(error, "cz.tikos.Wake.Error.Denied", "Not authorised");
    }
    return 1;
}

int refusal(Answer a, sd_bus_error* error) {
    return sd_bus_error_set(error, std::string(tikos::wake::errorName(a)).c_str(), "Refused");
}

// Whether the kernel has a clock that wakes the machine: alarm timers are held without one (the
// timer runs while the machine is up), but nothing wakes it from sleep.
bool machineCanWake() {
    timespec resolution{};
    return clock_getres(CLOCK_REALTIME_ALARM, &resolution) == 0;
}

int onHold(sd_bus_message* m, void* data, sd_bus_error* error) {
    auto& h = *static_cast<Helper*>(data);
    std::int64_t moment = 0;
    int r = sd_bus_message_read(m, "x", &moment);
    if (r < 0) {
        return r;
    }
    // Who asks, and whether they may, before anything is held.
    std::uint32_t uid = 0;
    r = callerUid(m, uid);
    if (r < 0) {
        return r;
    }
    r = authorised(m, error);
    if (r < 0) {
        h.settle();
        return r;
    }
    const Answer a = h.wakes.hold(uid, sd_bus_message_get_sender(m), moment, realNow());
    h.settle();
    if (a != Answer::Held) {
        return refusal(a, error);
    }
    return sd_bus_reply_method_return(m, "b", static_cast<int>(machineCanWake()));
}

int onWithdraw(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
    auto& h = *static_cast<Helper*>(data);
    std::uint32_t uid = 0;
    const int r = callerUid(m, uid);
    if (r < 0) {
        return r;
    }
    // Taking back one's own wake needs no authorisation.
    h.wakes.withdraw(uid);
    h.settle();
    return sd_bus_reply_method_return(m, "");
}

int onNameOwnerChanged(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
    auto& h = *static_cast<Helper*>(data);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) {
        return 0;
    }
    if (name[0] == ':' && newOwner[0] == '\0') {
        h.wakes.connectionGone(name);
        h.settle();
    }
    return 0;
}

int onIdleEnd(sd_event_source* /*s*/, std::uint64_t /*usec*/, void* data) {
    auto& h = *static_cast<Helper*>(data);
    if (h.wakes.empty()) {
        sd_event_exit(h.event, 0);
    }
    return 0;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Hold", "x", "b", onHold, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Withdraw", "", "", onWithdraw, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

int run() {
    Helper h;
    int r = sd_event_default(&h.event);
    if (r >= 0) {
        r = sd_bus_open_system(&h.bus);
    }
    if (r >= 0) {
        r = sd_bus_attach_event(h.bus, h.event, 0);
    }
    // Without the bus every caller is gone, and with them their wakes.
    if (r >= 0) {
        r = sd_bus_set_exit_on_disconnect(h.bus, 1);
    }
    // The departures are watched before any request is taken; only the bus daemon's word counts
    // (the sender), since anyone may send a signal of that name.
    if (r >= 0) {
        r = sd_bus_match_signal(h.bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameOwnerChanged", onNameOwnerChanged, &h);
    }
    if (r >= 0) {
        r = sd_bus_add_object_vtable(h.bus, nullptr, kPath, kName, kVtable, &h);
    }
    if (r >= 0) {
        r = sd_event_add_time(h.event, &h.idleEnd, CLOCK_MONOTONIC, 0, 0, onIdleEnd, &h);
    }
    if (r >= 0) {
        r = sd_event_source_set_enabled(h.idleEnd, SD_EVENT_OFF); // settle() starts the count
    }
    if (r >= 0) {
        h.settle();
        r = sd_bus_request_name(h.bus, kName, 0);
    }
    if (r >= 0) {
        r = sd_event_loop(h.event);
    }
    if (r < 0) {
        std::fprintf(stderr, "tikos-probuzeni: %s\n", std::strerror(-r));
    }
    sd_event_source_unref(h.idleEnd);
    sd_bus_flush_close_unref(h.bus);
    sd_event_unref(h.event);
    return r < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** /*argv*/) {
    // Nothing is taken from the command line either.
    if (argc != 1) {
        return 2;
    }
    return run();
}
