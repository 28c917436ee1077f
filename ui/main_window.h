#pragma once

#include "core/alarm_fields.h"
#include "core/alarm_moment.h"
#include "core/countdown.h"
#include "core/missed_alarm.h"
#include "core/settings_cycle.h"
#include "core/visibility.h"
#include "ui/services.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QInputMethodEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTimer;

namespace Ui {
class MainWindow;
}

namespace tikos {

class WindowSet;
class UpDown;
class WakeKeeper;

// The main window: clock face, alarm time, countdown, tray icon, and the start and end of the
// program.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Runs setUp before returning. The other windows do not exist yet.
    MainWindow(WindowSet& windows, Services services);
    ~MainWindow() override;

    // The time snapshot and its texts, the countdown: the values of this unit.
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::string hourText;
    std::string minuteText;
    std::string secondText;
    std::string clockDigits;
    std::int32_t hoursLeft = 0;
    std::int32_t minutesLeft = 0;
    std::int32_t secondsLeft = 0;
    std::uint16_t startSecond = 0;

    // The refresh: snapshot, clock face, countdown, alarm test, tray hint.
    void refresh();
    void updateMinutesLeft();
    void updateHoursLeft();

    void onTick();
    void onAligningTick();

    void onHourEdited();
    void onMinuteEdited();
    void addFiveMinutes();
    void removeFiveMinutes();

    void showNewVersionOnce();
    void checkForUpdateOnce();
    void openSettings();
    void openAbout();
    // The text form of the build version with its date: "1511250 (25/11/2015)".
    [[nodiscard]] QString datedVersion() const;
    // The values the settings save compares and writes, as they stand now.
    [[nodiscard]] settings::CurrentValues currentSettingsValues() const;

    void minimizeToTray();
    void onTrayClick();
    void openFromTray();
    void quitFromTray();
    // A second start of the program brings this window forward.
    void bringForward();
    // The session ends: the window closes as by its close button, saving what can be saved, but
    // asks nothing and shows no error; it closes whatever the save meets.
    void endSession();
    // The machine's wake for the next alarm; the settings window shows and tells its state.
    [[nodiscard]] WakeKeeper& computerWake() { return *computerWake_; }

    // The window's visibility, read from the window itself and the application's mark.
    [[nodiscard]] Visibility visibility() const;
    void applyVisibility(Visibility v);
    void applicationRestore();
    void applicationBringToFront();
    // Shown (as v says) and raised without taking the keyboard: for what comes by itself, the
    // alarm and its end, not at the user's command.
    void showWithoutFocus(Visibility v);
    // The window takes the focus again when the window manager or the user gives it, and an
    // activation selects the field's text again.
    void acceptFocus();
    [[nodiscard]] bool applicationMarkedMinimized() const { return applicationMinimized_; }

    // The alarm step; runs from the refresh when the alarm moment has come.
    void ringStep();
    // The time the alarm rings for, "07:30": the alarm's own hour and minute, also when the
    // tick that found the moment came late.
    [[nodiscard]] QString alarmTimeText() const;
    [[nodiscard]] int alarmStepCount() const { return alarmStepCount_; }
    // The alarm moment passed while the program could not ring: the user is told, once.
    void onMissedAlarm(int hours, int minutes);
    // The login manager's word that the machine goes to sleep (true) or has woken (false).
    void onSleep(bool fallingAsleep);

