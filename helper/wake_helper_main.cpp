// The wake helper: holds, for each user who asks over the system bus, one timer on the kernel's
// alarm clock, so that the machine wakes from sleep before that user's alarm. Started by the bus
// when asked (by systemd as its own user with CAP_WAKE_ALARM, or as root by a bus without
// systemd, when it drops to that user itself), it ends when it holds no wake.
//
// It takes one thing from a caller: a moment (or its withdrawal). Who the caller is comes from
// the bus, whether they may comes from polkit; nothing a caller sends names a user, a file, a
// command or a unit.
//
// It never waits: the bus daemon and polkit are asked asynchronously, with a short time-out, so
// that one slow answer holds up only the caller it is about. Each connection's requests are
// taken in order, one at a time, with a few waiting behind it; more are refused at once.
#include "helper/privileges.h"
#include "helper/wake_rules.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <sys/timerfd.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using tikos::wake::Answer;

constexpr const char* kName = "cz.tikos.Wake";
constexpr const char* kPath = "/cz/tikos/Wake";
constexpr const char* kAction = "cz.tikos.wake";
// With nothing held, the helper waits this long for another request before it ends, so that a
// caller's withdrawal followed at once by a new moment does not race the end.
constexpr std::uint64_t kIdleEndUsec = 3'000'000;
// How long the bus daemon and polkit have to answer a question about a caller.
constexpr std::uint64_t kAskUsec = 3'000'000;
// Requests of one connection held at once: the one being answered and a few behind it (Tikoš
// sends a withdrawal without awaiting it and then a new moment). More are refused at once, so a
// flood from one connection costs a few small messages and one question.
constexpr std::size_t kMostQueued = 4;
// Requests that come while the name is being given up, answered once it is (a round trip to the
// bus daemon); a flood beyond these is answered at once.
constexpr std::size_t kMostLate = 256;
// The trail's share of a flood: lines per minute.
constexpr std::size_t kMostLogLines = 30;
constexpr std::int64_t kLogWindowUsec = 60'000'000;

constexpr const char* kPending = "cz.tikos.Wake.Error.Pending";
constexpr const char* kEnded = "cz.tikos.Wake.Error.Ended";
constexpr const char* kNoAuthority = "cz.tikos.Wake.Error.NoAuthority";
constexpr const char* kDenied = "cz.tikos.Wake.Error.Denied";
constexpr const char* kUnknownCaller = "cz.tikos.Wake.Error.UnknownCaller";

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

// One bus connection that has asked: who it is (asked of the bus daemon once, then kept: a
// unique name is never given to another connection), and its requests in order of arrival.
struct Caller {
    Helper* helper = nullptr;
    std::string name;
    bool known = false;
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    sd_bus_slot* asking = nullptr;     // the one question in flight about the first request
    std::deque<sd_bus_message*> queue; // each referenced; the first is being answered

    Caller() = default;
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    ~Caller() {
        sd_bus_slot_unref(asking); // its answer is no longer wanted
        for (sd_bus_message* m : queue) {
            sd_bus_message_unref(m);
        }
    }
};

struct Helper {
    sd_event* event = nullptr;
    sd_bus* bus = nullptr;
    sd_event_source* idleEnd = nullptr;
    AlarmTimers timers{*this};
    tikos::wake::Wakes wakes{timers};
    std::map<std::string, Caller> callers;
    tikos::wake::LogBudget logBudget{kMostLogLines, kLogWindowUsec};
    // Ending: the name is being given up; requests that still come are answered once it is.
    bool ending = false;
    sd_bus_slot* releasing = nullptr;
    std::vector<sd_bus_message*> late;

    // Ends the helper a little after it has come to hold nothing and to answer nothing; any new
    // wake cancels that. The count starts when the last wake or request goes and is not started
    // again by later events (the bus tells of every connection's end), so a busy bus cannot keep
    // an idle helper running.
    void settle();
    [[nodiscard]] bool answering() const {
        return std::ranges::any_of(callers,
                                   [](const auto& caller) { return !caller.second.queue.empty(); });
    }
    void end();
};

