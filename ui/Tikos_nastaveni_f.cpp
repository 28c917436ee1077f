#include "ui/Tikos_nastaveni_f.h"

#include "platform/accessibility.h"
#include "ui/Tikos_f.h"
#include "ui/color_button.h"
#include "ui/dialogs.h"
#include "ui/message_boxes.h"
#include "ui/settings_stores.h"
#include "ui/wake_keeper.h"
#include "ui/window_set.h"
#include "ui_Tikos_nastaveni_f.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>

namespace tikos {

TForm3::TForm3(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    setFixedSize(241, 116);
    // A dialog named by its title to assistive technology; the radio pair is one group under the
    // label above it.
    platform::setAccessibleRole(this, QAccessible::Dialog);
    platform::setAccessibleRole(ui_->ukladat_do, QAccessible::Grouping);

    // A state set in code acts exactly as a click does, whenever it changes.
    connect(ui_->cela_obrazovka1, &QCheckBox::toggled, this,
            [this] { guarded([&] { cela_obrazovka1Click(); }); });
    connect(ui_->pamatovat_cas_buzeni1, &QCheckBox::toggled, this,
            [this] { guarded([&] { pamatovat_cas_buzeni1Click(); }); });
    connect(ui_->probudit_pocitac1, &QCheckBox::toggled, this,
            [this] { guarded([&] { probudit_pocitac1Click(); }); });
    connect(ui_->RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            guarded([&] { RadioButton1Click(); });
        }
    });
    connect(ui_->RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            guarded([&] { RadioButton2Click(); });
        }
    });
    guarded([this] { FormCreate(); });
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    vytvarim_ = true;
    const auto done = qScopeGuard([this] { vytvarim_ = false; });
    const SettingsState& s = okna_.nastaveni;
    ui_->cela_obrazovka1->setChecked(s.cela_obrazovka);
    ui_->pamatovat_cas_buzeni1->setChecked(s.pamatovat_cas);
    ui_->probudit_pocitac1->setChecked(s.budit_pocitac);
    ukazatStavBuzeni(okna_.Form1->vzbuzeniPocitace().state());
    // Selecting the store in use runs its switch: the store that is not in use is erased.
    if (s.ukladat_ini) {
        ui_->RadioButton1->setChecked(true);
    } else {
        ui_->RadioButton2->setChecked(true);
    }
}

void TForm3::cela_obrazovka1Click() {
    okna_.nastaveni.cela_obrazovka = ui_->cela_obrazovka1->isChecked();
}

void TForm3::pamatovat_cas_buzeni1Click() {
    okna_.nastaveni.pamatovat_cas = ui_->pamatovat_cas_buzeni1->isChecked();
}

// The main window's refresh holds or withdraws the wake by this choice. A user who ticks it hears
// why, should the wake then fail; the start only shows the reason beside the choice.
void TForm3::probudit_pocitac1Click() {
    okna_.nastaveni.budit_pocitac = ui_->probudit_pocitac1->isChecked();
    if (okna_.nastaveni.budit_pocitac && !vytvarim_) {
        okna_.Form1->vzbuzeniPocitace().chosenByUser();
    }
}

// The reason in a few words after the choice's caption; the whole notice as its tool tip, as
// the choice's description, which screen readers read with it, and as the short label's name: a
// screen reader opening the window reads its labels of three words and more only.
void TForm3::ukazatStavBuzeni(platform::WakeResult stav) {
    const QString kratce = wakeFailureShort(stav);
    const QString cele = wakeFailureNotice(stav);
    ui_->probudit_duvod1->setText(kratce.isEmpty() ? QString()
                                                   : QStringLiteral("(%1)").arg(kratce));
    ui_->probudit_duvod1->setToolTip(cele);
    ui_->probudit_duvod1->setAccessibleName(cele);
    ui_->probudit_duvod1->setVisible(!kratce.isEmpty());
    ui_->probudit_pocitac1->setToolTip(cele);
    ui_->probudit_pocitac1->setAccessibleDescription(cele);
}

void TForm3::oznamitBuzeni(const QString& text) {
    MessageBoxes::noticeBeside(oznameniBuzeni_, this, QStringLiteral("Tikoš"), text);
}

// A switch by the user writes the current settings into the chosen store before the store that
// is left is erased; the switch at creation only erases.
void TForm3::RadioButton1Click() {
    if (vytvarim_) {
        okna_.stores.switchToIni(okna_.nastaveni, nullptr);
        return;
    }
    const settings::CurrentValues values = okna_.Form1->currentSettingsValues();
    okna_.stores.switchToIni(okna_.nastaveni, &values);
}

void TForm3::RadioButton2Click() {
    if (vytvarim_) {
        okna_.stores.switchToRegistry(okna_.nastaveni, nullptr);
        return;
    }
    const settings::CurrentValues values = okna_.Form1->currentSettingsValues();
    okna_.stores.switchToRegistry(okna_.nastaveni, &values);
}

void TForm3::ukazat() {
    // Centred over the main window the first time; later where the user left it.
    if (!uzZobrazeno_) {
        uzZobrazeno_ = true;
        showCentredOver(this, okna_.Form1.get());
        return;
    }
    show();
    raise();
    activateWindow();
}

// Enter and Esc close the window, which hides it; the character goes on.
void TForm3::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        close();
    }
    QWidget::keyPressEvent(event);
}

ColorButton* TForm3::ButtonColor1() const {
    return ui_->ButtonColor1;
}
QCheckBox* TForm3::cela_obrazovka1() const {
    return ui_->cela_obrazovka1;
}
QCheckBox* TForm3::pamatovat_cas_buzeni1() const {
    return ui_->pamatovat_cas_buzeni1;
}
QCheckBox* TForm3::probudit_pocitac1() const {
    return ui_->probudit_pocitac1;
}
QLabel* TForm3::probudit_duvod1() const {
    return ui_->probudit_duvod1;
}
QRadioButton* TForm3::RadioButton1() const {
    return ui_->RadioButton1;
}
QRadioButton* TForm3::RadioButton2() const {
    return ui_->RadioButton2;
}

} // namespace tikos
