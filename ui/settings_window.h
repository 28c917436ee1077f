#pragma once

#include "core/settings_cycle.h"
#include "platform/wake_service.h"
#include "ui/services.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace Ui {
class SettingsWindow;
}

namespace tikos {

class ColorButton;
class ProgramState;
class WakeKeeper;

// The settings window: alert style, remembering the alarm time, waking the computer for the
// alarm, the store, the alert colour.
// It is created once and hidden, never destroyed, when closed.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    // centreOver: the window it first shows over; currentValues: the values a switch of the store
    // takes along, as they stand.
    SettingsWindow(Services services, ProgramState& state, WakeKeeper& wake,
                   const QWidget* centreOver,
                   std::function<settings::CurrentValues()> currentValues);
    ~SettingsWindow() override;

    // The holder of the alert colour for the whole program.
    [[nodiscard]] ColorButton* colourButton() const;
    [[nodiscard]] QCheckBox* fullScreenBox() const;
    [[nodiscard]] QCheckBox* rememberTimeBox() const;
    [[nodiscard]] QCheckBox* wakeComputerBox() const;
    [[nodiscard]] QRadioButton* iniFileRadio() const;
    [[nodiscard]] QRadioButton* registryRadio() const;

    // Shows the window, or raises it when it is open; centred over the main window the first time.
    void present();

    // Why the machine cannot be woken, beside the choice, for as long as it is so.
    void showWakeState(platform::WakeResult state);
    // The notice of a wake that cannot be held, in a box beside this window; one box at a time.
    void showWakeNotice(const QString& text);
    [[nodiscard]] QLabel* wakeReasonLabel() const;
    [[nodiscard]] QMessageBox* wakeNotice() const { return wakeNotice_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setUp();
    void onFullScreenClicked();
    void onRememberTimeClicked();
    void onWakeComputerClicked();
    void onIniFileChosen();
    void onRegistryChosen();

    Services services_;
    ProgramState& state_;
    WakeKeeper& wake_;
    const QWidget* centreOver_;
    std::function<settings::CurrentValues()> currentValues_;
    std::unique_ptr<Ui::SettingsWindow> ui_;
    bool shownBefore_ = false;
    bool creating_ = false; // the creation sets the controls; the user has not switched anything
    QPointer<QMessageBox> wakeNotice_; // the wake notice while it is open
};

} // namespace tikos