// The trail: each answer to a caller, by the caller's uid and process and the moment asked for,
// in the system log, a flood of them in part. Nothing a caller sends is written but that number.
void logAnswer(Helper& h, const Caller* c, const char* request, std::int64_t moment,
               const char* answer) {
    std::uint64_t now = 0;
    sd_event_now(h.event, CLOCK_MONOTONIC, &now);
    std::uint64_t held = 0;
    if (!h.logBudget.allow(static_cast<std::int64_t>(now), held)) {
        if (h.logBudget.firstHeld()) {
            syslog(LOG_NOTICE, "too many answers: the rest of this minute's are not logged");
        }
        return;
    }
    if (held > 0) {
        syslog(LOG_NOTICE, "%llu answers not logged (too many)",
               static_cast<unsigned long long>(held));
    }
    std::array<char, 64> who{};
    if (c != nullptr && c->known) {
        std::snprintf(who.data(), who.size(), "uid %u pid %u", c->uid, c->pid);
    } else {
        std::snprintf(who.data(), who.size(), "uid ? pid ?");
    }
    if (std::strcmp(request, "Hold") == 0) {
        syslog(std::strcmp(answer, "held") == 0 ? LOG_INFO : LOG_NOTICE, "%s: Hold moment %lld: %s",
               who.data(), static_cast<long long>(moment), answer);
    } else {
        syslog(LOG_INFO, "%s: %s: %s", who.data(), request, answer);
    }
}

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

