#pragma once

#include "platform/wake_service.h"
#include "ui/services.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QRadioButton;

namespace Ui {
class TForm3;
}

namespace tikos {

class WindowSet;
class ColorButton;

// The settings window: alert style, remembering the alarm time, waking the computer for the
// alarm, the store, the alert colour.
// It is created once and hidden, never destroyed, when closed.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3(WindowSet& okna, Services services);
    ~TForm3() override;

    // The holder of the alert colour for the whole program.
    [[nodiscard]] ColorButton* ButtonColor1() const;
    [[nodiscard]] QCheckBox* cela_obrazovka1() const;
    [[nodiscard]] QCheckBox* pamatovat_cas_buzeni1() const;
    [[nodiscard]] QCheckBox* probudit_pocitac1() const;
    [[nodiscard]] QRadioButton* RadioButton1() const;
    [[nodiscard]] QRadioButton* RadioButton2() const;

    // Shows the window, or raises it when it is open; centred over the main window the first time.
    void ukazat();

    // Why the machine cannot be woken, beside the choice, for as long as it is so.
    void ukazatStavBuzeni(platform::WakeResult stav);
    // The notice of a wake that cannot be held, in a box beside this window; one box at a time.
    void oznamitBuzeni(const QString& text);
    [[nodiscard]] QLabel* probudit_duvod1() const;
    [[nodiscard]] QMessageBox* oznameniBuzeni() const { return oznameniBuzeni_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void cela_obrazovka1Click();
    void pamatovat_cas_buzeni1Click();
    void probudit_pocitac1Click();
    void RadioButton1Click();
    void RadioButton2Click();

    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm3> ui_;
    bool uzZobrazeno_ = false;
    bool vytvarim_ = false; // the creation sets the controls; the user has not switched anything
    QPointer<QMessageBox> oznameniBuzeni_; // the wake notice while it is open
};

} // namespace tikos
