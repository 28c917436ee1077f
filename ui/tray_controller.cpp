/*
 * Joins a tray icon and a pop-up menu into one source of signals. The constructor builds the menu,
 * gives the icon its first hint, picture and menu, and shows it; the other methods pass their
 * calls on to the icon or the menu.
 */
#include "ui/tray_controller.h"

#include "ui/pictures.h"

#include <QIcon>
#include <QMenu>

namespace tikos {

// The icon is owned here, but the menu is a child of menuOwner and is deleted with it, so menu_
// must not be used after that.
TrayController::TrayController(std::unique_ptr<TrayIcon> icon, QWidget* menuOwner)
    : icon_(std::move(icon)), menu_(new QMenu(menuOwner)) {
    const auto add = [this](const QString& text, void (TrayController::*chosen)()) {
        connect(menu_->addAction(text), &QAction::triggered, this, chosen);
    };
    add(QStringLiteral("Přidat 5 minut"), &TrayController::addFiveMinutesChosen);
    add(QStringLiteral("Odebrat 5 minut"), &TrayController::removeFiveMinutesChosen);
    menu_->addSeparator();
    add(QStringLiteral("Otevřít"), &TrayController::openChosen);
    add(QStringLiteral("Ukončit"), &TrayController::quitChosen);

    icon_->setHint(QStringLiteral("Tikoš"));
    icon_->setIcon(iconOfFiles(picturesAtEveryRatio(QStringLiteral(":/icons/tray"))));
    icon_->setMenu(menu_);
    connect(icon_.get(), &TrayIcon::clicked, this, &TrayController::clicked);
    // The icon's bool is dropped here; a receiver reads the state from isAvailable().
    connect(icon_.get(), &TrayIcon::availableChanged, this, &TrayController::availableChanged);
    connect(icon_.get(), &TrayIcon::balloonClicked, this, &TrayController::noticeClicked);
    icon_->show();
}

TrayController::~TrayController() = default;

[[gnu::hot]] void TrayController::showHint(const std::string& hourText,
                                           const std::string& minuteText, const Countdown& left) {
    // SystemTrayIcon ignores a hint equal to its last, so repeated calls cost the tray nothing.
    icon_->setHint(QString::fromUtf8(trayHintText(hourText, minuteText, left)));
}

void TrayController::showNotice(const QString& text, int msecs) {
    icon_->showBalloon(QStringLiteral("Tikoš"), text, msecs);
}

void TrayController::withdrawNotice() {
    icon_->withdrawBalloon();
}

bool TrayController::isAvailable() const {
    return icon_->isAvailable();
}

void TrayController::popUpMenu(const QPoint& globalPos) {
    menu_->popup(globalPos);
}

} // namespace tikos
