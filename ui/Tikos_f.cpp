#include "ui/Tikos_f.h"

#include "build_settings.h"
#include "core/accessibility.h"
#include "core/alarm_fields.h"
#include "core/conversions.h"
#include "core/errors.h"
#include "core/picture_ratios.h"
#include "core/version.h"
#include "platform/accessibility.h"
#include "platform/desktop_session.h"
#include "platform/registry.h"
#include "platform/sleep_watch.h"
#include "platform/sound.h"
#include "platform/zone_watch.h"
#include "ui/Nova_verze_f.h"
#include "ui/O_programu_f.h"
#include "ui/Tikos_nastaveni_f.h"
#include "ui/Tikos_upozorneni_f.h"
#include "ui/color_button.h"
#include "ui/dialogs.h"
#include "ui/message_boxes.h"
#include "ui/pictures.h"
#include "ui/updown.h"
#include "ui/wake_keeper.h"
#include "ui/window_set.h"
#include "ui_Tikos_f.h"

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
constexpr int kCekaniNaSpanekMs = 2000;
// The notice of a missed alarm is a sentence to read, not a glance at a time.
constexpr int kZmeskaniBalonMs = 15000;
// A window raised by the alarm takes no focus for this long, or until it is clicked (see
// ukazatBezKlavesnice).
constexpr int kBezFokusuMs = 1000;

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

