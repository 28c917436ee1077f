#include "ui/O_programu_f.h"

#include "ui/dialogs.h"

#include "build_settings.h"
#include "core/about_texts.h"
#include "core/alarm_fields.h"
#include "platform/accessibility.h"
#include "ui/Tikos_f.h"
#include "ui/message_boxes.h"
#include "ui/window_set.h"
#include "ui_O_programu_f.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <string>
#include <utility>

namespace tikos {
namespace {

QFont tahoma(int pixels) {
    return pixelFont(QStringLiteral("Tahoma"), pixels);
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// The stored texts separate lines with CR; a label breaks lines at LF.
QString displayed(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

TForm4::TForm4(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm4>()),
      aktualizace_(std::make_unique<Aktualizace>(okna_.verze, services_.executablePath, this)) {
    ui_->setupUi(this);
    setUpWhiteDialog(this, 492, 233);
    setFont(tahoma(11));
    QFont title = tahoma(32);
    title.setStyleStrategy(QFont::PreferAntialias);
    ui_->Label1->setFont(title);
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->Label2, ui_->Label3, ui_->Label4,
                                                    ui_->Label5, ui_->Label6}) {
        l->setFont(tahoma(13));
    }
    // The grey band behind the buttons, in the button face colour, outline included.
    QPalette band = ui_->Shape1->palette();
    band.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    ui_->Shape1->setPalette(band);
    ui_->Shape1->setAutoFillBackground(true);
    ui_->Shape1->lower();

    // The two links are reached by Tab as well and read as links, by their texts.
    for (QLabel* l : {ui_->Label5, ui_->Label6}) {
        platform::setAccessibleRole(l, QAccessible::Link);
    }

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }

    timer1_ = new QTimer(this);
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, [this] { guarded([&] { Timer1Timer(); }); });
    timer2_ = new QTimer(this);
    timer2_->setInterval(1);
    connect(timer2_, &QTimer::timeout, this, [this] { guarded([&] { Timer2Timer(); }); });

    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { guarded([&] { Button1Click(); }); });
    connect(ui_->Button3, &QPushButton::clicked, this,
            [this] { guarded([&] { Button3Click(); }); });

    // The update state reports to this window, which shows what it reports.
    aktualizace_->kontrolaSkoncila = [this] { timer2_->start(); };
    aktualizace_->behKontroly = [this](bool bezi) { ukazatBehKontroly(bezi); };
    // The download answers in the status line; while it runs, and once a build waits for the
    // end of the program, the button has nothing to start.
    aktualizace_->stavStahovani = [this](const QString& stav) {
        ukazatStav(stav);
        ui_->Button3->setEnabled(!aktualizace_->stahovaniBezi() &&
                                 !aktualizace_->aktualizace_stazena.load());
    };
    aktualizace_->stahovaniPredKoncemSkoncilo = [this](Aktualizace::KonecStahovani konec) {
        if (konec != Aktualizace::KonecStahovani::ZapisSelhal) {
            timer1_->start();
        }
        // The user asked to quit while the download ran: the close goes through now, running
        // the script if a build is waiting.
        okna_.Form1->close();
    };

    guarded([this] { FormCreate(); });
}

TForm4::~TForm4() = default;

void TForm4::FormCreate() {
    aktualizace_->reset();
    aktualizace_->servery = services_.servery;
    aktualizace_->portyServeru = {services_.httpPort, services_.httpPort};

    ui_->Edit1->setText(QString::fromUtf8(build::kDonationAccount));
    ui_->Label2->setText(QStringLiteral("Verze: ") + okna_.Form1->Verze_s_datem());
    // Read whole by a screen reader also where the version is one word: it skips a dialog's
    // labels of fewer than three, and the title above says only "Tikoš".
    ui_->Label2->setAccessibleName(QStringLiteral("Verze programu Tikoš: ") +
                                   okna_.Form1->Verze_s_datem());
    ui_->Label4->setText(displayed(aboutNoteText(build::kAuthorName)));
    ui_->Label5->setText(QString::fromUtf8(build::kMakerEmail));
    ui_->Label6->setText(QString::fromUtf8(build::kMakerWeb));
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->Label1, ui_->Label2, ui_->Label4,
                                                    ui_->Label5, ui_->Label6}) {
        l->adjustSize();
    }
    ui_->Label5->setAccessibleName(ui_->Label5->text());
    ui_->Label6->setAccessibleName(ui_->Label6->text());
}

void TForm4::ukazat() {
    showCentredOver(this, okna_.Form1.get());
}

void TForm4::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        guarded([this] { FormShow(); });
    }
}

// The window opens at once; a check it starts shows its result when it ends.
void TForm4::FormShow() {
    ui_->Button1->setFocus(Qt::OtherFocusReason);
    if (aktualizace_->stav_verze == 2) {
        aktualizace_->Zjistit_novou_verzi();
    }
}

void TForm4::FormKeyPress(char32_t& key) {
    if (key == kCharEsc) {
        close();
    }
}

void TForm4::Button1Click() {
    close();
}

void TForm4::Button3Click() {
    if (aktualizace_->stav_verze == 0) {
        aktualizace_->Spustit_aktualizaci();
    } else {
        aktualizace_->Zjistit_novou_verzi();
    }
}

void TForm4::Zjistit_novou_verzi() {
    aktualizace_->Zjistit_novou_verzi();
}

void TForm4::Label5Click() {
    services_.openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(build::kMakerEmail)));
}