    // Controls, for the other windows and for tests.
    [[nodiscard]] QLineEdit* hourField() const;
    [[nodiscard]] QLineEdit* minuteField() const;
    [[nodiscard]] UpDown* hourSpin() const;
    [[nodiscard]] UpDown* minuteSpin() const;
    [[nodiscard]] QLabel* countdownLabel() const;
    [[nodiscard]] std::array<QLabel*, 8>
    faceBoxes() const; // h1 h2 separator1 m1 m2 separator2 s1 s2
    [[nodiscard]] TrayIcon* trayIcon() const { return trayIcon_.get(); }
    [[nodiscard]] QMenu* trayMenu() const { return trayMenu_; }
    [[nodiscard]] QAction* settingsAction() const;
    [[nodiscard]] QAction* aboutAction() const;
    [[nodiscard]] QTimer* tickTimer() const { return tickTimer_; }
    [[nodiscard]] QTimer* newVersionTimer() const { return newVersionTimer_; }
    [[nodiscard]] QTimer* updateCheckTimer() const { return updateCheckTimer_; }
    [[nodiscard]] QTimer* aligningTimer() const { return aligningTimer_; }
    [[nodiscard]] const std::array<QPixmap, 11>& facePictures() const { return facePictures_; }

signals:
    // The main window has closed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();
    void onShow();
    void onKeyPress(char32_t& key);
    void queryClose(bool& canClose);
    void onClose();
    void loadVersion();
    void writeVersionToUninstallEntry();

    // Shows the pictures of clockDigits; returns the area that changed.
    QRegion refreshFace();
    bool loadFacePictures();
    [[nodiscard]] std::optional<std::string> tryRefresh();
    void reportTickError(const std::optional<std::string>& error);
    void armForNextSecond(QTimer* timer) const;
    bool alarmFieldKey(QLineEdit* field, QKeyEvent* event);
    bool contextMenuKey(QKeyEvent* event);
    void describeTime();
    void selectOnEntry(QLineEdit* field, Qt::FocusReason reason);
    bool alarmFieldInput(QLineEdit* field, QInputMethodEvent* event);
    void spin(QLineEdit* field, int delta);
    void clampField(QLineEdit* field, int maximum);
    [[nodiscard]] int fieldNumber(const QLineEdit* field) const;
    void writeNumber(QLineEdit* field, int value);
    void buildTrayMenu();
    void trayAvailabilityChanged();
    KeyAction alarmFieldCharacter(QLineEdit* field, char32_t& ch);
    void checkWindowReachedScreen();
    void announceMissedAlarm(int hours, int minutes, MissReason reason);

    WindowSet& windows_;
    Services services_;
    std::unique_ptr<Ui::MainWindow> ui_;
    std::unique_ptr<TrayIcon> trayIcon_;
    QMenu* trayMenu_ = nullptr;
    QAction* addFiveMinutesAction_ = nullptr;
    QAction* removeFiveMinutesAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QTimer* tickTimer_ = nullptr;
    QPointer<QTimer> aligningTimer_;
    QTimer* newVersionTimer_ = nullptr;
    QTimer* updateCheckTimer_ = nullptr;
    QTimer* shownCheck_ = nullptr; // after a tray has gone: did the window reach the screen?
    bool firstShow_ = true;
    std::array<QPixmap, 11> facePictures_;
    double pictureRatio_ = 0; // the device pixel ratio facePictures_ is drawn for
    bool watchesScreen_ = false;
    std::array<int, 6> shownDigits_{-1, -1, -1, -1, -1, -1}; // the digits on the face now

    std::optional<LocalDateTime> lastSnapshot_; // the snapshot of the last refresh
    AlarmWatch alarmWatch_;                     // the alarm moments found so far
    std::optional<std::string> lastTickError_;
    std::string ringTime_; // "07:30": the alarm moment the last ring was for
    bool applicationMinimized_ = false;
    bool sessionEnding_ = false; // the session ends: the close waits for nobody
    bool raisedByAlarm_ = false; // raised by an alarm, taking no focus yet
    int noFocusRound_ = 0;       // the last raise that keeps the focus away for a moment
    std::optional<QPoint> placeBeforeHiding_; // the frame's place when it was last hidden
    bool keptMinimized_ = false; // the window state the program keeps: minimized or normal
    bool settingState_ = false;
    int alarmStepCount_ = 0;
    bool sleepAnnounced_ = false;   // a sleep announced and not yet accounted for
    bool wokenUp_ = false;          // the wake-up after it announced
    bool waitingForReason_ = false; // a missed alarm waits a moment for the login manager's word
    std::unique_ptr<WakeKeeper> computerWake_; // the machine's wake before the next alarm
};

} // namespace tikos
