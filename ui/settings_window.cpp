#include "ui/settings_window.h"

#include "ui/accessibility.h"
#include "ui/color_button.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/settings_stores.h"
#include "ui/wake_keeper.h"
#include "ui/window_set.h"
#include "ui_settings_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>

namespace tikos {

SettingsWindow::SettingsWindow(WindowSet& windows, Services services)
    : windows_(windows), services_(std::move(services)),
      ui_(std::make_unique<Ui::SettingsWindow>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    setFixedSize(241, 116);
    // A dialog named by its title to assistive technology; the radio pair is one group under the
    // label above it.
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleRole(ui_->storeChoice, QAccessible::Grouping);

    // A state set in code acts exactly as a click does, whenever it changes.
    connect(ui_->fullScreenBox, &QCheckBox::toggled, this,
            [this] { guarded([&] { onFullScreenClicked(); }); });
    connect(ui_->rememberTimeBox, &QCheckBox::toggled, this,
            [this] { guarded([&] { onRememberTimeClicked(); }); });
    connect(ui_->wakeComputerBox, &QCheckBox::toggled, this,
            [this] { guarded([&] { onWakeComputerClicked(); }); });
    connect(ui_->iniFileRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            guarded([&] { onIniFileChosen(); });
        }
    });
    connect(ui_->registryRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            guarded([&] { onRegistryChosen(); });
        }
    });
    guarded([this] { setUp(); });
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::setUp() {
    creating_ = true;
    const auto done = qScopeGuard([this] { creating_ = false; });
    const SettingsState& s = windows_.settingsState;
    ui_->fullScreenBox->setChecked(s.fullScreenAlert);
    ui_->rememberTimeBox->setChecked(s.rememberAlarmTime);
    ui_->wakeComputerBox->setChecked(s.wakeComputer);
    showWakeState(windows_.mainWindow->computerWake().state());
    // Selecting the store in use runs its switch: the store that is not in use is erased.
    if (s.useIniFile) {
        ui_->iniFileRadio->setChecked(true);
    } else {
        ui_->registryRadio->setChecked(true);
    }
}

void SettingsWindow::onFullScreenClicked() {
    windows_.settingsState.fullScreenAlert = ui_->fullScreenBox->isChecked();
}

void SettingsWindow::onRememberTimeClicked() {
    windows_.settingsState.rememberAlarmTime = ui_->rememberTimeBox->isChecked();
}

// The main window's refresh holds or withdraws the wake by this choice. A user who ticks it hears
// why, should the wake then fail; the start only shows the reason beside the choice.
void SettingsWindow::onWakeComputerClicked() {
    windows_.settingsState.wakeComputer = ui_->wakeComputerBox->isChecked();
    if (windows_.settingsState.wakeComputer && !creating_) {
        windows_.mainWindow->computerWake().chosenByUser();
    }
}

// The reason in a few words after the choice's caption; the whole notice as its tool tip, as
// the choice's description, which screen readers read with it, and as the short label's name: a
// screen reader opening the window reads its labels of three words and more only.
void SettingsWindow::showWakeState(platform::WakeResult state) {
    const QString shortText = wakeFailureShort(state);
    const QString fullText = wakeFailureNotice(state);
    ui_->wakeReasonLabel->setText(shortText.isEmpty() ? QString()
                                                      : QStringLiteral("(%1)").arg(shortText));
    ui_->wakeReasonLabel->setToolTip(fullText);
    ui_->wakeReasonLabel->setAccessibleName(fullText);
    ui_->wakeReasonLabel->setVisible(!shortText.isEmpty());
    ui_->wakeComputerBox->setToolTip(fullText);
    ui_->wakeComputerBox->setAccessibleDescription(fullText);
}

void SettingsWindow::showWakeNotice(const QString& text) {
    MessageBoxes::noticeBeside(wakeNotice_, this, QStringLiteral("Tikoš"), text);
}

// A switch by the user writes the current settings into the chosen store before the store that
// is left is erased; the switch at creation only erases.
void SettingsWindow::onIniFileChosen() {
    if (creating_) {
        windows_.stores.switchToIni(windows_.settingsState, nullptr);
        return;
    }
    const settings::CurrentValues values = windows_.mainWindow->currentSettingsValues();
    windows_.stores.switchToIni(windows_.settingsState, &values);
}

void SettingsWindow::onRegistryChosen() {
    if (creating_) {
        windows_.stores.switchToRegistry(windows_.settingsState, nullptr);
        return;
    }
    const settings::CurrentValues values = windows_.mainWindow->currentSettingsValues();
    windows_.stores.switchToRegistry(windows_.settingsState, &values);
}

void SettingsWindow::present() {
    // Centred over the main window the first time; later where the user left it.
    if (!shownBefore_) {
        shownBefore_ = true;
        showCentredOver(this, windows_.mainWindow.get());
        return;
    }
    show();
    raise();
    activateWindow();
}

// Enter and Esc close the window, which hides it; the character goes on.
void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        close();
    }
    QWidget::keyPressEvent(event);
}

ColorButton* SettingsWindow::colourButton() const {
    return ui_->colourButton;
}
QCheckBox* SettingsWindow::fullScreenBox() const {
    return ui_->fullScreenBox;
}
QCheckBox* SettingsWindow::rememberTimeBox() const {
    return ui_->rememberTimeBox;
}
QCheckBox* SettingsWindow::wakeComputerBox() const {
    return ui_->wakeComputerBox;
}
QLabel* SettingsWindow::wakeReasonLabel() const {
    return ui_->wakeReasonLabel;
}
QRadioButton* SettingsWindow::iniFileRadio() const {
    return ui_->iniFileRadio;
}
QRadioButton* SettingsWindow::registryRadio() const {
    return ui_->registryRadio;
}

} // namespace tikos