// Not const, though the compiler would take it: it arms or stops the helper's idle end through
// the event loop's handle, a change of the helper's state.
void Helper::settle() { // NOLINT(readability-make-member-function-const)
    if (ending) {
        return;
    }
    if (!wakes.empty() || answering()) {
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

std::int64_t realNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

// Whether the kernel has a clock that wakes the machine: alarm timers are held without one (the
// timer runs while the machine is up), but nothing wakes it from sleep.
bool machineCanWake() {
    timespec resolution{};
    return clock_getres(CLOCK_REALTIME_ALARM, &resolution) == 0;
}

bool isHold(sd_bus_message* m) {
    return std::strcmp(sd_bus_message_get_member(m), "Hold") == 0;
}

std::int64_t momentOf(sd_bus_message* m) {
    std::int64_t moment = 0;
    sd_bus_message_rewind(m, 1);
    sd_bus_message_read(m, "x", &moment);
    return moment;
}

void advance(Caller& c);

// The first request of a caller is answered (an error name, or none for a method return): it
// leaves the queue, and the next one is taken up.
void finish(Caller& c, const char* error, const char* answer) {
    Helper& h = *c.helper;
    sd_bus_message* m = c.queue.front();
    c.queue.pop_front();
    const bool hold = isHold(m);
    logAnswer(h, &c, hold ? "Hold" : "Withdraw", hold ? momentOf(m) : 0, answer);
    if (error != nullptr) {
        sd_bus_reply_method_errorf(m, error, "%s", answer);
    } else if (hold) {
        sd_bus_reply_method_return(m, "b", static_cast<int>(machineCanWake()));
    } else {
        sd_bus_reply_method_return(m, "");
    }
    sd_bus_message_unref(m);
    advance(c);
}

const char* answerText(Answer a) {
    switch (a) {
    case Answer::Held:
        return "held";
    case Answer::Withdrawn:
        return "withdrawn";
    case Answer::Past:
        return "refused: past";
    case Answer::TooFar:
        return "refused: too far";
    case Answer::Busy:
        return "refused: busy";
    case Answer::NoAlarmClock:
        return "refused: no alarm clock";
    }
    return "refused";
}

int onAuthorised(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    auto& c = *static_cast<Caller*>(data);
    Helper& h = *c.helper;
    c.asking = sd_bus_slot_unref(c.asking);
    int yes = 0;
    int challenge = 0;
    int r = sd_bus_message_is_method_error(reply, nullptr) != 0 ? -EIO : 0;
    if (r >= 0) {
        r = sd_bus_message_enter_container(reply, 'r', "bba{ss}");
    }
    if (r >= 0) {
        r = sd_bus_message_read(reply, "bb", &yes, &challenge);
    }
    if (r < 0) {
        finish(c, kNoAuthority, "refused: polkit did not answer");
    } else if (yes == 0) {
        finish(c, kDenied, "refused: not authorised");
    } else {
        const Answer a = h.wakes.hold(c.uid, c.name, momentOf(c.queue.front()), realNow());
        finish(c, a == Answer::Held ? nullptr : std::string(errorName(a)).c_str(), answerText(a));
    }
    h.settle();
    return 1;
}

// Asks polkit whether the caller, as a bus name (polkit finds its process, user and session
// itself), may wake the machine. No interaction: an active local session is allowed as it is.
int askPolkit(Caller& c) {
    sd_bus_message* q = nullptr;
    int r = sd_bus_message_new_method_call(
        c.helper->bus, &q, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
        "org.freedesktop.PolicyKit1.Authority", "CheckAuthorization");
    if (r >= 0) {
        r = sd_bus_message_append(q, "(sa{sv})sa{ss}us", "system-bus-name", 1, "name", "s",
                                  c.name.c_str(), kAction, 0, 0U, "");
    }
    if (r >= 0) {
        r = sd_bus_call_async(c.helper->bus, &c.asking, q, onAuthorised, &c, kAskUsec);
    }
    sd_bus_message_unref(q);
    return r;
}

// The bus daemon's word on the caller's connection: its user and process.
int onCredentials(sd_bus_message* reply, void* data, sd_bus_error* /*error*/) {
    auto& c = *static_cast<Caller*>(data);
    c.asking = sd_bus_slot_unref(c.asking);
    bool uid = false;
    bool pid = false;
    int r = sd_bus_message_is_method_error(reply, nullptr) != 0 ? -EIO : 0;
    if (r >= 0) {
        r = sd_bus_message_enter_container(reply, 'a', "{sv}");
    }
    while (r >= 0) {
        r = sd_bus_message_enter_container(reply, 'e', "sv");
        if (r <= 0) {
            break;
        }
        const char* key = nullptr;
        r = sd_bus_message_read(reply, "s", &key);
        if (r >= 0 && std::strcmp(key, "UnixUserID") == 0) {
            r = sd_bus_message_read(reply, "v", "u", &c.uid);
            uid = r >= 0;
        } else if (r >= 0 && std::strcmp(key, "ProcessID") == 0) {
            r = sd_bus_message_read(reply, "v", "u", &c.pid);
            pid = r >= 0;
        } else if (r >= 0) {
            r = sd_bus_message_skip(reply, "v");
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(reply);
        }
    }
    if (r < 0 || !uid) {
        finish(c, kUnknownCaller, "refused: the bus did not name the caller");
    } else {
        c.known = true;
        c.pid = pid ? c.pid : 0;
        advance(c);
    }
    c.helper->settle();
    return 1;
}

int askCredentials(Caller& c) {
    sd_bus_message* q = nullptr;
    int r = sd_bus_message_new_method_call(c.helper->bus, &q, "org.freedesktop.DBus",
                                           "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "GetConnectionCredentials");
    if (r >= 0) {
        r = sd_bus_message_append(q, "s", c.name.c_str());
    }
    if (r >= 0) {
        r = sd_bus_call_async(c.helper->bus, &c.asking, q, onCredentials, &c, kAskUsec);
    }
    sd_bus_message_unref(q);
    return r;
}

// Takes up the caller's first request, if no question about it is in flight: who the caller is
// first, then, for a hold, whether they may.
void advance(Caller& c) {
    while (!c.queue.empty() && c.asking == nullptr) {
        sd_bus_message* m = c.queue.front();
        if (!c.known) {
            if (askCredentials(c) < 0) {
                finish(c, kUnknownCaller, "refused: the bus could not be asked");
            }
            return;
        }
        if (!isHold(m)) {
            // Taking back one's own wake needs no authorisation.
            c.helper->wakes.withdraw(c.uid);
            finish(c, nullptr, "withdrawn");
            return;
        }
        if (askPolkit(c) < 0) {
            finish(c, kNoAuthority, "refused: polkit could not be asked");
        }
        return;
    }
}

int onRequest(sd_bus_message* m, void* data, sd_bus_error* /*error*/) {
    auto& h = *static_cast<Helper*>(data);
    const char* sender = sd_bus_message_get_sender(m);
    // A message with no sender (not through a bus daemon) has no caller to trust.
    if (sender == nullptr) {
        return -EACCES;
    }
    if (h.ending) {
        if (h.late.size() < kMostLate) {
            h.late.push_back(sd_bus_message_ref(m));
        } else {
            sd_bus_reply_method_errorf(m, kEnded, "The helper has ended; ask again");
        }
        return 1;
    }
    Caller& c = h.callers[sender];
    if (c.helper == nullptr) {
        c.helper = &h;
        c.name = sender;
    }
    if (c.queue.size() >= kMostQueued) {
        logAnswer(h, &c, isHold(m) ? "Hold" : "Withdraw", isHold(m) ? momentOf(m) : 0,
                  "refused: too many at once");
        sd_bus_reply_method_errorf(m, kPending, "Too many requests at once");
        return 1;
    }
    c.queue.push_back(sd_bus_message_ref(m));
    h.settle();
    if (c.queue.size() == 1) {
        advance(c);
        h.settle();
    }
    return 1;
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
        // Its questions are dropped unanswered and its requests with them: nobody waits.
        h.callers.erase(name);
        h.wakes.connectionGone(name);
        h.settle();
    }
    return 0;
}

// The name has been given up: whatever came to it meanwhile is answered (a hold with "ask
// again", which reaches the next helper the bus starts), and the helper exits.
int onReleased(sd_bus_message* /*reply*/, void* data, sd_bus_error* /*error*/) {
    auto& h = *static_cast<Helper*>(data);
    h.releasing = sd_bus_slot_unref(h.releasing);
    for (sd_bus_message* m : h.late) {
        if (isHold(m)) {
            sd_bus_reply_method_errorf(m, kEnded, "The helper has ended; ask again");
        } else {
            sd_bus_reply_method_return(m, ""); // nothing is held by an ending helper
        }
        sd_bus_message_unref(m);
    }
    h.late.clear();
    sd_event_exit(h.event, 0);
    return 1;
}

// The end, at idle or on SIGTERM: the name goes first, so that nothing more is sent here, then
// the requests still queued are answered.
void Helper::end() {
    if (ending) {
        return;
    }
    ending = true;
    sd_event_source_set_enabled(idleEnd, SD_EVENT_OFF);
    // Requests being answered are cut short: they are asked again.
    for (auto& [name, c] : callers) {
        c.asking = sd_bus_slot_unref(c.asking);
        for (sd_bus_message* m : c.queue) {
            late.push_back(m);
        }
        c.queue.clear();
    }
    if (sd_bus_release_name_async(bus, &releasing, kName, onReleased, this) < 0) {
        onReleased(nullptr, this, nullptr);
    }
}

int onIdleEnd(sd_event_source* /*s*/, std::uint64_t /*usec*/, void* data) {
    auto& h = *static_cast<Helper*>(data);
    if (h.wakes.empty() && !h.answering()) {
        h.end();
    }
    return 0;
}

int onTerminate(sd_event_source* /*s*/, const signalfd_siginfo* /*si*/, void* data) {
    static_cast<Helper*>(data)->end();
    return 0;
}

const auto kVtable = std::to_array<sd_bus_vtable>({
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Hold", "x", "b", onRequest, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Withdraw", "", "", onRequest, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
});

int run() {
    Helper h;
    int r = sd_event_default(&h.event);
    if (r >= 0) {
        r = sd_event_add_signal(h.event, nullptr, SIGTERM, onTerminate, &h);
    }
    if (r >= 0) {
        r = sd_event_add_signal(h.event, nullptr, SIGINT, onTerminate, &h);
    }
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
        r = sd_bus_add_object_vtable(h.bus, nullptr, kPath, kName, kVtable.data(), &h);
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
        syslog(LOG_ERR, "ended: %s", std::strerror(-r));
    }
    h.callers.clear();
    for (sd_bus_message* m : h.late) {
        sd_bus_message_unref(m);
    }
    sd_bus_slot_unref(h.releasing);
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
    openlog("tikos-probuzeni", LOG_PID, LOG_AUTHPRIV);
    // The signals that end it are taken by the event loop, from the start.
    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    if (const std::string e = tikos::wake::dropPrivileges(); !e.empty()) {
        std::fprintf(stderr, "tikos-probuzeni: %s\n", e.c_str());
        syslog(LOG_ERR, "not started: %s", e.c_str());
        return 1;
    }
    return run();
}
