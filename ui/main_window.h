#pragma once

#include "core/alarm_schedule.h"
#include "ui/services.h"

#include <QMainWindow>
#include <QRegion>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace tikos {

class AlarmTimeFields;
class ClockFace;
class ProgramState;
class TrayController;
class UpDown;
class WakeKeeper;
class WindowPresence;

// The main window: it shows the clock face, the alarm time and the countdown, and forwards what
// the user asks of it. The schedule decides what each tick shows and when the alarm rings; the
// tray controller holds the icon and its menu; the program connects this window to the others.
class MainWindow : public QMainWindow, private AlarmScheduleView {
    Q_OBJECT
public:
    // What the close of the window asks of the program: whether it may end now (an update may
    // hold it), and the save of the settings. Both may throw.
    class ProgramEnd {
    public:
        virtual ~ProgramEnd() = default;
        [[nodiscard]] virtual bool mayEnd() = 0;
        virtual void save() = 0;
    };

    // Makes the first refresh before returning.
    MainWindow(Services services, ProgramState& state, WakeKeeper& wake, ProgramEnd& end);
    ~MainWindow() override;

    // The timer's firing: a refresh when a new second has come, and the next firing aimed.
    void onTick();
    // A refresh at once, whatever the second (a new zone).
    void refreshNow();
    [[nodiscard]] const AlarmSchedule& schedule() const { return schedule_; }
    [[nodiscard]] AlarmTimeFields& alarmFields() const { return *fields_; }
    // The time the alarm rings for, "07:30" (see AlarmSchedule::ringTime).
    [[nodiscard]] QString alarmTimeText() const;
    [[nodiscard]] int alarmStepCount() const { return schedule_.ringCount(); }

    // How the window comes and goes: the tray, minimized, raised by the alarm.
    [[nodiscard]] WindowPresence& presence() const { return *presence_; }
    // The alert has ended: the window comes back in whatever state it has.
    void showAfterAlert();
    // A second start of the program brings this window forward.
    void bringForward();
    // The session ends: the window closes as by its close button, saving what can be saved, but
    // asks nothing and shows no error; it closes whatever the save meets.
    void endSession();

    // Controls, for tests.
    [[nodiscard]] QLineEdit* hourField() const;
    [[nodiscard]] QLineEdit* minuteField() const;
    [[nodiscard]] UpDown* hourSpin() const;
    [[nodiscard]] UpDown* minuteSpin() const;
    [[nodiscard]] QLabel* countdownLabel() const;
    [[nodiscard]] ClockFace* clockFace() const;
    [[nodiscard]] QMenu* trayMenu() const;
    [[nodiscard]] QAction* settingsAction() const;
    [[nodiscard]] QAction* aboutAction() const;
    [[nodiscard]] QTimer* tickTimer() const { return tickTimer_; }

signals:
    // The main window has closed: the program ends.
    void closed();
    // The alarm has rung: its alert runs (the window is shown and the sound plays already).
    void alarmRang();
    // The first showing: the stored alarm time and colour may come back now.
    void firstShown();
    void settingsRequested();
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the schedule shows through this window.
    void showTime(const ClockTexts& time) override;
    [[nodiscard]] AlarmTime alarmTime() const override;
    void showCountdown(const Countdown& left) override;
    void ring() override;
    void tellMissed(const AlarmTime& alarm, MissReason reason) override;
    void waitForSleepWord(int ms, const AlarmTime& alarm) override;
    void refreshWake(const ZoneRules& zone, const LocalDateTime& now,
                     const AlarmTime& alarm) override;
    void refreshed(const Countdown& left) override;
    void trace(const std::string& line) override;

    void setUp();
    void connectTray();
    static void reportTickError(const std::optional<std::string>& error);
    QRegion showCountdownText(const Countdown& left);
    void showLastRefresh();
    void describeFace();
    void describeAlarmRow(const AlarmTime& alarm, const Countdown& left);
    void describeEditedAlarm();
    bool contextMenuKey(QKeyEvent* event);

    Services services_;
    ProgramState& state_;
    WakeKeeper& wake_;
    ProgramEnd& end_;
    std::unique_ptr<Ui::MainWindow> ui_;
    AlarmSchedule schedule_;
    AlarmTimeFields* fields_ = nullptr;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<WindowPresence> presence_;
    QTimer* tickTimer_ = nullptr;
    QRegion changed_; // what the refresh under way has changed
    // The last refresh's countdown. While the window is hidden a refresh leaves the face and the
    // countdown as they are (stale_), and the next show brings them up to date.
    Countdown countdown_;
    bool stale_ = false;
    // What the face's and the alarm row's accessible texts were last built from.
    struct RowInputs {
        int alarmHour;
        int alarmMinute;
        int hoursLeft;
        int minutesLeft;
        friend bool operator==(const RowInputs&, const RowInputs&) = default;
    };
    std::optional<RowInputs> describedRow_;
    int describedFaceMinute_ = -1; // of the day
    bool firstShow_ = true;
    bool watchesScreen_ = false;
    bool sessionEnding_ = false; // the session ends: the close waits for nobody
};

} // namespace tikos