TForm1::TForm1(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAccessibleName(QStringLiteral("Tikoš"));
    // The face is read as one text, the time to the minute; its pictures say nothing.
    platform::setAccessibleRole(ui_->cifernik, QAccessible::StaticText, true);
    ui_->cifernik->setAccessibleDescription(QStringLiteral("Nynější čas"));

    // White window, blue text, the small sans-serif face; the alarm row in bold.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, kFontColour);
    pal.setColor(QPalette::Text, kFontColour);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11, false));
    for (QLabel* l : {ui_->budit, ui_->hodin, ui_->minut, ui_->zbyva}) {
        l->setFont(pixelFont(QStringLiteral("Arial"), 13, true));
    }
    // The countdown grows to the right as far as the window lets it, one line high. It gets that
    // room once, so that a new text each second is only painted, never measured and laid out.
    ui_->zbyva->setGeometry(ui_->zbyva->x(), ui_->zbyva->y(),
                            ui_->klientska_plocha->maximumWidth() - ui_->zbyva->x(),
                            ui_->zbyva->fontMetrics().height());
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit2}) {
        e->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13, true));
        e->setTextMargins(0, 0, 0, 0);
        e->installEventFilter(this);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    ui_->UpDown1->setAssociate(ui_->Edit1);
    ui_->UpDown2->setAssociate(ui_->Edit2);
    connect(ui_->UpDown1, &UpDown::stepped, this,
            [this](int d) { guarded([&] { spin(ui_->Edit1, d); }); });
    connect(ui_->UpDown2, &UpDown::stepped, this,
            [this](int d) { guarded([&] { spin(ui_->Edit2, d); }); });
    connect(ui_->Edit1, &QLineEdit::textChanged, this, [this] { guarded([&] { Edit1Change(); }); });
    connect(ui_->Edit2, &QLineEdit::textChanged, this, [this] { guarded([&] { Edit2Change(); }); });

    nacistObrazky();

    trayIcon1_ = services_.makeTray();
    buildTrayMenu();
    trayIcon1_->setHint(QStringLiteral("Tikoš"));
    QIcon trayPictures;
    addPictures(trayPictures, QStringLiteral(":/icons/tray"));
    trayIcon1_->setIcon(trayPictures);
    trayIcon1_->setMenu(popupMenu1_);
    connect(trayIcon1_.get(), &platform::TrayIcon::clicked, this,
            [this] { guarded([&] { TrayIcon1Click(); }); });
    connect(trayIcon1_.get(), &platform::TrayIcon::availableChanged, this,
            [this] { guarded([&] { trayAvailabilityChanged(); }); });
    // A click on the alarm's notice brings the window forward.
    connect(trayIcon1_.get(), &platform::TrayIcon::balloonClicked, this,
            [this] { guarded([&] { bringForward(); }); });
    trayIcon1_->show();
    // On a desktop without a tray the tray's menu is the window's own context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!trayIcon1_->isAvailable()) {
            popupMenu1_->popup(mapToGlobal(pos));
        }
    });
    if (services_.sleepWatch) {
        connect(services_.sleepWatch.get(), &platform::SleepWatch::prepareForSleep, this,
                [this](bool usina) { Spanek(usina); });
    }
    // A new time zone shows on the face at once, and the alarm and the wake follow it.
    if (services_.zoneWatch) {
        connect(services_.zoneWatch.get(), &platform::ZoneWatch::zoneChanged, this, [this] {
            reportTickError(tryRefresh());
            qCDebug(lcAlarm, "new zone: the face shows %s", cas_text.c_str());
        });
    }

    // Why a wake cannot be held is shown in the settings window, and told there in a box to the
    // user who has just ticked the choice; the missed-alarm notice stays.
    vzbuzeniPocitace_ = std::make_unique<WakeKeeper>(services_.wake, [this](const QString& text) {
        if (okna_.Form3) {
            okna_.Form3->oznamitBuzeni(text);
        }
    });
    vzbuzeniPocitace_->stateChanged = [this](platform::WakeResult stav) {
        if (stav != platform::WakeResult::Held) {
            qInfo("%s", qUtf8Printable(wakeFailureNotice(stav)));
        }
        if (okna_.Form3) {
            okna_.Form3->ukazatStavBuzeni(stav);
        }
    };

    timer1_ = new QTimer(this);
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
    timer2_ = new QTimer(this);
    timer2_->setTimerType(Qt::PreciseTimer);
    timer2_->setSingleShot(true);
    connect(timer2_, &QTimer::timeout, this, &TForm1::Timer2Timer);
    // The start-up version timers run their action once, on the first turn of the event loop.
    timer3_ = new QTimer(this);
    timer3_->setInterval(1);
    connect(timer3_, &QTimer::timeout, this, [this] { guarded([&] { Timer3Timer(); }); });
    timer4_ = new QTimer(this);
    timer4_->setInterval(1);
    connect(timer4_, &QTimer::timeout, this, [this] { guarded([&] { Timer4Timer(); }); });
    shownCheck_ = new QTimer(this);
    shownCheck_->setSingleShot(true);
    connect(shownCheck_, &QTimer::timeout, this,
            [this] { guarded([&] { checkWindowReachedScreen(); }); });

    connect(ui_->Nastaveni, &QAction::triggered, this,
            [this] { guarded([&] { NastaveniClick(); }); });
    connect(ui_->O_programu, &QAction::triggered, this,
            [this] { guarded([&] { O_programuClick(); }); });

    guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::buildTrayMenu() {
    popupMenu1_ = new QMenu(this);
    pridat5minut1_ = popupMenu1_->addAction(QStringLiteral("Přidat 5 minut"));
    odebrat5minut1_ = popupMenu1_->addAction(QStringLiteral("Odebrat 5 minut"));
    popupMenu1_->addSeparator();
    otevrit1_ = popupMenu1_->addAction(QStringLiteral("Otevřít"));
    ukoncit1_ = popupMenu1_->addAction(QStringLiteral("Ukončit"));
    connect(pridat5minut1_, &QAction::triggered, this,
            [this] { guarded([&] { Pridat5minut1Click(); }); });
    connect(odebrat5minut1_, &QAction::triggered, this,
            [this] { guarded([&] { Odebrat5minut1Click(); }); });
    connect(otevrit1_, &QAction::triggered, this, [this] { guarded([&] { Otevrit1Click(); }); });
    connect(ukoncit1_, &QAction::triggered, this, [this] { guarded([&] { Ukoncit1Click(); }); });
}

void TForm1::FormCreate() {
    // 1. The window's icons.
    QIcon icons;
    addPictures(icons, QStringLiteral(":/icons/velikost_16"));
    addPictures(icons, QStringLiteral(":/icons/velikost_32"));
    setWindowIcon(icons);
    // 2. The first refresh. It skips the alarm test: no alert window exists yet.
    ObnoveniCasu();
    // 3. The second to wait past.
    prvni_sekunda = sekunda;
    // 4. The separators, set once.
    ui_->tecky1->setPixmap(imageList1_[10]);
    ui_->tecky2->setPixmap(imageList1_[10]);
    // 5. The minimize command hides the window: see changeEvent.
    // The aligning timer waits for the first change of second.
    armForNextSecond(timer2_);
    // 6. Where the settings live, and the start-time reads.
    okna_.stores.setPaths(services_.executablePath, services_.appDataFolder,
                          services_.userRegistryFile);
    okna_.stores.load(okna_.nastaveni);
    // 7. The build version and the first-run test.
    nacistVerzi();
    const bool existed =
        okna_.nastaveni.klic_otevren || okna_.stores.iniFileExists(okna_.nastaveni);
    switch (startAction(existed, okna_.verze, okna_.nastaveni.posledni_verze)) {
    case StartAction::NewVersionWindow:
        timer3_->start();
        break;
    case StartAction::UpdateCheck:
        timer4_->start();
        break;
    case StartAction::Nothing:
        break;
    }
    // 8. The uninstall entry learns the version.
    zapsatVerziDoOdinstalace();
}

