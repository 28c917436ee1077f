#include "ui/wake_keeper.h"

#include <QPointer>

namespace tikos {
WakeKeeper::WakeKeeper(std::shared_ptr<platform::WakeService> service,
                       std::function<void(const QString&)> tell)
    : service_(std::move(service)), tell_(std::move(tell)) {}

void WakeKeeper::refresh(bool choice, const ZoneRules& zone, const LocalDateTime& now,
                         int alarmHour, int alarmMinute) {
    if (!choice) {
        told_ = false;
    }
    apply(plan_.refresh(choice, zone, now, alarmHour, alarmMinute));
}

void WakeKeeper::quit() {
    apply(plan_.quit());
}

void WakeKeeper::apply(const WakeStep& step) {
    if (!service_) {
        return;
    }
    switch (step.kind) {
    case WakeStep::Nothing:
        return;
    case WakeStep::Withdraw:
        service_->withdraw();
        return;
    case WakeStep::Hold:
        service_->hold(step.moment, [self = QPointer<WakeKeeper>(this)](platform::WakeResult r) {
            if (self) {
                self->answered(r);
            }
        });
        return;
    }
}

void WakeKeeper::answered(platform::WakeResult result) {
    if (result == platform::WakeResult::Held || told_) {
        return;
    }
    told_ = true;
    if (tell_) {
        tell_(wakeFailureNotice(result));
    }
}

QString wakeFailureNotice(platform::WakeResult result) {
    using platform::WakeResult;
    QString why;
    switch (result) {
    case WakeResult::Held:
        return {};
    case WakeResult::NoBus:
        why = QStringLiteral("systémová sběrnice D-Bus není dostupná");
        break;
    case WakeResult::NotInstalled:
        why = QStringLiteral("pomocník pro buzení počítače (tikos-probuzeni) není nainstalován");
        break;
    case WakeResult::NoAuthority:
        why = QStringLiteral("chybí služba oprávnění polkit");
        break;
    case WakeResult::Denied:
        why = QStringLiteral("systém to nedovolil (smí to jen uživatel přihlášený přímo u "
                             "počítače)");
        break;
    case WakeResult::NoAlarmClock:
        why = QStringLiteral("jádro systému nemá budík, který by počítač probudil");
        break;
    case WakeResult::Failed:
        why = QStringLiteral("pomocník pro buzení počítače žádost nepřijal");
        break;
    }
    return QStringLiteral("Počítač se kvůli buzení neprobudí ze spánku: %1. Budík zazvoní, jen "
                          "když počítač nebude spát.")
        .arg(why);
}

} // namespace tikos
