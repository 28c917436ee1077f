#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tikos::platform {

// How a request for a wake ended.
enum class WakeResult {
    Held,
    NoBus,        // no system bus
    NotInstalled, // the bus knows no wake helper
    NoAuthority,  // no polkit to authorise it
    Denied,       // polkit or the bus said no
    NoAlarmClock, // the kernel has no clock that wakes the machine
    Failed,       // refused or unanswered otherwise
};

// The machine's wake for the user's alarm, held by the system's wake helper. One per user: a new
// moment replaces the earlier one.
class WakeService {
public:
    virtual ~WakeService() = default;
    // The moment in seconds since the epoch; `done` runs later, on the caller's thread.
    virtual void hold(std::int64_t moment, std::function<void(WakeResult)> done) = 0;
    virtual void withdraw() = 0;
};

// The helper on the system bus. The bus connection lives as long as the program: should the
// program end without a word, the helper forgets its wake when the connection goes. Should the
// helper leave the bus while it holds the wake, the wake is asked for again (the bus starts the
// helper anew), its answer told to the last hold's `done`.
std::unique_ptr<WakeService> makeSystemWakeService();

} // namespace tikos::platform
