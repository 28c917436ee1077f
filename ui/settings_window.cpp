#include "ui/settings_window.h"

#include "ui/accessibility.h"
#include "ui/color_button.h"
#include "ui/dialogs.h"
#include "ui/message_boxes.h"
#include "ui/program_state.h"
#include "ui/settings_stores.h"
#include "ui/wake_keeper.h"
#include "ui_settings_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>

namespace tikos {

SettingsWindow::SettingsWindow(Services services, ProgramState& state, WakeKeeper& wake,
                               const QWidget* centreOver,
                               std::function<settings::CurrentValues()> currentValues)
    : services_(std::move(services)), state_(state), wake_(wake), centreOver_(centreOver),
      currentValues_(std::move(currentValues)), ui_(std::make_unique<Ui::SettingsWindow>()) {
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
    const SettingsState& s = state_.settings();
    ui_->fullScreenBox->setChecked(s.fullScreenAlert);
    ui_->rememberTimeBox->setChecked(s.rememberAlarmTime);
    ui_->wakeComputerBox->setChecked(s.wakeComputer);
    showWakeState(wake_.state());
    // Selecting the store in use runs its switch: the store that is not in use is erased.
    if (s.useIniFile) {
        ui_->iniFileRadio->setChecked(true);
    } else {
        ui_->registryRadio->setChecked(true);
    }
}

void SettingsWindow::onFullScreenClicked() {
    state_.settings().fullScreenAlert = ui_->fullScreenBox->isChecked();
}

void SettingsWindow::onRememberTimeClicked() {
    state_.settings().rememberAlarmTime = ui_->rememberTimeBox->isChecked();
}

// The main window's refresh holds or withdraws the wake by this choice. A user who ticks it hears
// why, should the wake then fail; the start only shows the reason beside the choice.
void SettingsWindow::onWakeComputerClicked() {
    state_.settings().wakeComputer = ui_->wakeComputerBox->isChecked();
    if (state_.settings().wakeComputer && !creating_) {
        wake_.chosenByUser();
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
        state_.stores().switchToIni(state_.settings(), nullptr);
        return;
    }
    const settings::CurrentValues values = currentValues_();
    state_.stores().switchToIni(state_.settings(), &values);
}

void SettingsWindow::onRegistryChosen() {
    if (creating_) {
        state_.stores().switchToRegistry(state_.settings(), nullptr);
        return;
    }
    const settings::CurrentValues values = currentValues_();
    state_.stores().switchToRegistry(state_.settings(), &values);
}

void SettingsWindow::present() {
    // Centred over the main window the first time; later where the user left it.
    if (!shownBefore_) {
        shownBefore_ = true;
        showCentredOver(this, centreOver_);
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
