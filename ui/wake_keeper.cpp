/*
 * Turns the alarm's settings and events into two kinds of request: a wake-up held with the wake
 * service and a hold placed with the sleep inhibitor. The plans only return steps; the two apply
 * overloads make the actual calls. The service's answer comes back through answered, which
 * publishes a changed state and may give a notice of failure. The functions at the end put a
 * result into Czech, as a full notice or a short label.
 */
#include "ui/wake_keeper.h"

#include <QPointer>

namespace tikos {
WakeKeeper::WakeKeeper(std::shared_ptr<platform::WakeService> service,
                       std::function<void(const QString&)> tell,
                       std::shared_ptr<platform::SleepInhibitor> inhibitor)
    : service_(std::move(service)), inhibitor_(std::move(inhibitor)), tell_(std::move(tell)) {}

[[gnu::hot]] void WakeKeeper::refresh(bool choice, const ZoneRules& zone, const LocalDateTime& now,
                                      int alarmHour, int alarmMinute) {
    // Turning the choice off drops a notice still owed, so a late answer cannot complain about a
    // wake-up no longer wanted.
    if (!choice) {
        tellNext_ = false;
    }
    apply(plan_.refresh(choice, zone, now, alarmHour, alarmMinute));
    std::optional<WakeAlarm> alarm;
    // Read only after plan_.refresh above, so that it reflects the new settings; without an
    // instant the empty alarm is passed on.
    if (const auto instant = plan_.alarm()) {
        alarm = WakeAlarm{*instant, alarmHour, alarmMinute};
    }
    apply(stayAwake_.wakeFor(alarm, instantOf(now)));
    apply(stayAwake_.tick(instantOf(now)));
}

void WakeKeeper::quit() {
    apply(plan_.quit());
    apply(stayAwake_.quit());
}

void WakeKeeper::resumed(const LocalDateTime& now) {
    apply(stayAwake_.resumed(instantOf(now)));
}

void WakeKeeper::alarmRang() {
    apply(stayAwake_.rang());
}

void WakeKeeper::alertEnded() {
    apply(stayAwake_.alertEnded());
}

// Without an inhibitor the step is dropped, though stayAwake_ has already moved on.
[[gnu::hot]] void WakeKeeper::apply(const StayAwakeStep& step) {
    if (!inhibitor_) {
        return;
    }
    switch (step.kind) {
    case StayAwakeStep::Nothing:
        return;
    case StayAwakeStep::Hold:
        inhibitor_->hold(QString::fromStdString(step.reason));
        return;
    case StayAwakeStep::Release:
        inhibitor_->release();
        return;
    }
}

[[gnu::hot]] void WakeKeeper::apply(const WakeStep& step) {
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
        // The answer may come after this object is destroyed; the QPointer is then null and the
        // answer is ignored.
        service_->hold(step.moment, [self = QPointer<WakeKeeper>(this)](platform::WakeResult r) {
            if (!self.isNull()) {
                self->answered(r);
            }
        });
        return;
    }
}

void WakeKeeper::answered(platform::WakeResult result) {
    // The signal marks changes only, while the notice below is decided separately: a second Denied
    // in a row emits nothing but is still told if tellNext_ is set.
    if (result != state_) {
        state_ = result;
        emit stateChanged(result);
    }
    // Held leaves tellNext_ as it is, so a later failure can still be told.
    if (result == platform::WakeResult::Held || !tellNext_) {
        return;
    }
    // Cleared before the call, so that an answer arriving while tell_ is still running does not
    // give a second notice.
    tellNext_ = false;
    if (tell_) {
        tell_(wakeFailureNotice(result));
    }
}

// The texts keep "D-Bus" and the helper's name whole: a non-breaking hyphen (U+2011) stands in
// their hyphens, so that a line never ends in "D-".
QString wakeFailureNotice(platform::WakeResult result) {
    using platform::WakeResult;
    QString why;
    QString what;
    switch (result) {
    case WakeResult::Held:
        return {};
    case WakeResult::NoBus:
        why = QStringLiteral("systémová sběrnice D‑Bus není dostupná");
        what = QStringLiteral("Požádejte správce počítače, aby ji spustil (balíček dbus).");
        break;
    case WakeResult::NotInstalled:
        why = QStringLiteral("pomocník pro buzení počítače (tikos‑probuzeni) není nainstalován");
        what = QStringLiteral("Nainstalujte balíček tikos, nebo o to požádejte správce počítače.");
        break;
    case WakeResult::NoAuthority:
        why = QStringLiteral("chybí služba oprávnění polkit");
        what = QStringLiteral("Nainstalujte balíček polkitd, nebo o to požádejte správce "
                              "počítače.");
        break;
    case WakeResult::Denied:
        why = QStringLiteral("systém to nedovolil (smí to jen uživatel přihlášený přímo u "
                             "počítače)");
        what = QStringLiteral("Požádejte správce počítače o povolení.");
        break;
    case WakeResult::NoAlarmClock:
        why = QStringLiteral("jádro systému nemá budík, který by počítač probudil");
        what = QStringLiteral("Na tomto počítači to nastavit nejde.");
        break;
    case WakeResult::Failed:
        why = QStringLiteral("pomocník pro buzení počítače žádost nepřijal");
        what = QStringLiteral("Zkuste to později znovu, nebo požádejte o pomoc správce "
                              "počítače.");
        break;
    }
    // %1 takes the reason and %2 the advice, both replaced in one pass.
    return QStringLiteral("Počítač se kvůli buzení neprobudí ze spánku: %1. %2 Budík zazvoní, "
                          "jen když počítač nebude spát. Pokud buzení ze spánku nepotřebujete, "
                          "zrušte volbu „Probudit počítač ze spánku“.")
        .arg(why, what);
}

// Held gives an empty text here as in the full notice; a new result needs a case in both switches.
QString wakeFailureShort(platform::WakeResult result) {
    using platform::WakeResult;
    switch (result) {
    case WakeResult::Held:
        return {};
    case WakeResult::NoBus:
        return QStringLiteral("chybí D‑Bus");
    case WakeResult::NotInstalled:
        return QStringLiteral("chybí pomocník");
    case WakeResult::NoAuthority:
        return QStringLiteral("chybí polkit");
    case WakeResult::Denied:
        return QStringLiteral("nepovoleno");
    case WakeResult::NoAlarmClock:
        return QStringLiteral("nemá budík");
    case WakeResult::Failed:
        return QStringLiteral("odmítnuto");
    }
    return {};
}

} // namespace tikos
