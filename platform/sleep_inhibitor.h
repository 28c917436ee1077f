#pragma once

#include <QString>
#include <memory>

namespace tikos::platform {

// Keeps the machine from sleeping: from the system's sleep, a closed lid and the idle action.
// Asked without waiting; a refusal changes nothing else and is only written to the log.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Keeps the machine up, with `why` for whoever lists what holds it (replaces an earlier one).
    virtual void hold(const QString& why) = 0;
    // Lets it sleep again, at once; also a hold whose answer is still under way.
    virtual void release() = 0;
    // A hold is taken and not released.
    [[nodiscard]] virtual bool holding() const = 0;
};

// The login manager's block inhibitor ("sleep:handle-lid-switch:idle"), taken over the system bus
// once it answers; it lasts while the program keeps the descriptor the login manager hands out,
// and ends when it is closed (or the program ends).
std::unique_ptr<SleepInhibitor> makeLoginManagerInhibitor();

} // namespace tikos::platform
