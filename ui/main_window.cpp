#include "ui/main_window.h"

#include "core/accessibility.h"
#include "core/conversions.h"
#include "core/countdown.h"
#include "core/errors.h"
#include "platform/sleep_watch.h"
#include "platform/sound.h"
#include "platform/zone_watch.h"
#include "ui/accessibility.h"
#include "ui/alarm_time_fields.h"
#include "ui/clock_face.h"
#include "ui/countdown_label.h"
#include "ui/dialogs.h"
#include "ui/message_boxes.h"
#include "ui/pictures.h"
#include "ui/program_state.h"
#include "ui/tray_controller.h"
#include "ui/updown.h"
#include "ui/wake_keeper.h"
#include "ui/window_presence.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLoggingCategory>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace tikos {
namespace {

// The alarm's findings and the zone's changes, with the face's digits at each:
// QT_LOGGING_RULES="tikos.alarm.debug=true".
Q_LOGGING_CATEGORY(lcAlarm, "tikos.alarm", QtWarningMsg)

const QColor kFontColour(52, 72, 161);

// The notice of a missed alarm is a sentence to read, not a glance at a time.
constexpr int kMissedNoticeMs = 15000;

} // namespace

MainWindow::MainWindow(Services services, ProgramState& state, WakeKeeper& wake, ProgramEnd& end)
    : services_(std::move(services)), state_(state), wake_(wake), end_(end),
      ui_(std::make_unique<Ui::MainWindow>()), schedule_(*services_.clock, *this) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAccessibleName(QStringLiteral("Tikoš"));

    // White window, blue text, the small sans-serif face; the alarm row in bold.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, kFontColour);
    pal.setColor(QPalette::Text, kFontColour);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11, false));
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->alarmLabel, ui_->hoursLabel,
                                                    ui_->minutesLabel, ui_->countdownLabel}) {
        l->setFont(pixelFont(QStringLiteral("Arial"), 13, true));
    }
    // The countdown grows to the right as far as the window lets it, one line high. It gets that
    // room once, so that a new text each second is only painted, never measured and laid out.
    // Fixed, its new text asks no layout of its parent either.
    ui_->countdownLabel->setFixedSize(ui_->clientArea->maximumWidth() - ui_->countdownLabel->x(),
                                      ui_->countdownLabel->fontMetrics().height());
    for (QLineEdit* e : {ui_->hourField, ui_->minuteField}) {
        e->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13, true));
        e->setTextMargins(0, 0, 0, 0);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    fields_ =
        new AlarmTimeFields(ui_->hourField, ui_->hourSpin, ui_->minuteField, ui_->minuteSpin, this);
    connect(fields_, &AlarmTimeFields::escapePressed, this, &QWidget::close);
    // A change of the fields (the remembered time put into them at the first show too) is told
    // to assistive technology at once, not at the next tick, which a screen reader may not wait
    // for.
    for (QLineEdit* e : {ui_->hourField, ui_->minuteField}) {
        connect(e, &QLineEdit::textChanged, this, &MainWindow::describeEditedAlarm);
    }
    // The context-menu key in a field, where there is no tray: see eventFilter.
    for (QLineEdit* e : {ui_->hourField, ui_->minuteField}) {
        e->installEventFilter(this);
    }

    tray_ = std::make_unique<TrayController>(services_.makeTray(), this);
    presence_ = std::make_unique<WindowPresence>(this, [this] { return tray_->isAvailable(); });
    connect(presence_.get(), &WindowPresence::raisedByAlarm, fields_,
            &AlarmTimeFields::setRaisedByAlarm);
    connectTray();
    // On a desktop without a tray the tray's menu is the window's own context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!tray_->isAvailable()) {
            tray_->popUpMenu(mapToGlobal(pos));
        }
    });
    if (services_.sleepWatch) {
        connect(services_.sleepWatch.get(), &platform::SleepWatch::prepareForSleep, this,
                [this](bool fallingAsleep) {
                    schedule_.sleepAnnounced(fallingAsleep);
                    if (!fallingAsleep) {
                        wake_.resumed(services_.clock->now());
                    }
                });
    }
    // A new time zone shows on the face at once, and the alarm and the wake follow it.
    if (services_.zoneWatch) {
        connect(services_.zoneWatch.get(), &platform::ZoneWatch::zoneChanged, this, [this] {
            refreshNow();
            qCDebug(lcAlarm, "new zone: the face shows %s", schedule_.time().clockDigits.c_str());
        });
    }

    tickTimer_ = new QTimer(this);
    tickTimer_->setTimerType(Qt::PreciseTimer);
    tickTimer_->setSingleShot(true);
    connect(tickTimer_, &QTimer::timeout, this, &MainWindow::onTick);

    connect(ui_->settingsAction, &QAction::triggered, this, &MainWindow::settingsRequested);
    connect(ui_->aboutAction, &QAction::triggered, this, &MainWindow::aboutRequested);

    guarded([this] { setUp(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::connectTray() {
    const auto forward = [this](void (TrayController::*signal)(), auto action) {
        connect(tray_.get(), signal, this, [this, action] { guarded([&] { action(this); }); });
    };
    forward(&TrayController::addFiveMinutesChosen,
            [](MainWindow* w) { w->fields_->addFiveMinutes(); });
    forward(&TrayController::removeFiveMinutesChosen,
            [](MainWindow* w) { w->fields_->removeFiveMinutes(); });
    forward(&TrayController::openChosen, [](MainWindow* w) { w->presence_->openCommand(); });
    forward(&TrayController::quitChosen, [](MainWindow* w) { w->close(); });
    forward(&TrayController::clicked, [](MainWindow* w) { w->presence_->trayClicked(); });
    forward(&TrayController::availableChanged,
            [](MainWindow* w) { w->presence_->trayAvailabilityChanged(); });
    // A click on the alarm's notice brings the window forward.
    forward(&TrayController::noticeClicked, [](MainWindow* w) { w->presence_->bringForward(); });
}

void MainWindow::setUp() {
    // The window's own icons are on its platform window before it is made: made without them,
    // it would first be given the application's icon at all its sizes, only to have it replaced.
    setAttribute(Qt::WA_NativeWindow);
    setWindowIcon(iconOfFiles(picturesAtEveryRatio(QStringLiteral(":/icons/window_16")) +
                              picturesAtEveryRatio(QStringLiteral(":/icons/window_32"))));
    // The first refresh finds no alarm: there is no moment before it. The ticks then wait for
    // the first change of second. The minimize command hides the window: see WindowPresence.
    schedule_.start();
    tickTimer_->start(schedule_.msToNextTick());
}

QString MainWindow::alarmTimeText() const {
    return QString::fromStdString(schedule_.ringTime());
}

// --- Ticking and what a refresh shows ----------------------------------------------------------

[[gnu::hot]] void MainWindow::onTick() {
    const std::optional<std::string> error = schedule_.tick();
    tickTimer_->start(schedule_.msToNextTick());
    reportTickError(error);
}

void MainWindow::refreshNow() {
    reportTickError(schedule_.refreshNow());
}

[[gnu::hot]] void MainWindow::reportTickError(const std::optional<std::string>& error) {
    if (error) {
        reportError(TikosError(*error));
    }
}

// While the window is hidden (in the tray) a refresh changes nothing in it: showLastRefresh brings
// it up to date when it shows again.
[[gnu::hot]] void MainWindow::showTime(const ClockTexts& time) {
    if (!isVisible()) {
        stale_ = true;
        changed_ = QRegion();
        return;
    }
    changed_ = ui_->clockFace->showTime(time.clockDigits).translated(ui_->clockFace->pos());
}

[[gnu::hot]] AlarmTime MainWindow::alarmTime() const {
    return fields_->time();
}

[[gnu::hot]] void MainWindow::showCountdown(const Countdown& left) {
    countdown_ = left;
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    changed_ += showCountdownText(left);
    describeFace();
    describeAlarmRow(fields_->time(), left);
    // The new time and countdown are on the screen before the refresh goes on: one synchronous
    // paint of what changed, which reaches the display server as one update. (Should the
    // countdown fail, the face is still painted by the pending update.)
    ui_->clientArea->repaint(changed_);
}

// The countdown's new text; the area to paint, in the client area's coordinates: where the
// glyphs changed, not the label's width up to the window's edge (which QLabel::setText would ask
// to paint).
[[gnu::hot]] QRegion MainWindow::showCountdownText(const Countdown& left) {
    CountdownLabel* label = ui_->countdownLabel;
    return {label->showText(QString::fromUtf8(countdownLabelText(left))).translated(label->pos())};
}

// The window shows again after refreshes it did not show: the face, the countdown and what
// assistive technology reads are brought up to the last refresh before the first paint.
void MainWindow::showLastRefresh() {
    if (!stale_) {
        return;
    }
    stale_ = false;
    const ClockTexts& time = schedule_.time();
    if (time.clockDigits.empty()) {
        return;
    }
    ui_->clientArea->update(
        ui_->clockFace->showTime(time.clockDigits).translated(ui_->clockFace->pos()) +
        showCountdownText(countdown_));
    describeFace();
    if (const std::optional<AlarmTime> alarm = fields_->timeIfNumbers()) {
        describeAlarmRow(*alarm, countdown_);
    }
}

// What assistive technology reads of the face and the alarm row. The texts go to the minute, so
// they change, and are told as changed, once a minute, not with every second on the screen; they
// are built only when what they say has changed.
[[gnu::hot]] void MainWindow::describeFace() {
    const std::optional<LocalDateTime>& last = schedule_.lastRefresh();
    if (!last || last->hour * 60 + last->minute == describedFaceMinute_) {
        return;
    }
    describedFaceMinute_ = last->hour * 60 + last->minute;
    const ClockTexts& time = schedule_.time();
    ui_->clockFace->describe(QString::fromStdString(time.hourText + ":" + time.minuteText));
}

// The alarm row from the fields as they stand and the last refresh's time. A field that holds no
// number leaves the row as it was: the next refresh reports that.
void MainWindow::describeEditedAlarm() {
    const auto& last = schedule_.lastRefresh();
    const std::optional<AlarmTime> alarm = fields_->timeIfNumbers();
    if (!last || !alarm) {
        return;
    }
    describeFace();
    describeAlarmRow(*alarm,
                     countdown(alarm->hour, alarm->minute, last->hour, last->minute, last->second));
}

// The row's text goes to the minute: the seconds left, always under a minute, do not change it.
[[gnu::hot]] void MainWindow::describeAlarmRow(const AlarmTime& alarm, const Countdown& left) {
    const RowInputs inputs{alarm.hour, alarm.minute, left.hoursLeft, left.minutesLeft};
    if (describedRow_ == inputs) {
        return;
    }
    describedRow_ = inputs;
    const QString row = QString::fromStdString(alarmRowDescription(alarm.hour, alarm.minute, left));
    if (ui_->countdownLabel->accessibleName() != row) {
        // With a name of its own the countdown label no longer reports each new text.
        ui_->countdownLabel->setAccessibleName(row);
        ui_->hourField->setAccessibleDescription(QStringLiteral("Hodina buzení, 0 až 23. ") + row);
        ui_->minuteField->setAccessibleDescription(QStringLiteral("Minuta buzení, 0 až 59. ") +
                                                   row);
    }
}

void MainWindow::ring() {
    wake_.alarmRang();
    if (services_.sound) {
        services_.sound->play("Tikoš.wav");
    }
    // Normal, shown and on top, but the keyboard stays with the program the user types into: a
    // stray key must not change tomorrow's alarm. The task-bar entry asks for attention instead.
    presence_->showWithoutFocus(alarmShow(presence_->visibility()));
    if (services_.flashWindow) {
        services_.flashWindow(this);
    }
    if (!state_.settings().fullScreenAlert) {
        tray_->showNotice(alarmTimeText(), 1000);
    }
    emit alarmRang();
}

// The main window comes back as at an alarm, in front, and the notice goes where the alarm's
// balloon goes.
void MainWindow::tellMissed(const AlarmTime& alarm, MissReason reason) {
    presence_->showWithoutFocus(alarmShow(presence_->visibility()));
    tray_->showNotice(QString::fromStdString(missedAlarmNotice(alarm.hour, alarm.minute, reason)),
                      kMissedNoticeMs);
}

void MainWindow::waitForSleepWord(int ms, const AlarmTime& alarm) {
    QTimer::singleShot(ms, this,
                       [this, alarm] { guarded([&] { schedule_.sleepWordWaitOver(alarm); }); });
}

// A new alarm time, the roll-over after a ring and a new zone move the wake.
[[gnu::hot]] void MainWindow::refreshWake(const ZoneRules& zone, const LocalDateTime& now,
                                          const AlarmTime& alarm) {
    wake_.refresh(state_.settings().wakeComputer, zone, now, alarm.hour, alarm.minute);
}

[[gnu::hot]] void MainWindow::refreshed(const Countdown& left) {
    tray_->showHint(fields_->hourText(), fields_->minuteText(), left);
}

void MainWindow::trace(const std::string& line) {
    qCDebug(lcAlarm, "%s", line.c_str());
}

// --- Keys ----------------------------------------------------------------------------------------

[[gnu::hot]] bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Without a tray the context-menu key opens the tray's menu, also in a field; a right click
    // on a field keeps the field's own menu.
    if ((watched == ui_->hourField || watched == ui_->minuteField) &&
        event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
        !tray_->isAvailable()) {
        auto* field = static_cast<QLineEdit*>(watched);
        tray_->popUpMenu(field->mapToGlobal(QPoint(0, field->height())));
        return true;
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

// Esc closes the main window, exactly as its close button does.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (contextMenuKey(event)) {
        return;
    }
    if (typedCharacter(event) == kCharEsc) {
        close();
    }
    QMainWindow::keyPressEvent(event);
}

// --- Show and close ----------------------------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    showLastRefresh();
    // Moved to a screen of another scale, the face is drawn again at once rather than at the
    // next tick.
    if (QWindow* window = windowHandle(); window != nullptr && !watchesScreen_) {
        watchesScreen_ = true;
        connect(
            window, &QWindow::screenChanged, this,
            [this] {
                ui_->clientArea->repaint(
                    ui_->clockFace->redraw().translated(ui_->clockFace->pos()));
            },
            Qt::QueuedConnection);
    }
    // The remembered alarm time and the stored colour come back at the first show only: a later
    // show (from the tray, at the end of an alert) keeps what the user has chosen since.
    if (!event->spontaneous() && firstShow_) {
        firstShow_ = false;
        emit firstShown();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    bool canClose = true;
    try {
        // The exit rule of the update; a close it refuses only hides the window.
        if (!end_.mayEnd()) {
            canClose = false;
            presence_->applyVisibility(closeRefused(presence_->visibility()));
        }
        if (canClose) {
            end_.save();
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
    wake_.quit();
    tray_->withdrawNotice();
    emit closed();
}

void MainWindow::bringForward() {
    presence_->bringForward();
}

void MainWindow::showAfterAlert() {
    presence_->showWithoutFocus(alertEndShow(presence_->visibility()));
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
ClockFace* MainWindow::clockFace() const {
    return ui_->clockFace;
}
QMenu* MainWindow::trayMenu() const {
    return tray_->menu();
}
QAction* MainWindow::settingsAction() const {
    return ui_->settingsAction;
}
QAction* MainWindow::aboutAction() const {
    return ui_->aboutAction;
}

} // namespace tikos