void TForm1::nacistVerzi() {
    QFile f(QStringLiteral(":/VERZE"));
    if (!f.open(QIODevice::ReadOnly)) {
        throw TikosError("The build carries no version");
    }
    const QByteArray text = f.readAll();
    okna_.verze = text.left(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'))
                      .trimmed()
                      .toStdString();
}

// Only into an entry that the installer made and that we may write; otherwise nothing.
void TForm1::zapsatVerziDoOdinstalace() {
    platform::RegIniFile machine(services_.machineRegistryFile, "HKEY_LOCAL_MACHINE");
    const std::string key =
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{") +
        build::kUninstallId + "}_is1";
    if (machine.openKey(key, false)) {
        machine.writeStringValue("DisplayVersion", okna_.verze);
        machine.closeKey();
    }
}

QString TForm1::casBuzeni() const {
    return QString::fromStdString(casBuzeni_.empty() ? hod_text + ":" + min_text : casBuzeni_);
}

QString TForm1::Verze_s_datem() const {
    return QString::fromStdString(versionWithDate(okna_.verze));
}

void TForm1::Timer3Timer() {
    timer3_->stop();
    okna_.FormNovaVerze->ukazat(Verze_s_datem());
}

void TForm1::Timer4Timer() {
    timer4_->stop();
    okna_.Form4->Zjistit_novou_verzi();
}

void TForm1::NastaveniClick() {
    okna_.Form3->ukazat();
}

void TForm1::O_programuClick() {
    okna_.Form4->ukazat();
}

// --- Time snapshot, clock face and countdown ---------------------------------------------------

void TForm1::ObnoveniCasu() {
    cas_text.clear();
    const LocalDateTime snimek = services_.clock->now();
    hodina = static_cast<std::uint16_t>(snimek.hour);
    minuta = static_cast<std::uint16_t>(snimek.minute);
    sekunda = static_cast<std::uint16_t>(snimek.second);
    const ClockTexts texts = clockTexts(hodina, minuta, sekunda);
    hod_text = texts.hod_text;
    min_text = texts.min_text;
    sek_text = texts.sek_text;
    cas_text = texts.cas_text;
    // The moments up to this one count as tested from here on, also when this refresh fails on a
    // field's text: an alarm time that becomes valid later does not ring for the moments it
    // missed.
    const std::optional<LocalDateTime> predchozi = std::exchange(posledniSnimek_, snimek);

    QRegion zmeneno = refreshFace();

    zbyva_s = odpocetSekundy(sekunda);
    Odpocet_m();
    ui_->zbyva->setText(QString::fromUtf8(countdownLabelText({zbyva_h, zbyva_m, zbyva_s})));
    popsatCas();
    zmeneno += ui_->zbyva->geometry();
    // The new time and countdown are on the screen before the refresh goes on: one synchronous
    // paint of what changed, which reaches the display server as one update. (Should the
    // countdown fail, the face is still painted by the pending update.)
    ui_->klientska_plocha->repaint(zmeneno);

    // The alarm test covers every moment since the last test, so a late tick still rings; it
    // rings with the alarm's own time, which a late tick has passed.
    if (predchozi) {
        const int hodiny = fieldNumber(ui_->Edit1);
        const int minuty = fieldNumber(ui_->Edit2);
        const ZoneRules& zona = services_.clock->zone();
        switch (hlidaniBuzeni_.refresh(zona, *predchozi, snimek, hodiny, minuty)) {
        case AlarmFinding::Ring:
            casBuzeni_ = twoDigits(hodiny) + ":" + twoDigits(minuty);
            qCDebug(lcAlarm, "rings for %s at %s", casBuzeni_.c_str(), cas_text.c_str());
            KrokBuzeni();
            break;
        case AlarmFinding::Missed:
            qCDebug(lcAlarm, "missed %d:%02d, found at %s", hodiny, minuty, cas_text.c_str());
            ZmeskaneBuzeni(hodiny, minuty);
            break;
        case AlarmFinding::Nothing:
            break;
        }
        // Each refresh: a new alarm time, the roll-over after a ring and a new zone move the wake.
        vzbuzeniPocitace_->refresh(okna_.nastaveni.budit_pocitac, zona, snimek, hodiny, minuty);
    }
    // A sleep that missed nothing is forgotten once the program has ticked after the wake-up.
    if (probuzeni_ && !cekaNaDuvod_) {
        spanekOhlasen_ = probuzeni_ = false;
    }

    trayIcon1_->setHint(QString::fromUtf8(trayHintText(
        utf8(ui_->Edit1->text()), utf8(ui_->Edit2->text()), {zbyva_h, zbyva_m, zbyva_s})));
}

// What assistive technology reads of the face and the alarm row. The texts go to the minute, so
// they change, and are told as changed, once a minute, not with every second on the screen. The
// row is told from the fields as they stand and the last snapshot, so a change of the fields
// (the remembered time put into them too) is told at once, not at the next refresh. A field
// that holds no number leaves the row as it was: the refresh reports that.
void TForm1::popsatCas() {
    if (!posledniSnimek_) {
        return;
    }
    const QString cas = QString::fromStdString(hod_text + ":" + min_text);
    if (ui_->cifernik->accessibleName() != cas) {
        ui_->cifernik->setAccessibleName(cas);
    }
    const auto hodiny = tryStrToInt(utf8(ui_->Edit1->text()));
    const auto minuty = tryStrToInt(utf8(ui_->Edit2->text()));
    if (!hodiny || !minuty) {
        return;
    }
    const QString radek = QString::fromStdString(
        alarmRowDescription(*hodiny, *minuty, odpocet(*hodiny, *minuty, hodina, minuta, sekunda)));
    if (ui_->zbyva->accessibleName() != radek) {
        // With a name of its own the countdown label no longer reports each new text.
        ui_->zbyva->setAccessibleName(radek);
        ui_->Edit1->setAccessibleDescription(QStringLiteral("Hodina buzení, 0 až 23. ") + radek);
        ui_->Edit2->setAccessibleDescription(QStringLiteral("Minuta buzení, 0 až 59. ") + radek);
    }
}

void TForm1::Odpocet_m() {
    const int m = fieldNumber(ui_->Edit2);
    zbyva_m = odpocetMinuty(m, minuta, 0);
    Odpocet_h();
    if (sekunda != 0) {
        zbyva_m -= 1;
    }
}

void TForm1::Odpocet_h() {
    const int a = fieldNumber(ui_->Edit1);
    const int m = fieldNumber(ui_->Edit2);
    zbyva_h = odpocetHodiny(a, m, hodina, minuta);
}

// The face's pictures as drawn for the pixel ratio the window shows at (before it is first
// shown, its screen's); true when that ratio is not the one of the pictures held until now.
bool TForm1::nacistObrazky() {
    const double pomer = pictureRatioFor(devicePixelRatioF());
    if (pomer == pomerObrazku_) {
        return false;
    }
    pomerObrazku_ = pomer;
    for (std::size_t i = 0; i < imageList1_.size(); ++i) {
        imageList1_.at(i) = pictureAtRatio(QStringLiteral(":/ImageList1/%1").arg(i), pomer);
    }
    return true;
}

QRegion TForm1::refreshFace() {
    const std::array<QLabel*, 6> boxes{ui_->h1, ui_->h2, ui_->m1, ui_->m2, ui_->s1, ui_->s2};
    QRegion zmeneno;
    // On a screen of another scale every box takes the pictures drawn for it, the separators too
    // once they are set.
    if (nacistObrazky()) {
        zobrazeneCislice_.fill(-1);
        for (QLabel* tecky : {ui_->tecky1, ui_->tecky2}) {
            if (!tecky->pixmap().isNull()) {
                tecky->setPixmap(imageList1_[10]);
                zmeneno += tecky->geometry();
            }
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const int digit = cas_text.at(i) - '0';
        // Most seconds change one picture; the others are left alone and not painted again.
        if (zobrazeneCislice_.at(i) != digit) {
            boxes.at(i)->setPixmap(imageList1_.at(static_cast<std::size_t>(digit)));
            zobrazeneCislice_.at(i) = digit;
            zmeneno += boxes.at(i)->geometry();
        }
    }
    return zmeneno;
}

void TForm1::KrokBuzeni() {
    ++pocetBuzeni_;
    if (services_.sound) {
        services_.sound->play("Tikoš.wav");
    }
    // Normal, shown and on top, but the keyboard stays with the program the user types into: a
    // stray key must not change tomorrow's alarm. The task-bar entry asks for attention instead.
    ukazatBezKlavesnice(alarmShow(visibility()));
    if (services_.flashWindow) {
        services_.flashWindow(this);
    }
    if (okna_.nastaveni.cela_obrazovka) {
        okna_.Form2->ukazat();
    } else {
        trayIcon1_->showBalloon(QStringLiteral("Tikoš"), casBuzeni(), 1000);
    }
    // Enabling a timer that already runs changes nothing: a second step within the alert does
    // not lengthen it.
    if (!okna_.Form2->Timer1()->isActive()) {
        okna_.Form2->Timer1()->start();
    }
}

void TForm1::Spanek(bool usina) {
    if (usina) {
        spanekOhlasen_ = true;
    } else if (spanekOhlasen_) {
        probuzeni_ = true;
    }
}

void TForm1::ZmeskaneBuzeni(int hodiny, int minuty) {
    if (spanekOhlasen_) {
        ohlasitZmeskani(hodiny, minuty, MissReason::Sleep);
        return;
    }
    cekaNaDuvod_ = true;
    QTimer::singleShot(kCekaniNaSpanekMs, this, [this, hodiny, minuty] {
        cekaNaDuvod_ = false;
        guarded([&] {
            ohlasitZmeskani(hodiny, minuty,
                            spanekOhlasen_ ? MissReason::Sleep : MissReason::ClockJump);
        });
    });
}

// The main window comes back as at an alarm, in front, and the notice goes where the alarm's
// balloon goes.
void TForm1::ohlasitZmeskani(int hodiny, int minuty, MissReason duvod) {
    spanekOhlasen_ = probuzeni_ = false;
    ukazatBezKlavesnice(alarmShow(visibility()));
    trayIcon1_->showBalloon(QStringLiteral("Tikoš"),
                            QString::fromStdString(missedAlarmNotice(hodiny, minuty, duvod)),
                            kZmeskaniBalonMs);
}

// --- Ticking -----------------------------------------------------------------------------------

void TForm1::armForNextSecond(QTimer* timer) const {
    timer->start(msUntilNextSecond(services_.clock->now()) + kTickSlackMs);
}

std::optional<std::string> TForm1::tryRefresh() {
    try {
        ObnoveniCasu();
        posledniChybaTiku_.reset();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// A field that does not convert fails every tick the same way: say so once, not every second.
void TForm1::reportTickError(const std::optional<std::string>& error) {
    if (!error || error == posledniChybaTiku_) {
        return;
    }
    posledniChybaTiku_ = error;
    reportError(TikosError(*error));
}

void TForm1::Timer2Timer() {
    const LocalDateTime t = services_.clock->now();
    hodina = static_cast<std::uint16_t>(t.hour);
    minuta = static_cast<std::uint16_t>(t.minute);
    sekunda = static_cast<std::uint16_t>(t.second);
    if (sekunda == prvni_sekunda) {
        armForNextSecond(timer2_);
        return;
    }
    const auto error = tryRefresh();
    if (error) {
        armForNextSecond(timer2_);
    } else {
        // From now on the one-second tick; the aligning timer goes once its handler returns.
        timer2_->stop();
        timer2_->deleteLater();
        armForNextSecond(timer1_);
    }
    reportTickError(error);
}

void TForm1::Timer1Timer() {
    const LocalDateTime t = services_.clock->now();
    if (posledniSnimek_ && instantOf(t) == instantOf(*posledniSnimek_)) {
        // Woken before the change of second: wait for it.
        armForNextSecond(timer1_);
        return;
    }
    const auto error = tryRefresh();
    armForNextSecond(timer1_);
    reportTickError(error);
}

// --- Alarm fields ------------------------------------------------------------------------------

int TForm1::fieldNumber(const QLineEdit* field) const {
    return strToInt(utf8(field->text()));
}

void TForm1::writeNumber(QLineEdit* field, int value) {
    field->setText(QString::fromStdString(intToStr(value)));
}

void TForm1::clampField(QLineEdit* field, int maximum) {
    if (auto replacement = alarmFieldClamp(utf8(field->text()), maximum)) {
        field->setText(QString::fromStdString(*replacement));
    }
}

void TForm1::Edit1Change() {
    clampField(ui_->Edit1, kMaxHour);
    popsatCas();
}
void TForm1::Edit2Change() {
    clampField(ui_->Edit2, kMaxMinute);
    popsatCas();
}

void TForm1::spin(QLineEdit* field, int delta) {
    const int maximum = field == ui_->Edit1 ? kMaxHour : kMaxMinute;
    writeNumber(field, spinStep(fieldNumber(field), delta, maximum));
}

void TForm1::Pridat5minut1Click() {
    const MinuteShift shift = addFiveMinutes(fieldNumber(ui_->Edit2));
    writeNumber(ui_->Edit2, shift.minute);
    if (shift.hourCarry != 0) {
        writeNumber(ui_->Edit1, carryHour(fieldNumber(ui_->Edit1), shift.hourCarry));
    }
}

void TForm1::Odebrat5minut1Click() {
    const MinuteShift shift = removeFiveMinutes(fieldNumber(ui_->Edit2));
    writeNumber(ui_->Edit2, shift.minute);
    if (shift.hourCarry != 0) {
        writeNumber(ui_->Edit1, carryHour(fieldNumber(ui_->Edit1), shift.hourCarry));
    }
}

// A character typed into an alarm field: the window sees it first, then the field's rule decides;
// a move of the focus is made here.
KeyAction TForm1::alarmFieldCharacter(QLineEdit* field, char32_t& ch) {
    FormKeyPress(ch);
    const KeyAction action = alarmFieldKeyAction(ch);
    if (action == KeyAction::MoveFocus) {
        (field == ui_->Edit1 ? ui_->Edit2 : ui_->Edit1)->setFocus(Qt::TabFocusReason);
    }
    return action;
}

bool TForm1::alarmFieldKey(QLineEdit* field, QKeyEvent* event) {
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
bool TForm1::alarmFieldInput(QLineEdit* field, QInputMethodEvent* event) {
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
// takes no focus (see ukazatBezKlavesnice) selects nothing: a digit meant for another program
// would replace the alarm's hour. The user's own activation after that selects as ever.
void TForm1::vybratPriVstupu(QLineEdit* field, Qt::FocusReason reason) {
    if (reason == Qt::ActiveWindowFocusReason && vyzvednutoBuzenim_) {
        vyzvednutoBuzenim_ = false;
        return;
    }
    if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason) {
        field->selectAll();
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress &&
        windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        prijimatFokus();
        activateWindow();
    }
    if (watched == ui_->Edit1 || watched == ui_->Edit2) {
        auto* field = static_cast<QLineEdit*>(watched);
        if (event->type() == QEvent::FocusIn) {
            vybratPriVstupu(field, static_cast<QFocusEvent*>(event)->reason());
        }
        if (event->type() == QEvent::KeyPress) {
            return alarmFieldKey(field, static_cast<QKeyEvent*>(event));
        }
        // Without a tray the context-menu key opens the tray's menu, also in a field; a right
        // click on a field keeps the field's own menu.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
            !trayIcon1_->isAvailable()) {
            popupMenu1_->popup(field->mapToGlobal(QPoint(0, field->height())));
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            return alarmFieldInput(field, static_cast<QInputMethodEvent*>(event));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The context-menu key and Shift+F10 ask the widget with the focus for its context menu.
bool TForm1::kontextovaKlavesa(QKeyEvent* event) {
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

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (kontextovaKlavesa(event)) {
        return;
    }
    char32_t ch = typedCharacter(event);
    if (ch != 0) {
        FormKeyPress(ch);
    }
    QMainWindow::keyPressEvent(event);
}

// Esc closes the main window, exactly as its close button does.
void TForm1::FormKeyPress(char32_t& key) {
    if (key == kCharEsc) {
        close();
    }
}

// --- Tray icon and visibility ------------------------------------------------------------------

// The window state is the one the program keeps: some window managers (xfwm4, marco) stop
// reporting a window minimized once it is hidden.
Visibility TForm1::visibility() const {
    return {isVisible(), stavMinimalizovany_, aplikaceMinimalizovana_};
}

void TForm1::applyVisibility(Visibility v) {
    v = keepReachable(v, trayIcon1_->isAvailable());
    qCDebug(lcWindow) << "visible" << v.visible << "minimized" << v.minimized << "marked"
                      << v.appMarkedMinimized << "from state" << windowState();
    nastavujiStav_ = true;
    aplikaceMinimalizovana_ = v.appMarkedMinimized;
    stavMinimalizovany_ = v.minimized;
    const Qt::WindowStates state = v.minimized ? (windowState() | Qt::WindowMinimized)
                                               : (windowState() & ~Qt::WindowMinimized);
    if (v.visible) {
        // Some window managers (marco) place a window shown again elsewhere, a little further
        // each time, unless its place is set again: it comes back where it was hidden.
        if (!isVisible() && mistoPredSkrytim_) {
            move(*mistoPredSkrytim_);
        }
        setWindowState(state);
        show();
    } else {
        if (isVisible()) {
            mistoPredSkrytim_ = pos();
        }
        // A hidden window keeps its state in the program's mark only: given to the withdrawn
        // window, a minimized state goes to the window manager as a request to iconify it, and
        // openbox then leaves the window unmapped when it is shown again.
        hide();
    }
    nastavujiStav_ = false;
}

void TForm1::applicationRestore() {
    const Visibility before = visibility();
    const Visibility after = tikos::applicationRestore(before);
    if (after != before) {
        applyVisibility(after);
        activateWindow();
    }
}

void TForm1::ukazatBezKlavesnice(Visibility v) {
    vyzvednutoBuzenim_ = vyzvednutoBuzenim_ || !isActiveWindow();
    // Some window managers (xfwm4) focus any window that is raised or mapped, whatever its user
    // time: for a moment the window says it takes no focus, long enough for the window manager
    // to have acted on it. Said before the show (a minimized window is mapped at once) and again
    // after it (a show may give the window its widget's flags).
    const auto bezFokusu = [this] {
        if (QWindow* okno = windowHandle()) {
            okno->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        }
    };
    bezFokusu();
    if (windowHandle() != nullptr) {
        windowHandle()->installEventFilter(this); // a click in it gives the focus back at once
    }
    // Told to the window manager with the map (on X11 a user time of 0): do not focus it.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    applyVisibility(v);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    bezFokusu();
    const int kolo = ++bezFokusuKolo_;
    QTimer::singleShot(kBezFokusuMs, this, [this, kolo] {
        if (kolo == bezFokusuKolo_) {
            prijimatFokus();
        }
    });
    raise(); // on top, also when it was visible under other windows
}

void TForm1::prijimatFokus() {
    ++bezFokusuKolo_;
    vyzvednutoBuzenim_ = false;
    if (QWindow* okno = windowHandle()) {
        okno->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
}

void TForm1::applicationBringToFront() {
    prijimatFokus(); // the user's own command: the window is to take the keyboard
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TForm1::Minimize() {
    applyVisibility(hideToTray(visibility()));
}

void TForm1::TrayIcon1Click() {
    qCDebug(lcWindow) << "tray click; shown" << isVisible() << "kept minimized"
                      << stavMinimalizovany_;
    if (!visibility().minimized) {
        Minimize();
        return;
    }
    applyVisibility(showFromTray(visibility()));
    applicationBringToFront();
}

void TForm1::Otevrit1Click() {
    const Visibility v = visibility();
    applyVisibility(openCommand(v));
    if (!v.visible || v.minimized) {
        applicationBringToFront();
    }
}

void TForm1::Ukoncit1Click() {
    close();
}

// A tray that goes away must not take a hidden window with it: the window comes back minimized.
void TForm1::trayAvailabilityChanged() {
    if (!trayIcon1_->isAvailable()) {
        applyVisibility(visibility());
        // A tray often ends together with its window manager (a restart of either, the end of a
        // session), and the request that shows the window may have gone to a window manager that
        // never answered it: look again a little later, and then less and less often.
        shownCheck_->start(1000);
    }
}

void TForm1::checkWindowReachedScreen() {
    constexpr int kLastWait = 32000;
    if (!isVisible() || platform::windowReachedScreen(windowHandle())) {
        return;
    }
    if (shownCheck_->interval() < kLastWait) {
        shownCheck_->start(shownCheck_->interval() * 2);
    }
}

// Another start of the program asks for the window: shown, normal and in front.
void TForm1::bringForward() {
    applyVisibility(showFromTray(visibility()));
    applicationBringToFront();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // While the window is shown, the window manager's minimize and restore are the user's; what
    // it reports of a hidden window is not.
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    qCDebug(lcWindow) << "state" << windowState() << "shown" << isVisible() << "ours"
                      << nastavujiStav_;
    if (nastavujiStav_ || !isVisible()) {
        return;
    }
    stavMinimalizovany_ = (windowState() & Qt::WindowMinimized) != 0;
    // The minimize button marks the application minimized and hides the window to the tray.
    if (stavMinimalizovany_) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && (windowState() & Qt::WindowMinimized)) {
                applyVisibility(minimizeCommand(visibility()));
            }
        });
    }
}

// --- Show and close ----------------------------------------------------------------------------

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Moved to a screen of another scale, the face is drawn again at once rather than at the
    // next tick.
    if (QWindow* okno = windowHandle(); okno != nullptr && !sledujeObrazovku_) {
        sledujeObrazovku_ = true;
        connect(
            okno, &QWindow::screenChanged, this,
            [this] {
                if (!cas_text.empty()) {
                    ui_->klientska_plocha->repaint(refreshFace());
                }
            },
            Qt::QueuedConnection);
    }
    if (!event->spontaneous()) {
        guarded([this] { FormShow(); });
    }
}

// The remembered alarm time and the stored colour come back at the first show only: a later show
// (from the tray, at the end of an alert) keeps what the user has chosen since.
void TForm1::FormShow() {
    if (!prvniZobrazeni_) {
        return;
    }
    prvniZobrazeni_ = false;
    // Each value reaches its field as soon as it is read: a value that cannot be read leaves
    // those before it in place.
    okna_.stores.restore(okna_.nastaveni, [this](const settings::RestoredValue& v) {
        switch (v.what) {
        case settings::RestoredValue::Hodiny:
            writeNumber(ui_->Edit1, v.value);
            break;
        case settings::RestoredValue::Minuty:
            writeNumber(ui_->Edit2, v.value);
            break;
        case settings::RestoredValue::Barva:
            okna_.Form3->ButtonColor1()->setSymbolColor(v.value);
            break;
        }
    });
}

// The exit rule of the update (Aktualizace::FormCloseQuery); a close it refuses only hides the
// window.
void TForm1::FormCloseQuery(bool& canClose) {
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    canClose = true;
    TForm4* about = okna_.Form4.get();
    if (about != nullptr && !about->aktualizace().FormCloseQuery()) {
        canClose = false;
        applyVisibility(closeRefused(visibility()));
    }
}

settings::CurrentValues TForm1::currentSettingsValues() const {
    settings::CurrentValues v;
    v.cela_obrazovka = okna_.nastaveni.cela_obrazovka;
    v.barva = okna_.Form3->ButtonColor1()->SymbolColor();
    v.pamatovat_cas = okna_.nastaveni.pamatovat_cas;
    v.budit_pocitac = okna_.nastaveni.budit_pocitac;
    v.hodinyText = utf8(ui_->Edit1->text());
    v.minutyText = utf8(ui_->Edit2->text());
    v.verze = okna_.verze;
    v.posledni_verze = okna_.nastaveni.posledni_verze;
    return v;
}

void TForm1::FormClose() {
    okna_.stores.save(okna_.nastaveni, currentSettingsValues());
}

void TForm1::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    try {
        FormCloseQuery(canClose);
        if (canClose) {
            FormClose();
        }
    } catch (const std::exception& e) {
        if (!konecRelace_) {
            event->ignore();
            reportError(e);
            return;
        }
        std::fprintf(stderr, "Tikoš: the session ends; not saved: %s\n", e.what());
    }
    if (!canClose && !konecRelace_) {
        event->ignore();
        return;
    }
    event->accept();
    vzbuzeniPocitace_->quit();
    trayIcon1_->withdrawBalloon();
    emit closed();
}

void TForm1::endSession() {
    konecRelace_ = true;
    close();
}

QLineEdit* TForm1::Edit1() const {
    return ui_->Edit1;
}
QLineEdit* TForm1::Edit2() const {
    return ui_->Edit2;
}
UpDown* TForm1::UpDown1() const {
    return ui_->UpDown1;
}
UpDown* TForm1::UpDown2() const {
    return ui_->UpDown2;
}
QLabel* TForm1::zbyva() const {
    return ui_->zbyva;
}
QAction* TForm1::Nastaveni() const {
    return ui_->Nastaveni;
}
QAction* TForm1::O_programu() const {
    return ui_->O_programu;
}
std::array<QLabel*, 8> TForm1::faceBoxes() const {
    return {ui_->h1, ui_->h2, ui_->tecky1, ui_->m1, ui_->m2, ui_->tecky2, ui_->s1, ui_->s2};
}

} // namespace tikos
