#include "ui/alarm_alert_window.h"

#include "core/alert_layout.h"
#include "platform/memory.h"
#include "ui/accessibility.h"
#include "ui/message_boxes.h"
#include "ui_alarm_alert_window.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace tikos {

namespace {

constexpr int kAlertMs = 5000;

// The letters are 231 pixels high without the internal leading: that is the em size, which is
// what a pixel size gives.
QFont alertFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(231);
    f.setBold(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

} // namespace

QRect monitorOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->geometry() : QRect();
}

AlarmAlertWindow::AlarmAlertWindow(Services services, const AlertSource& source)
    : services_(std::move(services)), source_(source),
      ui_(std::make_unique<Ui::AlarmAlertWindow>()) {
    screenArea_ = [this] { return monitorOf(this); };
    ui_->setupUi(this);
    // It takes no key (and never the focus): what the user types into another program at the
    // alarm stays there.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A notification to assistive technology, read as one by its name, which carries the alarm
    // time: a screen reader announces it as it shows, though it never takes the focus (see
    // ui/accessibility.h).
    setAccessibleRole(this, QAccessible::Notification, true);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    for (QLabel* l : {ui_->titleLabel, ui_->timeLabel}) {
        l->setFont(alertFont());
        l->setAutoFillBackground(false); // the window's white shows through
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(lp);
    }

    alertTimer_ = new QTimer(this);
    alertTimer_->setTimerType(Qt::PreciseTimer);
    alertTimer_->setInterval(kAlertMs);
    alertTimer_->setSingleShot(true);
    connect(alertTimer_, &QTimer::timeout, this, [this] { guarded([&] { endAlert(); }); });
}

AlarmAlertWindow::~AlarmAlertWindow() = default;

// Under a window manager a plain show is kept inside the work area; the full-screen state covers
// the task bar too. A window manager makes a window full screen on the monitor it stands on, so
// a hidden window is first put there.
void AlarmAlertWindow::present() {
    const bool fresh = !isVisible();
    if (fresh) {
        setGeometry(screenArea_());
    }
    showFullScreen();
    raise();
    if (fresh) {
        announceAlert(this);
    }
}

void AlarmAlertWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        guarded([this] { onShow(); });
    }
}

// Runs before the toolkit reports the window shown: the name a screen reader announces then is
// already this alarm's.
void AlarmAlertWindow::onShow() {
    ui_->timeLabel->setText(source_.alarmTimeText());
    setAccessibleName(QStringLiteral("Buzení ") + ui_->timeLabel->text());

    // The colour is read now, so a colour chosen since the last alert applies.
    const QColor textColour = source_.alertColour();
    for (QLabel* l : {ui_->titleLabel, ui_->timeLabel}) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, textColour);
        l->setPalette(lp);
    }

    // The lines are laid out for the monitor the window covers, by its own size.
    const QRect monitor = screenArea_();
    // Shown full screen the window already takes the monitor's size, and a resize would drop that
    // state; any other show gets the size here.
    if (!(windowState() & Qt::WindowFullScreen)) {
        resize(monitor.width(), monitor.height());
    }
    const AlertLayout layout = alertLayout(monitor.height());
    ui_->titleLabel->setGeometry(0, layout.label1Top, monitor.width(), kAlertLineHeight);
    ui_->timeLabel->setGeometry(0, layout.label2Top, monitor.width(), kAlertLineHeight);
    update();
}

void AlarmAlertWindow::alarmRang(bool fullScreen) {
    if (fullScreen) {
        present();
    }
    if (!alertTimer_->isActive()) {
        alertTimer_->start();
    }
}

void AlarmAlertWindow::endAlert() {
    hide();
    // The window's picture kept for its next paint is as large as the monitor: shrunk to nothing
    // now, it is made anew at the window's size when the next alert paints. Its native window
    // stays: destroyed here and made anew at the next alarm, the alert on another monitor lost
    // its window under the window manager's hands.
    if (QBackingStore* store = backingStore()) {
        store->resize(QSize(1, 1));
    }
    // What the alert's pictures took from the heap goes back to the system.
    platform::returnFreedMemory();
    // The main window comes back in whatever window state it has.
    emit ended();
    alertTimer_->stop();
}

QLabel* AlarmAlertWindow::titleLabel() const {
    return ui_->titleLabel;
}
QLabel* AlarmAlertWindow::timeLabel() const {
    return ui_->timeLabel;
}

} // namespace tikos
