#pragma once

#include "core/wake_plan.h"
#include "platform/wake_service.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tikos {

// Keeps the machine's wake on the next alarm while the user's choice is on: the plan says when
// to ask, the service asks the system, and a wake that cannot be held is told to the user once
// (again only after the choice has been off).
class WakeKeeper : public QObject {
    Q_OBJECT
public:
    // No service: the wake is never held and nothing is told (tests of other things).
    WakeKeeper(std::shared_ptr<platform::WakeService> service,
               std::function<void(const QString&)> tell);

    void refresh(bool choice, const ZoneRules& zone, const LocalDateTime& now, int alarmHour,
                 int alarmMinute);
    void quit();

private:
    void apply(const WakeStep& step);
    void answered(platform::WakeResult result);

    WakePlan plan_;
    std::shared_ptr<platform::WakeService> service_;
    std::function<void(const QString&)> tell_;
    bool told_ = false;
};

// "Počítač se kvůli buzení neprobudí ze spánku: …" with the reason; empty for a held wake.
[[nodiscard]] QString wakeFailureNotice(platform::WakeResult result);

} // namespace tikos
