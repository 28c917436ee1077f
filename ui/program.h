#pragma once

#include "ui/alarm_alert_window.h"
#include "ui/main_window.h"
#include "ui/program_state.h"
#include "ui/services.h"

#include <QObject>
#include <memory>

class QTimer;

namespace tikos {

class AboutWindow;
class NewVersionWindow;
class SettingsWindow;
class Updater;
class WakeKeeper;

// The program's life: the state the windows share, the update state, the machine's wake, and
// the five windows, created once each and living to the end (the About window at its first use:
// nothing of it is seen or needed before). The windows know nothing of each other; what one asks
// of another goes through here.
class Program : public QObject, private MainWindow::ProgramEnd, private AlertSource {
    Q_OBJECT
public:
    explicit Program(Services services);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window, centred on the screen, the first time.
    void showMainWindow();

    // For the program's start and for tests.
    [[nodiscard]] MainWindow& mainWindow() const { return *main_; }
    [[nodiscard]] AlarmAlertWindow& alertWindow() const { return *alert_; }
    [[nodiscard]] SettingsWindow& settingsWindow() const { return *settings_; }
    // Made at the first call.
    [[nodiscard]] AboutWindow& aboutWindow();
    [[nodiscard]] NewVersionWindow& newVersionWindow() const { return *newVersion_; }
    [[nodiscard]] ProgramState& state() { return state_; }
    [[nodiscard]] Updater& updater() const { return *updater_; }
    [[nodiscard]] WakeKeeper& wakeKeeper() const { return *wake_; }
    // The start-up's one action, on the first turn of the event loop: the new-version notice
    // after an update, or else the update check (never at a first run).
    [[nodiscard]] QTimer* newVersionTimer() const { return newVersionTimer_; }
    [[nodiscard]] QTimer* updateCheckTimer() const { return updateCheckTimer_; }
    // The values the settings save compares and writes, as they stand now.
    [[nodiscard]] settings::CurrentValues currentSettingsValues() const;

private:
    bool mayEnd() override;
    void save() override;
    [[nodiscard]] QString alarmTimeText() const override;
    [[nodiscard]] QColor alertColour() const override;

    void startUp();
    void loadVersion();
    void writeVersionToUninstallEntry();
    void restoreStoredValues();
    void connectWindows();

    Services services_;
    ProgramState state_;
    std::unique_ptr<WakeKeeper> wake_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<AlarmAlertWindow> alert_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<AboutWindow> about_;
    std::unique_ptr<NewVersionWindow> newVersion_;
    QTimer* newVersionTimer_ = nullptr;
    QTimer* updateCheckTimer_ = nullptr;
};

} // namespace tikos
