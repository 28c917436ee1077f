#pragma once

#include "core/stay_awake.h"
#include "core/wake_plan.h"
#include "platform/sleep_inhibitor.h"
#include "platform/wake_service.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tikos {

// Keeps the machine's wake on the next alarm while the user's choice is on: the plan says when
// to ask, the service asks the system. Why a wake cannot be held is kept for the settings window
// to show; it is told in a box only to a user who has just ticked the choice, once per tick, and
// never at the start. A machine that wakes for that alarm is kept up until it has rung (the rule
// says when, the inhibitor asks the login manager).
class WakeKeeper : public QObject {
    Q_OBJECT
public:
    // No service: the wake is never held and nothing is told (tests of other things). No
    // inhibitor: the machine is never kept up.
    WakeKeeper(std::shared_ptr<platform::WakeService> service,
               std::function<void(const QString&)> tell,
               std::shared_ptr<platform::SleepInhibitor> inhibitor = nullptr);

    // Every tick, and every change of the alarm time, the choice or the zone.
    void refresh(bool choice, const ZoneRules& zone, const LocalDateTime& now, int alarmHour,
                 int alarmMinute);
    void quit();
    // The machine has woken (the login manager's word); the alarm rang; its alert has ended.
    void resumed(const LocalDateTime& now);
    void alarmRang();
    void alertEnded();

    // The user has ticked the choice: the next answer that the wake cannot be held is told.
    void chosenByUser() { tellNext_ = true; }
    // The last answer (Held until one came); stateChanged hears each change of it.
    [[nodiscard]] platform::WakeResult state() const { return state_; }
    std::function<void(platform::WakeResult)> stateChanged;

private:
    void apply(const WakeStep& step);
    void answered(platform::WakeResult result);
    void apply(const StayAwakeStep& step);

    WakePlan plan_;
    StayAwakeRule stayAwake_;
    std::shared_ptr<platform::WakeService> service_;
    std::shared_ptr<platform::SleepInhibitor> inhibitor_;
    std::function<void(const QString&)> tell_;
    bool tellNext_ = false;
    platform::WakeResult state_ = platform::WakeResult::Held;
};

// "Počítač se kvůli buzení neprobudí ze spánku: …" with the reason and what the user can do;
// empty for a held wake.
[[nodiscard]] QString wakeFailureNotice(platform::WakeResult result);
// The reason in a few words, for beside the choice; empty for a held wake.
[[nodiscard]] QString wakeFailureShort(platform::WakeResult result);

} // namespace tikos
