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
class TForm1;
}

namespace tikos {

class WindowSet;
class UpDown;
class WakeKeeper;

// The main window: clock face, alarm time, countdown, tray icon, and the start and end of the
// program.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate before returning. The other windows do not exist yet.
    TForm1(WindowSet& okna, Services services);
    ~TForm1() override;

    // The time snapshot and its texts, the countdown: the values of this unit.
    std::uint16_t hodina = 0;
    std::uint16_t minuta = 0;
    std::uint16_t sekunda = 0;
    std::string hod_text;
    std::string min_text;
    std::string sek_text;
    std::string cas_text;
    std::int32_t zbyva_h = 0;
    std::int32_t zbyva_m = 0;
    std::int32_t zbyva_s = 0;
    std::uint16_t prvni_sekunda = 0;

    // The refresh: snapshot, clock face, countdown, alarm test, tray hint.
    void ObnoveniCasu();
    void Odpocet_m();
    void Odpocet_h();

    void Timer1Timer();
    void Timer2Timer();

    void Edit1Change();
    void Edit2Change();
    void Pridat5minut1Click();
    void Odebrat5minut1Click();

    void Timer3Timer();
    void Timer4Timer();
    void NastaveniClick();
    void O_programuClick();
    // The text form of the build version with its date: "1511250 (25/11/2015)".
    [[nodiscard]] QString Verze_s_datem() const;
    // The values the settings save compares and writes, as they stand now.
    [[nodiscard]] settings::CurrentValues currentSettingsValues() const;

    void Minimize();
    void TrayIcon1Click();
    void Otevrit1Click();
    void Ukoncit1Click();
    // A second start of the program brings this window forward.
    void bringForward();
    // The session ends: the window closes as by its close button, saving what can be saved, but
    // asks nothing and shows no error; it closes whatever the save meets.
    void endSession();
    // The machine's wake for the next alarm; the settings window shows and tells its state.
    [[nodiscard]] WakeKeeper& vzbuzeniPocitace() { return *vzbuzeniPocitace_; }

    // The window's visibility, read from the window itself and the application's mark.
    [[nodiscard]] Visibility visibility() const;
    void applyVisibility(Visibility v);
    void applicationRestore();
    void applicationBringToFront();
    // Shown (as v says) and raised without taking the keyboard: for what comes by itself, the
    // alarm and its end, not at the user's command.
    void ukazatBezKlavesnice(Visibility v);
    // The window takes the focus again when the window manager or the user gives it, and an
    // activation selects the field's text again.
    void prijimatFokus();
    [[nodiscard]] bool applicationMarkedMinimized() const { return aplikaceMinimalizovana_; }

    // The alarm step; runs from the refresh when the alarm moment has come.
    void KrokBuzeni();
    // The time the alarm rings for, "07:30": the alarm's own hour and minute, also when the
    // tick that found the moment came late.
    [[nodiscard]] QString casBuzeni() const;
    [[nodiscard]] int alarmStepCount() const { return pocetBuzeni_; }
    // The alarm moment passed while the program could not ring: the user is told, once.
    void ZmeskaneBuzeni(int hodiny, int minuty);
    // The login manager's word that the machine goes to sleep (true) or has woken (false).
    void Spanek(bool usina);

    // Controls, for the other windows and for tests.
    [[nodiscard]] QLineEdit* Edit1() const;
    [[nodiscard]] QLineEdit* Edit2() const;
    [[nodiscard]] UpDown* UpDown1() const;
    [[nodiscard]] UpDown* UpDown2() const;
    [[nodiscard]] QLabel* zbyva() const;
    [[nodiscard]] std::array<QLabel*, 8> faceBoxes() const; // h1 h2 tecky1 m1 m2 tecky2 s1 s2
    [[nodiscard]] platform::TrayIcon* TrayIcon1() const { return trayIcon1_.get(); }
    [[nodiscard]] QMenu* PopupMenu1() const { return popupMenu1_; }
    [[nodiscard]] QAction* Nastaveni() const;
    [[nodiscard]] QAction* O_programu() const;
    [[nodiscard]] QTimer* Timer1() const { return timer1_; }
    [[nodiscard]] QTimer* Timer3() const { return timer3_; }
    [[nodiscard]] QTimer* Timer4() const { return timer4_; }
    [[nodiscard]] QTimer* Timer2() const { return timer2_; }
    [[nodiscard]] const std::array<QPixmap, 11>& ImageList1() const { return imageList1_; }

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
    void FormCreate();
    void FormShow();
    void FormKeyPress(char32_t& key);
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void nacistVerzi();
    void zapsatVerziDoOdinstalace();

