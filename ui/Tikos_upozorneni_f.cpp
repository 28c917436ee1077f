#include "ui/Tikos_upozorneni_f.h"

#include "core/alert_layout.h"
#include "core/visibility.h"
#include "platform/accessibility.h"
#include "ui/Tikos_f.h"
#include "ui/Tikos_nastaveni_f.h"
#include "ui/color_button.h"
#include "ui/message_boxes.h"
#include "ui/window_set.h"
#include "ui_Tikos_upozorneni_f.h"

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

QRect monitorOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->geometry() : QRect();
}

} // namespace

TForm2::TForm2(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm2>()) {
    obrazovka = [this] { return monitorOf(okna_.Form1.get()); };
    ui_->setupUi(this);
    // It takes no key (and never the focus): what the user types into another program at the
    // alarm stays there.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A notification to assistive technology, read as one by its name, which carries the alarm
    // time: a screen reader announces it as it shows, though it never takes the focus (see
    // platform/accessibility.h).
    platform::setAccessibleRole(this, QAccessible::Notification, true);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    for (QLabel* l : {ui_->Label1, ui_->Label2}) {
        l->setFont(alertFont());
        l->setAutoFillBackground(false); // the window's white shows through
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(lp);
    }

    timer1_ = new QTimer(this);
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(kAlertMs);
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, [this] { guarded([&] { Timer1Timer(); }); });
}

TForm2::~TForm2() = default;

// Under a window manager a plain show is kept inside the work area; the full-screen state covers
// the task bar too. A window manager makes a window full screen on the monitor it stands on, so
// a hidden window is first put there.
void TForm2::ukazat() {
    const bool novy = !isVisible();
    if (novy) {
        setGeometry(obrazovka());
    }
    showFullScreen();
    raise();
    if (novy) {
        platform::announceAlert(this);
    }
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        guarded([this] { FormShow(); });
    }
}

// Runs before the toolkit reports the window shown: the name a screen reader announces then is
// already this alarm's.
void TForm2::FormShow() {
    ui_->Label2->setText(okna_.Form1->casBuzeni());
    setAccessibleName(QStringLiteral("Buzení ") + ui_->Label2->text());

    // The colour is read now, so a colour chosen since the last alert applies.
    const QColor barva = ColorButton::toQColor(okna_.Form3->ButtonColor1()->SymbolColor());
    for (QLabel* l : {ui_->Label1, ui_->Label2}) {
        QPalette lp = l->palette();
        lp.setColor(QPalette::WindowText, barva);
        l->setPalette(lp);
    }

    // The lines are laid out for the monitor the window covers, by its own size.
    const QRect monitor = obrazovka();
    // Shown full screen the window already takes the monitor's size, and a resize would drop that
    // state; any other show gets the size here.
    if (!(windowState() & Qt::WindowFullScreen)) {
        resize(monitor.width(), monitor.height());
    }
    const AlertLayout layout = alertLayout(monitor.height());
    ui_->Label1->setGeometry(0, layout.label1Top, monitor.width(), kAlertLineHeight);
    ui_->Label2->setGeometry(0, layout.label2Top, monitor.width(), kAlertLineHeight);
    update();
}

void TForm2::Timer1Timer() {
    hide();
    // The main window comes back in whatever window state it has.
    TForm1& hlavni = *okna_.Form1;
    hlavni.ukazatBezKlavesnice(alertEndShow(hlavni.visibility()));
    timer1_->stop();
}

QLabel* TForm2::Label1() const {
    return ui_->Label1;
}
QLabel* TForm2::Label2() const {
    return ui_->Label2;
}

} // namespace tikos
