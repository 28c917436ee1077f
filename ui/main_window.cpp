#include "ui/main_window.h"

#include "build_settings.h"
#include "core/accessibility.h"
#include "core/alarm_fields.h"
#include "core/conversions.h"
#include "core/errors.h"
#include "core/picture_ratios.h"
#include "core/version.h"
#include "ui/accessibility.h"
#include "platform/desktop_session.h"
#include "platform/registry.h"
#include "platform/sleep_watch.h"
#include "platform/sound.h"
#include "platform/zone_watch.h"
#include "ui/about_window.h"
#include "ui/alarm_alert_window.h"
#include "ui/color_button.h"
#include "ui/dialogs.h"
#include "ui/message_boxes.h"
#include "ui/new_version_window.h"
#include "ui/pictures.h"
#include "ui/settings_window.h"
#include "ui/updown.h"
#include "ui/wake_keeper.h"
#include "ui/window_set.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <utility>

namespace tikos {
namespace {

// The way of the window to the tray and back, for a trace when a click seems lost:
// QT_LOGGING_RULES="tikos.window.debug=true".
Q_LOGGING_CATEGORY(lcWindow, "tikos.window", QtWarningMsg)
// The alarm's findings and the zone's changes, with the face's digits at each:
// QT_LOGGING_RULES="tikos.alarm.debug=true".
Q_LOGGING_CATEGORY(lcAlarm, "tikos.alarm", QtWarningMsg)

// A tick is aimed this far past the change of second, so that it never reads the old second.
constexpr int kTickSlackMs = 1;

const QColor kFontColour(52, 72, 161);

// After a wake-up the first tick may come before the login manager's word of the sleep has
// crossed the bus; a missed alarm waits this long for it before the clock is blamed.
constexpr int kSleepWordWaitMs = 2000;
// The notice of a missed alarm is a sentence to read, not a glance at a time.
constexpr int kMissedBalloonMs = 15000;
// A window raised by the alarm takes no focus for this long, or until it is clicked (see
// showWithoutFocus).
constexpr int kNoFocusMs = 1000;

// The character a key press types, as the alarm fields see it; 0 for keys that type nothing
// (Delete, the arrows, Home, End).
char32_t typedCharacter(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kCharEnter;
    case Qt::Key_Escape:
        return kCharEsc;
    case Qt::Key_Backspace:
        return kCharBackspace;
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0;
    default:
        break;
    }
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z) {
        return static_cast<char32_t>(e->key() - Qt::Key_A + 1);
    }
    const QString text = e->text();
    return text.isEmpty() ? 0 : text.toUcs4().value(0);
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

MainWindow::MainWindow(WindowSet& windows, Services services)
    : windows_(windows), services_(std::move(services)), ui_(std::make_unique<Ui::MainWindow>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAccessibleName(QStringLiteral("Tikoš"));
    // The face is read as one text, the time to the minute; its pictures say nothing.
    setAccessibleRole(ui_->clockFace, QAccessible::StaticText, true);
    ui_->clockFace->setAccessibleDescription(QStringLiteral("Nynější čas"));

    // White window, blue text, the small sans-serif face; the alarm row in bold.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, kFontColour);
    pal.setColor(QPalette::Text, kFontColour);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11, false));
    for (QLabel* l : {ui_->alarmLabel, ui_->hoursLabel, ui_->minutesLabel, ui_->countdownLabel}) {
        l->setFont(pixelFont(QStringLiteral("Arial"), 13, true));
    }
    // The countdown grows to the right as far as the window lets it, one line high. It gets that
    // room once, so that a new text each second is only painted, never measured and laid out.
    ui_->countdownLabel->setGeometry(ui_->countdownLabel->x(), ui_->countdownLabel->y(),
                                     ui_->clientArea->maximumWidth() - ui_->countdownLabel->x(),
                                     ui_->countdownLabel->fontMetrics().height());
    for (QLineEdit* e : {ui_->hourField, ui_->minuteField}) {
        e->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13, true));
        e->setTextMargins(0, 0, 0, 0);
        e->installEventFilter(this);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ui_->hourSpin->setAssociate(ui_->hourField);
    ui_->minuteSpin->setAssociate(ui_->minuteField);
    connect(ui_->hourSpin, &UpDown::stepped, this,
            [this](int d) { guarded([&] { spin(ui_->hourField, d); }); });
    connect(ui_->minuteSpin, &UpDown::stepped, this,
            [this](int d) { guarded([&] { spin(ui_->minuteField, d); }); });
    connect(ui_->hourField, &QLineEdit::textChanged, this,
            [this] { guarded([&] { onHourEdited(); }); });
    connect(ui_->minuteField, &QLineEdit::textChanged, this,
            [this] { guarded([&] { onMinuteEdited(); }); });

    loadFacePictures();

    trayIcon_ = services_.makeTray();
    buildTrayMenu();
    trayIcon_->setHint(QStringLiteral("Tikoš"));
    QIcon trayPictures;
    addPictures(trayPictures, QStringLiteral(":/icons/tray"));
    trayIcon_->setIcon(trayPictures);
    trayIcon_->setMenu(trayMenu_);
    connect(trayIcon_.get(), &TrayIcon::clicked, this,
            [this] { guarded([&] { onTrayClick(); }); });
    connect(trayIcon_.get(), &TrayIcon::availableChanged, this,
            [this] { guarded([&] { trayAvailabilityChanged(); }); });
    // A click on the alarm's notice brings the window forward.
    connect(trayIcon_.get(), &TrayIcon::balloonClicked, this,
            [this] { guarded([&] { bringForward(); }); });
    trayIcon_->show();
    // On a desktop without a tray the tray's menu is the window's own context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!trayIcon_->isAvailable()) {
            trayMenu_->popup(mapToGlobal(pos));
        }
    });
    if (services_.sleepWatch) {
        connect(services_.sleepWatch.get(), &platform::SleepWatch::prepareForSleep, this,
                [this](bool fallingAsleep) {
                    onSleep(fallingAsleep);
                    if (!fallingAsleep) {
                        computerWake_->resumed(services_.clock->now());
                    }
                });
    }
    // A new time zone shows on the face at once, and the alarm and the wake follow it.
    if (services_.zoneWatch) {
        connect(services_.zoneWatch.get(), &platform::ZoneWatch::zoneChanged, this, [this] {
            reportTickError(tryRefresh());
            qCDebug(lcAlarm, "new zone: the face shows %s", clockDigits.c_str());
        });
    }

    // Why a wake cannot be held is shown in the settings window, and told there in a box to the
    // user who has just ticked the choice; the missed-alarm notice stays.
    // A machine woken for the alarm is kept up until the alarm has rung.
    computerWake_ = std::make_unique<WakeKeeper>(
        services_.wake,
        [this](const QString& text) {
            if (windows_.settingsWindow) {
                windows_.settingsWindow->showWakeNotice(text);
            }
        },
        services_.sleepInhibitor);
    computerWake_->stateChanged = [this](platform::WakeResult state) {
        if (state != platform::WakeResult::Held) {
            qInfo("%s", qUtf8Printable(wakeFailureNotice(state)));
        }
        if (windows_.settingsWindow) {
            windows_.settingsWindow->showWakeState(state);
        }
    };

    tickTimer_ = new QTimer(this);
    tickTimer_->setTimerType(Qt::PreciseTimer);
    tickTimer_->setSingleShot(true);
    connect(tickTimer_, &QTimer::timeout, this, &MainWindow::onTick);
    aligningTimer_ = new QTimer(this);
    aligningTimer_->setTimerType(Qt::PreciseTimer);
    aligningTimer_->setSingleShot(true);
    connect(aligningTimer_, &QTimer::timeout, this, &MainWindow::onAligningTick);
    // The start-up version timers run their action once, on the first turn of the event loop.
    newVersionTimer_ = new QTimer(this);
    newVersionTimer_->setInterval(1);
    connect(newVersionTimer_, &QTimer::timeout, this,
            [this] { guarded([&] { showNewVersionOnce(); }); });
    updateCheckTimer_ = new QTimer(this);
    updateCheckTimer_->setInterval(1);
    connect(updateCheckTimer_, &QTimer::timeout, this,
            [this] { guarded([&] { checkForUpdateOnce(); }); });
    shownCheck_ = new QTimer(this);
    shownCheck_->setSingleShot(true);
    connect(shownCheck_, &QTimer::timeout, this,
            [this] { guarded([&] { checkWindowReachedScreen(); }); });

    connect(ui_->settingsAction, &QAction::triggered, this,
            [this] { guarded([&] { openSettings(); }); });
    connect(ui_->aboutAction, &QAction::triggered, this, [this] { guarded([&] { openAbout(); }); });

    guarded([this] { setUp(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTrayMenu() {
    trayMenu_ = new QMenu(this);
    addFiveMinutesAction_ = trayMenu_->addAction(QStringLiteral("Přidat 5 minut"));
    removeFiveMinutesAction_ = trayMenu_->addAction(QStringLiteral("Odebrat 5 minut"));
    trayMenu_->addSeparator();
    openAction_ = trayMenu_->addAction(QStringLiteral("Otevřít"));
    quitAction_ = trayMenu_->addAction(QStringLiteral("Ukončit"));
    connect(addFiveMinutesAction_, &QAction::triggered, this,
            [this] { guarded([&] { addFiveMinutes(); }); });
    connect(removeFiveMinutesAction_, &QAction::triggered, this,
            [this] { guarded([&] { removeFiveMinutes(); }); });
    connect(openAction_, &QAction::triggered, this, [this] { guarded([&] { openFromTray(); }); });
    connect(quitAction_, &QAction::triggered, this, [this] { guarded([&] { quitFromTray(); }); });
}

void MainWindow::setUp() {
    // 1. The window's icons.
    QIcon icons;
    addPictures(icons, QStringLiteral(":/icons/window_16"));
    addPictures(icons, QStringLiteral(":/icons/window_32"));
    setWindowIcon(icons);
    // 2. The first refresh. It skips the alarm test: no alert window exists yet.
    refresh();
    // 3. The second to wait past.
    startSecond = second;
    // 4. The separators, set once.
    ui_->separator1->setPixmap(facePictures_[10]);
    ui_->separator2->setPixmap(facePictures_[10]);
    // 5. The minimize command hides the window: see changeEvent.
    // The aligning timer waits for the first change of second.
    armForNextSecond(aligningTimer_);
    // 6. Where the settings live, and the start-time reads.
    windows_.stores.setPaths(services_.executablePath, services_.appDataFolder,
                             services_.userRegistryFile);
    windows_.stores.load(windows_.settingsState);
    // 7. The build version and the first-run test.
    loadVersion();
    const bool existed =
        windows_.settingsState.keyExisted || windows_.stores.iniFileExists(windows_.settingsState);
    switch (startAction(existed, windows_.version, windows_.settingsState.lastSavedVersion)) {
    case StartAction::NewVersionWindow:
        newVersionTimer_->start();
        break;
    case StartAction::UpdateCheck:
        updateCheckTimer_->start();
        break;
    case StartAction::Nothing:
        break;
    }
    // 8. The uninstall entry learns the version.
    writeVersionToUninstallEntry();
}

void MainWindow::loadVersion() {
    QFile f(QStringLiteral(":/VERZE"));
    if (!f.open(QIODevice::ReadOnly)) {
        throw TikosError("The build carries no version");
    }
    const QByteArray text = f.readAll();
    windows_.version = text.left(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'))
                           .trimmed()
                           .toStdString();
}

// Only into an entry that the installer made and that we may write; otherwise nothing.
void MainWindow::writeVersionToUninstallEntry() {
    platform::RegIniFile machine(services_.machineRegistryFile, "HKEY_LOCAL_MACHINE");
    const std::string key =
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{") +
        build::kUninstallId + "}_is1";
    if (machine.openKey(key, false)) {
        machine.writeStringValue("DisplayVersion", windows_.version);
        machine.closeKey();
    }
}

QString MainWindow::alarmTimeText() const {
    return QString::fromStdString(ringTime_.empty() ? hourText + ":" + minuteText : ringTime_);
}

QString MainWindow::datedVersion() const {
    return QString::fromStdString(versionWithDate(windows_.version));
}

void MainWindow::showNewVersionOnce() {
    newVersionTimer_->stop();
    windows_.newVersionWindow->present(datedVersion());
}

void MainWindow::checkForUpdateOnce() {
    updateCheckTimer_->stop();
    windows_.aboutWindow->checkForNewVersion();
}

void MainWindow::openSettings() {
    windows_.settingsWindow->present();
}

void MainWindow::openAbout() {
    windows_.aboutWindow->present();
}

// --- Time snapshot, clock face and countdown ---------------------------------------------------

void MainWindow::refresh() {
    clockDigits.clear();
    const LocalDateTime snapshot = services_.clock->now();
    hour = static_cast<std::uint16_t>(snapshot.hour);
    minute = static_cast<std::uint16_t>(snapshot.minute);
    second = static_cast<std::uint16_t>(snapshot.second);
    const ClockTexts texts = clockTexts(hour, minute, second);
    hourText = texts.hourText;
    minuteText = texts.minuteText;
    secondText = texts.secondText;
    clockDigits = texts.clockDigits;
    // The moments up to this one count as tested from here on, also when this refresh fails on a
    // field's text: an alarm time that becomes valid later does not ring for the moments it
    // missed.
    const std::optional<LocalDateTime> previous = std::exchange(lastSnapshot_, snapshot);

    QRegion changedRegion = refreshFace();

    secondsLeft = countdownSeconds(second);
    updateMinutesLeft();
    ui_->countdownLabel->setText(
        QString::fromUtf8(countdownLabelText({hoursLeft, minutesLeft, secondsLeft})));
    describeTime();
    changedRegion += ui_->countdownLabel->geometry();
    // The new time and countdown are on the screen before the refresh goes on: one synchronous
    // paint of what changed, which reaches the display server as one update. (Should the
    // countdown fail, the face is still painted by the pending update.)
    ui_->clientArea->repaint(changedRegion);

    // The alarm test covers every moment since the last test, so a late tick still rings; it
    // rings with the alarm's own time, which a late tick has passed.
    if (previous) {
        const int hours = fieldNumber(ui_->hourField);
        const int minutes = fieldNumber(ui_->minuteField);
        const ZoneRules& zone = services_.clock->zone();
        switch (alarmWatch_.refresh(zone, *previous, snapshot, hours, minutes)) {
        case AlarmFinding::Ring:
            ringTime_ = twoDigits(hours) + ":" + twoDigits(minutes);
            qCDebug(lcAlarm, "rings for %s at %s", ringTime_.c_str(), clockDigits.c_str());
            ringStep();
            break;
        case AlarmFinding::Missed:
            qCDebug(lcAlarm, "missed %d:%02d, found at %s", hours, minutes, clockDigits.c_str());
            onMissedAlarm(hours, minutes);
            break;
        case AlarmFinding::Nothing:
            break;
        }
        // Each refresh: a new alarm time, the roll-over after a ring and a new zone move the wake.
        computerWake_->refresh(windows_.settingsState.wakeComputer, zone, snapshot, hours, minutes);
    }
    // A sleep that missed nothing is forgotten once the program has ticked after the wake-up.
    if (wokenUp_ && !waitingForReason_) {
        sleepAnnounced_ = wokenUp_ = false;
    }

    trayIcon_->setHint(
        QString::fromUtf8(trayHintText(utf8(ui_->hourField->text()), utf8(ui_->minuteField->text()),
                                       {hoursLeft, minutesLeft, secondsLeft})));
}

// What assistive technology reads of the face and the alarm row. The texts go to the minute, so
// they change, and are told as changed, once a minute, not with every second on the screen. The
// row is told from the fields as they stand and the last snapshot, so a change of the fields
// (the remembered time put into them too) is told at once, not at the next refresh. A field
// that holds no number leaves the row as it was: the refresh reports that.
void MainWindow::describeTime() {
    if (!lastSnapshot_) {
        return;
    }
    const QString timeText = QString::fromStdString(hourText + ":" + minuteText);
    if (ui_->clockFace->accessibleName() != timeText) {
        ui_->clockFace->setAccessibleName(timeText);
    }
    const auto alarmHour = tryStrToInt(utf8(ui_->hourField->text()));
    const auto alarmMinute = tryStrToInt(utf8(ui_->minuteField->text()));
    if (!alarmHour || !alarmMinute) {
        return;
    }
    const QString rowText = QString::fromStdString(alarmRowDescription(
        *alarmHour, *alarmMinute, countdown(*alarmHour, *alarmMinute, hour, minute, second)));
    if (ui_->countdownLabel->accessibleName() != rowText) {
        // With a name of its own the countdown label no longer reports each new text.
        ui_->countdownLabel->setAccessibleName(rowText);
        ui_->hourField->setAccessibleDescription(QStringLiteral("Hodina buzení, 0 až 23. ") +
                                                 rowText);
        ui_->minuteField->setAccessibleDescription(QStringLiteral("Minuta buzení, 0 až 59. ") +
                                                   rowText);
    }
}

void MainWindow::updateMinutesLeft() {
    const int m = fieldNumber(ui_->minuteField);
    minutesLeft = countdownMinutes(m, minute, 0);
    updateHoursLeft();
    if (second != 0) {
        minutesLeft -= 1;
    }
}

void MainWindow::updateHoursLeft() {
    const int a = fieldNumber(ui_->hourField);
    const int m = fieldNumber(ui_->minuteField);
    hoursLeft = countdownHours(a, m, hour, minute);
}

// The face's pictures as drawn for the pixel ratio the window shows at (before it is first
// shown, its screen's); true when that ratio is not the one of the pictures held until now.
bool MainWindow::loadFacePictures() {
    const double ratio = pictureRatioFor(devicePixelRatioF());
    if (ratio == pictureRatio_) {
        return false;
    }
    pictureRatio_ = ratio;
    for (std::size_t i = 0; i < facePictures_.size(); ++i) {
        facePictures_.at(i) = pictureAtRatio(QStringLiteral(":/digits/%1").arg(i), ratio);
    }
    return true;
}

QRegion MainWindow::refreshFace() {
    const std::array<QLabel*, 6> boxes{ui_->h1, ui_->h2, ui_->m1, ui_->m2, ui_->s1, ui_->s2};
    QRegion changedRegion;
    // On a screen of another scale every box takes the pictures drawn for it, the separators too
    // once they are set.
    if (loadFacePictures()) {
        shownDigits_.fill(-1);
        for (QLabel* separator : {ui_->separator1, ui_->separator2}) {
            if (!separator->pixmap().isNull()) {
                separator->setPixmap(facePictures_[10]);
                changedRegion += separator->geometry();
            }
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const int digit = clockDigits.at(i) - '0';
        // Most seconds change one picture; the others are left alone and not painted again.
        if (shownDigits_.at(i) != digit) {
            boxes.at(i)->setPixmap(facePictures_.at(static_cast<std::size_t>(digit)));
            shownDigits_.at(i) = digit;
            changedRegion += boxes.at(i)->geometry();
        }
    }
    return changedRegion;
}

void MainWindow::ringStep() {
    ++alarmStepCount_;
    computerWake_->alarmRang();
    if (services_.sound) {
        services_.sound->play("Tikoš.wav");
    }
    // Normal, shown and on top, but the keyboard stays with the program the user types into: a
    // stray key must not change tomorrow's alarm. The task-bar entry asks for attention instead.
    showWithoutFocus(alarmShow(visibility()));
    if (services_.flashWindow) {
        services_.flashWindow(this);
    }
    if (windows_.settingsState.fullScreenAlert) {
        windows_.alarmAlertWindow->present();
    } else {
        trayIcon_->showBalloon(QStringLiteral("Tikoš"), alarmTimeText(), 1000);
    }
    // Enabling a timer that already runs changes nothing: a second step within the alert does
    // not lengthen it.
    if (!windows_.alarmAlertWindow->alertTimer()->isActive()) {
        windows_.alarmAlertWindow->alertTimer()->start();
    }
}

void MainWindow::onSleep(bool fallingAsleep) {
    if (fallingAsleep) {
        sleepAnnounced_ = true;
    } else if (sleepAnnounced_) {
        wokenUp_ = true;
    }
}

void MainWindow::onMissedAlarm(int hours, int minutes) {
    if (sleepAnnounced_) {
        announceMissedAlarm(hours, minutes, MissReason::Sleep);
        return;
    }
    waitingForReason_ = true;
    QTimer::singleShot(kSleepWordWaitMs, this, [this, hours, minutes] {
        waitingForReason_ = false;
        guarded([&] {
            announceMissedAlarm(hours, minutes,
                                sleepAnnounced_ ? MissReason::Sleep : MissReason::ClockJump);
        });
    });
}

// The main window comes back as at an alarm, in front, and the notice goes where the alarm's
// balloon goes.
void MainWindow::announceMissedAlarm(int hours, int minutes, MissReason reason) {
    sleepAnnounced_ = wokenUp_ = false;
    showWithoutFocus(alarmShow(visibility()));
    trayIcon_->showBalloon(QStringLiteral("Tikoš"),
                           QString::fromStdString(missedAlarmNotice(hours, minutes, reason)),
                           kMissedBalloonMs);
}

// --- Ticking -----------------------------------------------------------------------------------

void MainWindow::armForNextSecond(QTimer* timer) const {
    timer->start(msUntilNextSecond(services_.clock->now()) + kTickSlackMs);
}

std::optional<std::string> MainWindow::tryRefresh() {
    try {
        refresh();
        lastTickError_.reset();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// A field that does not convert fails every tick the same way: say so once, not every second.
void MainWindow::reportTickError(const std::optional<std::string>& error) {
    if (!error || error == lastTickError_) {
        return;
    }
    lastTickError_ = error;
    reportError(TikosError(*error));
}

void MainWindow::onAligningTick() {
    const LocalDateTime t = services_.clock->now();
    hour = static_cast<std::uint16_t>(t.hour);
    minute = static_cast<std::uint16_t>(t.minute);
    second = static_cast<std::uint16_t>(t.second);
    if (second == startSecond) {
        armForNextSecond(aligningTimer_);
        return;
    }
    const auto error = tryRefresh();
    if (error) {
        armForNextSecond(aligningTimer_);
    } else {
        // From now on the one-second tick; the aligning timer goes once its handler returns.
        aligningTimer_->stop();
        aligningTimer_->deleteLater();
        armForNextSecond(tickTimer_);
    }
    reportTickError(error);
}

void MainWindow::onTick() {
    const LocalDateTime t = services_.clock->now();
    if (lastSnapshot_ && instantOf(t) == instantOf(*lastSnapshot_)) {
        // Woken before the change of second: wait for it.
        armForNextSecond(tickTimer_);
        return;
    }
    const auto error = tryRefresh();
    armForNextSecond(tickTimer_);
    reportTickError(error);
}

// --- Alarm fields ------------------------------------------------------------------------------

int MainWindow::fieldNumber(const QLineEdit* field) const {
    return strToInt(utf8(field->text()));
}

void MainWindow::writeNumber(QLineEdit* field, int value) {
    field->setText(QString::fromStdString(intToStr(value)));
}

void MainWindow::clampField(QLineEdit* field, int maximum) {
    if (auto replacement = alarmFieldClamp(utf8(field->text()), maximum)) {
        field->setText(QString::fromStdString(*replacement));
    }
}

void MainWindow::onHourEdited() {
    clampField(ui_->hourField, kMaxHour);
    describeTime();
}
void MainWindow::onMinuteEdited() {
    clampField(ui_->minuteField, kMaxMinute);
    describeTime();
}

void MainWindow::spin(QLineEdit* field, int delta) {
    const int maximum = field == ui_->hourField ? kMaxHour : kMaxMinute;
    writeNumber(field, spinStep(fieldNumber(field), delta, maximum));
}

void MainWindow::addFiveMinutes() {
    const MinuteShift shift = tikos::addFiveMinutes(fieldNumber(ui_->minuteField));
    writeNumber(ui_->minuteField, shift.minute);
    if (shift.hourCarry != 0) {
        writeNumber(ui_->hourField, carryHour(fieldNumber(ui_->hourField), shift.hourCarry));
    }
}

void MainWindow::removeFiveMinutes() {
    const MinuteShift shift = tikos::removeFiveMinutes(fieldNumber(ui_->minuteField));
    writeNumber(ui_->minuteField, shift.minute);
    if (shift.hourCarry != 0) {
        writeNumber(ui_->hourField, carryHour(fieldNumber(ui_->hourField), shift.hourCarry));
    }
}

// A character typed into an alarm field: the window sees it first, then the field's rule decides;
// a move of the focus is made here.
KeyAction MainWindow::alarmFieldCharacter(QLineEdit* field, char32_t& ch) {
    onKeyPress(ch);
    const KeyAction action = alarmFieldKeyAction(ch);
    if (action == KeyAction::MoveFocus) {
        (field == ui_->hourField ? ui_->minuteField : ui_->hourField)->setFocus(Qt::TabFocusReason);
    }
    return action;
}

bool MainWindow::alarmFieldKey(QLineEdit* field, QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        guarded([&] { spin(field, event->key() == Qt::Key_Up ? +1 : -1); });
        return true;
    }
    char32_t ch = typedCharacter(event);
    if (ch == 0) {
        return false;
    }
    return alarmFieldCharacter(field, ch) != KeyAction::Pass;
}

// Text that an input method or a dead key composes arrives as one committed string, not as key
// presses: each of its characters meets the same filter as a typed one.
bool MainWindow::alarmFieldInput(QLineEdit* field, QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        return false;
    }
    QString passed;
    bool dropped = false;
    for (const char32_t c : event->commitString().toUcs4()) {
        char32_t ch = c;
        // What passes is text, but never a deletion.
        if (alarmFieldCharacter(field, ch) == KeyAction::Pass && ch != kCharBackspace) {
            passed += QString::fromUcs4(&ch, 1);
        } else {
            dropped = true;
        }
    }
    if (!dropped) {
        return false;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(passed, event->replacementStart(), event->replacementLength());
    QCoreApplication::sendEvent(field, &filtered);
    return true;
}

// A field entered other than by a click has its text selected: by Tab or Enter, by the window's
// activation (its first showing too) or on the way back from the menu bar. The first digit typed
// then replaces the alarm's number instead of being added to it. A click puts the cursor where
// it falls; the end of a context menu leaves the field as it was.
// The activation that a window manager gives the window raised by an alarm while it says it
// takes no focus (see showWithoutFocus) selects nothing: a digit meant for another program
// would replace the alarm's hour. The user's own activation after that selects as ever.
void MainWindow::selectOnEntry(QLineEdit* field, Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason && raisedByAlarm_) {
        raisedByAlarm_ = false;
        return;
    }
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) {
        field->selectAll();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress &&
        windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        acceptFocus();
        activateWindow();
    }
    if (watched == ui_->hourField || watched == ui_->minuteField) {
        auto* field = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            selectOnEntry(field, static_cast<QFocusEvent*>(event)->reason());
        }
        if (event->type() == QEvent::KeyPress) {
            return alarmFieldKey(field, static_cast<QKeyEvent*>(event));
        }
        // Without a tray the context-menu key opens the tray's menu, also in a field; a right
        // click on a field keeps the field's own menu.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
            !trayIcon_->isAvailable()) {
            trayMenu_->popup(field->mapToGlobal(QPoint(0, field->height())));
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            return alarmFieldInput(field, static_cast<QInputMethodEvent*>(event));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The context-menu key and Shift+F10 ask the widget with the focus for its context menu.
bool MainWindow::contextMenuKey(QKeyEvent* event) {
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (event->key() != Qt::Key_Menu && !shiftF10) {
        return false;
    }
    QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QCoreApplication::sendEvent(focus, &request);
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (contextMenuKey(event)) {
        return;
    }
    char32_t ch = typedCharacter(event);
    if (ch != 0) {
        onKeyPress(ch);
    }
    QMainWindow::keyPressEvent(event);
}

// Esc closes the main window, exactly as its close button does.
void MainWindow::onKeyPress(char32_t& key) {
    if (key == kCharEsc) {
        close();
    }
}

// --- Tray icon and visibility ------------------------------------------------------------------

// The window state is the one the program keeps: some window managers (xfwm4, marco) stop
// reporting a window minimized once it is hidden.
Visibility MainWindow::visibility() const {
    return {isVisible(), keptMinimized_, applicationMinimized_};
}

void MainWindow::applyVisibility(Visibility v) {
    v = keepReachable(v, trayIcon_->isAvailable());
    qCDebug(lcWindow) << "visible" << v.visible << "minimized" << v.minimized << "marked"
                      << v.appMarkedMinimized << "from state" << windowState();
    settingState_ = true;
    applicationMinimized_ = v.appMarkedMinimized;
    keptMinimized_ = v.minimized;
    const Qt::WindowStates state = v.minimized ? (windowState() | Qt::WindowMinimized)
                                               : (windowState() & ~Qt::WindowMinimized);
    if (v.visible) {
        // Some window managers (marco) place a window shown again elsewhere, a little further
        // each time, unless its place is set again: it comes back where it was hidden.
        if (!isVisible() && placeBeforeHiding_) {
            move(*placeBeforeHiding_);
        }
        setWindowState(state);
        show();
    } else {
        if (isVisible()) {
            placeBeforeHiding_ = pos();
        }
        // A hidden window keeps its state in the program's mark only: given to the withdrawn
        // window, a minimized state goes to the window manager as a request to iconify it, and
        // openbox then leaves the window unmapped when it is shown again.
        hide();
    }
    settingState_ = false;
}

void MainWindow::applicationRestore() {
    const Visibility before = visibility();
    const Visibility after = tikos::applicationRestore(before);
    if (after != before) {
        applyVisibility(after);
        activateWindow();
    }
}

void MainWindow::showWithoutFocus(Visibility v) {
    raisedByAlarm_ = raisedByAlarm_ || !isActiveWindow();
    // Some window managers (xfwm4) focus any window that is raised or mapped, whatever its user
    // time: for a moment the window says it takes no focus, long enough for the window manager
    // to have acted on it. Said before the show (a minimized window is mapped at once) and again
    // after it (a show may give the window its widget's flags).
    const auto refuseFocus = [this] {
        if (QWindow* window = windowHandle()) {
            window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        }
    };
    refuseFocus();
    if (windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this); // a click in it gives the focus back at once
    }
    // Told to the window manager with the map (on X11 a user time of 0): do not focus it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    applyVisibility(v);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    refuseFocus();
    const int raiseRound = ++noFocusRound_;
    QTimer::singleShot(kNoFocusMs, this, [this, raiseRound] {
        if (raiseRound == noFocusRound_) {
            acceptFocus();
        }
    });
    raise(); // on top, also when it was visible under other windows
}

void MainWindow::acceptFocus() {
    ++noFocusRound_;
    raisedByAlarm_ = false;
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
}

void MainWindow::applicationBringToFront() {
    acceptFocus(); // the user's own command: the window is to take the keyboard
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void MainWindow::minimizeToTray() {
    applyVisibility(hideToTray(visibility()));
}

void MainWindow::onTrayClick() {
    qCDebug(lcWindow) << "tray click; shown" << isVisible() << "kept minimized" << keptMinimized_;
    if (!visibility().minimized) {
        minimizeToTray();
        return;
    }
    applyVisibility(showFromTray(visibility()));
    applicationBringToFront();
}

void MainWindow::openFromTray() {
    const Visibility v = visibility();
    applyVisibility(openCommand(v));
    if (!v.visible || v.minimized) {
        applicationBringToFront();
    }
}

void MainWindow::quitFromTray() {
    close();
}

// A tray that goes away must not take a hidden window with it: the window comes back minimized.
void MainWindow::trayAvailabilityChanged() {
    if (!trayIcon_->isAvailable()) {
        applyVisibility(visibility());
        // A tray often ends together with its window manager (a restart of either, the end of a
        // session), and the request that shows the window may have gone to a window manager that
        // never answered it: look again a little later, and then less and less often.
        shownCheck_->start(1000);
    }
}

void MainWindow::checkWindowReachedScreen() {
    constexpr int kLastWait = 32000;
    if (!isVisible() || platform::windowReachedScreen(windowHandle())) {
        return;
    }
    if (shownCheck_->interval() < kLastWait) {
        shownCheck_->start(shownCheck_->interval() * 2);
    }
}

// Another start of the program asks for the window: shown, normal and in front.
void MainWindow::bringForward() {
    applyVisibility(showFromTray(visibility()));
    applicationBringToFront();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // While the window is shown, the window manager's minimize and restore are the user's; what
    // it reports of a hidden window is not.
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    qCDebug(lcWindow) << "state" << windowState() << "shown" << isVisible() << "ours"
                      << settingState_;
    if (settingState_ || !isVisible()) {
        return;
    }
    keptMinimized_ = (windowState() & Qt::WindowMinimized) != 0;
    // The minimize button marks the application minimized and hides the window to the tray.
    if (keptMinimized_) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && (windowState() & Qt::WindowMinimized)) {
                applyVisibility(minimizeCommand(visibility()));
            }
        });
    }
}

// --- Show and close ----------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Moved to a screen of another scale, the face is drawn again at once rather than at the
    // next tick.
    if (QWindow* window = windowHandle(); window != nullptr && !watchesScreen_) {
        watchesScreen_ = true;
        connect(
            window, &QWindow::screenChanged, this,
            [this] {
                if (!clockDigits.empty()) {
                    ui_->clientArea->repaint(refreshFace());
                }
            },
            Qt::QueuedConnection);
    }
    if (!event->spontaneous()) {
        guarded([this] { onShow(); });
    }
}

// The remembered alarm time and the stored colour come back at the first show only: a later show
// (from the tray, at the end of an alert) keeps what the user has chosen since.
void MainWindow::onShow() {
    if (!firstShow_) {
        return;
    }
    firstShow_ = false;
    // Each value reaches its field as soon as it is read: a value that cannot be read leaves
    // those before it in place.
    windows_.stores.restore(windows_.settingsState, [this](const settings::RestoredValue& v) {
        switch (v.what) {
        case settings::RestoredValue::Hour:
            writeNumber(ui_->hourField, v.value);
            break;
        case settings::RestoredValue::Minute:
            writeNumber(ui_->minuteField, v.value);
            break;
        case settings::RestoredValue::Colour:
            windows_.settingsWindow->colourButton()->setSymbolColor(v.value);
            break;
        }
    });
}

// The exit rule of the update (Updater::queryClose); a close it refuses only hides the
// window.
void MainWindow::queryClose(bool& canClose) {
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    canClose = true;
    AboutWindow* about = windows_.aboutWindow.get();
    if (about != nullptr && !about->updater().queryClose()) {
        canClose = false;
        applyVisibility(closeRefused(visibility()));
    }
}

settings::CurrentValues MainWindow::currentSettingsValues() const {
    settings::CurrentValues v;
    v.fullScreenAlert = windows_.settingsState.fullScreenAlert;
    v.textColour = windows_.settingsWindow->colourButton()->SymbolColor();
    v.rememberAlarmTime = windows_.settingsState.rememberAlarmTime;
    v.wakeComputer = windows_.settingsState.wakeComputer;
    v.alarmHourText = utf8(ui_->hourField->text());
    v.alarmMinuteText = utf8(ui_->minuteField->text());
    v.version = windows_.version;
    v.lastSavedVersion = windows_.settingsState.lastSavedVersion;
    return v;
}

void MainWindow::onClose() {
    windows_.stores.save(windows_.settingsState, currentSettingsValues());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    try {
        queryClose(canClose);
        if (canClose) {
            onClose();
        }
    } catch (const std::exception& e) {
        if (!sessionEnding_) {
            event->ignore();
            reportError(e);
            return;
        }
        std::fprintf(stderr, "Tikoš: the session ends; not saved: %s\n", e.what());
    }
    if (!canClose && !sessionEnding_) {
        event->ignore();
        return;
    }
    event->accept();
    computerWake_->quit();
    trayIcon_->withdrawBalloon();
    emit closed();
}

void MainWindow::endSession() {
    sessionEnding_ = true;
    close();
}

QLineEdit* MainWindow::hourField() const {
    return ui_->hourField;
}
QLineEdit* MainWindow::minuteField() const {
    return ui_->minuteField;
}
UpDown* MainWindow::hourSpin() const {
    return ui_->hourSpin;
}
UpDown* MainWindow::minuteSpin() const {
    return ui_->minuteSpin;
}
QLabel* MainWindow::countdownLabel() const {
    return ui_->countdownLabel;
}
QAction* MainWindow::settingsAction() const {
    return ui_->settingsAction;
}
QAction* MainWindow::aboutAction() const {
    return ui_->aboutAction;
}
std::array<QLabel*, 8> MainWindow::faceBoxes() const {
    return {ui_->h1, ui_->h2, ui_->separator1, ui_->m1, ui_->m2, ui_->separator2, ui_->s1, ui_->s2};
}

} // namespace tikos