    // Shows the pictures of cas_text; returns the area that changed.
    QRegion refreshFace();
    bool nacistObrazky();
    [[nodiscard]] std::optional<std::string> tryRefresh();
    void reportTickError(const std::optional<std::string>& error);
    void armForNextSecond(QTimer* timer) const;
    bool alarmFieldKey(QLineEdit* field, QKeyEvent* event);
    bool kontextovaKlavesa(QKeyEvent* event);
    void popsatCas();
    void vybratPriVstupu(QLineEdit* field, Qt::FocusReason reason);
    bool alarmFieldInput(QLineEdit* field, QInputMethodEvent* event);
    void spin(QLineEdit* field, int delta);
    void clampField(QLineEdit* field, int maximum);
    [[nodiscard]] int fieldNumber(const QLineEdit* field) const;
    void writeNumber(QLineEdit* field, int value);
    void buildTrayMenu();
    void trayAvailabilityChanged();
    KeyAction alarmFieldCharacter(QLineEdit* field, char32_t& ch);
    void checkWindowReachedScreen();
    void ohlasitZmeskani(int hodiny, int minuty, MissReason duvod);

    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<platform::TrayIcon> trayIcon1_;
    QMenu* popupMenu1_ = nullptr;
    QAction* pridat5minut1_ = nullptr;
    QAction* odebrat5minut1_ = nullptr;
    QAction* otevrit1_ = nullptr;
    QAction* ukoncit1_ = nullptr;
    QTimer* timer1_ = nullptr;
    QPointer<QTimer> timer2_;
    QTimer* timer3_ = nullptr;
    QTimer* timer4_ = nullptr;
    QTimer* shownCheck_ = nullptr; // after a tray has gone: did the window reach the screen?
    bool prvniZobrazeni_ = true;
    std::array<QPixmap, 11> imageList1_;
    double pomerObrazku_ = 0; // the device pixel ratio imageList1_ is drawn for
    bool sledujeObrazovku_ = false;
    std::array<int, 6> zobrazeneCislice_{-1, -1, -1, -1, -1, -1}; // the digits on the face now

    std::optional<LocalDateTime> posledniSnimek_; // the snapshot of the last refresh
    AlarmWatch hlidaniBuzeni_;                    // the alarm moments found so far
    std::optional<std::string> posledniChybaTiku_;
    std::string casBuzeni_; // "07:30": the alarm moment the last ring was for
    bool aplikaceMinimalizovana_ = false;
    bool konecRelace_ = false;       // the session ends: the close waits for nobody
    bool vyzvednutoBuzenim_ = false; // raised by an alarm, taking no focus yet
    int bezFokusuKolo_ = 0;          // the last raise that keeps the focus away for a moment
    std::optional<QPoint> mistoPredSkrytim_; // the frame's place when it was last hidden
    bool stavMinimalizovany_ = false; // the window state the program keeps: minimized or normal
    bool nastavujiStav_ = false;
    int pocetBuzeni_ = 0;
    bool spanekOhlasen_ = false; // a sleep announced and not yet accounted for
    bool probuzeni_ = false;     // the wake-up after it announced
    bool cekaNaDuvod_ = false;   // a missed alarm waits a moment for the login manager's word
    std::unique_ptr<WakeKeeper> vzbuzeniPocitace_; // the machine's wake before the next alarm
};

} // namespace tikos