void TForm4::Label6Click() {
    services_.openUrl(QUrl(QString::fromUtf8(build::kMakerWeb)));
}

// The hover look: the link turns blue and the whole window shows the hand pointer.
void TForm4::Label5MouseEnter() {
    setTextColour(ui_->Label5, QColor(0, 0, 255));
    setCursor(Qt::PointingHandCursor);
}
void TForm4::Label5MouseLeave() {
    setTextColour(ui_->Label5, Qt::black);
    setCursor(Qt::ArrowCursor);
}
void TForm4::Label6MouseEnter() {
    setTextColour(ui_->Label6, QColor(0, 0, 255));
    setCursor(Qt::PointingHandCursor);
}
void TForm4::Label6MouseLeave() {
    setTextColour(ui_->Label6, Qt::black);
    setCursor(Qt::ArrowCursor);
}

// A link that has the keyboard focus looks as under the mouse, blue, and is underlined besides:
// the focus mark of a control that draws no frame.
void TForm4::ukazatOdkaz(QLabel* odkaz) {
    const bool focused = odkaz->hasFocus();
    setTextColour(odkaz, focused || odkaz == podMysi_ ? QColor(0, 0, 255) : QColor(Qt::black));
    QFont font = odkaz->font();
    font.setUnderline(focused);
    odkaz->setFont(font);
}

// Nothing stops this timer: while it runs, every showing of the window ends at its next tick.
void TForm4::Timer1Timer() {
    close();
}

// While a check runs, which takes up to half a minute with the servers away, the status line says
// so and the version button waits. At the end the status of the check replaces the line (see
// Timer2Timer); a check that ended without one (an answer that was not a number) gives back the
// line it found.
void TForm4::ukazatBehKontroly(bool bezi) {
    if (bezi) {
        stavPredKontrolou_ = ui_->Label3->text();
        ukazatStav(QString::fromUtf8(kCheckRunningText));
    } else if (!timer2_->isActive()) {
        ukazatStav(stavPredKontrolou_);
    }
    ui_->Button3->setEnabled(!bezi);
}

// The status line sizes itself to its text, as the other labels do, up to two lines across the
// window: the row below it is free up to the note. Its text is its accessible name, and the
// label tells assistive technology when it changes, so that a screen reader speaks it.
void TForm4::ukazatStav(const QString& text) {
    QLabel* l = ui_->Label3;
    if (l->text() == text) {
        return;
    }
    l->setText(text);
    QAccessibleEvent changed(l, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    l->setWordWrap(false);
    l->adjustSize();
    const int nejsirsi = width() - 2 * l->x();
    if (l->width() > nejsirsi) {
        l->setWordWrap(true);
        l->resize(nejsirsi, l->heightForWidth(nejsirsi));
    }
}

void TForm4::Timer2Timer() {
    timer2_->stop();
    const int stav = aktualizace_->stav_verze;
    ukazatStav(QString::fromStdString(versionStatusText(stav)));
    if (stav == 0) {
        ui_->Button3->setText(QStringLiteral("Aktualizovat"));
    } else if (stav == 1) {
        ui_->Button3->hide();
    }
}

// --- Key preview and the links -----------------------------------------------------------------

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!keyArrivesFirstAt(watched, this)) {
            break;
        }
        const int code = static_cast<QKeyEvent*>(event)->key();
        char32_t key = code == Qt::Key_Escape ? kCharEsc : 0;
        if (key != 0) {
            guarded([&] { FormKeyPress(key); });
            break;
        }
        // Enter and Space open a focused link, as a click does.
        if ((code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Space) &&
            (watched == ui_->Label5 || watched == ui_->Label6)) {
            guarded([&] { watched == ui_->Label5 ? Label5Click() : Label6Click(); });
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == ui_->Label5 || watched == ui_->Label6) {
            ukazatOdkaz(static_cast<QLabel*>(watched));
        }
        break;
    case QEvent::Enter:
        if (watched == ui_->Label5 || watched == ui_->Label6) {
            podMysi_ = static_cast<QLabel*>(watched);
        }
        if (watched == ui_->Label5) {
            Label5MouseEnter();
        } else if (watched == ui_->Label6) {
            Label6MouseEnter();
        }
        break;
    case QEvent::Leave:
        if (watched == podMysi_) {
            podMysi_ = nullptr;
        }
        if (watched == ui_->Label5) {
            Label5MouseLeave();
            ukazatOdkaz(ui_->Label5);
        } else if (watched == ui_->Label6) {
            Label6MouseLeave();
            ukazatOdkaz(ui_->Label6);
        }
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton && label != nullptr &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == ui_->Label5) {
                guarded([&] { Label5Click(); });
            } else if (label == ui_->Label6) {
                guarded([&] { Label6Click(); });
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* TForm4::Label1() const {
    return ui_->Label1;
}
QLabel* TForm4::Label2() const {
    return ui_->Label2;
}
QLabel* TForm4::Label3() const {
    return ui_->Label3;
}
QLabel* TForm4::Label4() const {
    return ui_->Label4;
}
QLabel* TForm4::Label5() const {
    return ui_->Label5;
}
QLabel* TForm4::Label6() const {
    return ui_->Label6;
}
QFrame* TForm4::Shape1() const {
    return ui_->Shape1;
}
QPushButton* TForm4::Button1() const {
    return ui_->Button1;
}
QPushButton* TForm4::Button3() const {
    return ui_->Button3;
}
QLineEdit* TForm4::Edit1() const {
    return ui_->Edit1;
}

} // namespace tikos
