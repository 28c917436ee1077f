/*
 * Builds and runs a small dialog with a version line, a fixed note and an account field. The
 * constructor fills in what stays the same and puts an event filter on the window and its child
 * widgets; ukazat adds the version text at each showing. The button and the Enter and Escape keys
 * both end in close().
 */
#include "ui/Nova_verze_f.h"

#include "ui/dialogs.h"

#include "build_settings.h"
#include "core/about_texts.h"
#include "core/alarm_fields.h"
#include "ui/Tikos_f.h"
#include "ui/message_boxes.h"
#include "ui/window_set.h"
#include "ui_Nova_verze_f.h"

#include <QApplication>
#include <QKeyEvent>

namespace tikos {
namespace {

QFont tahoma(int pixels) {
    return pixelFont(QStringLiteral("Tahoma"), pixels);
}

} // namespace

TFormNovaVerze::TFormNovaVerze(WindowSet& okna, Services services)
    : okna_(okna), services_(std::move(services)), ui_(std::make_unique<Ui::TFormNovaVerze>()) {
    ui_->setupUi(this);
    setUpWhiteDialog(this, 571, 188);
    setFont(tahoma(11));
    ui_->Label1->setFont(tahoma(24));
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->Label2, ui_->Label3, ui_->Label6}) {
        l->setFont(tahoma(13));
    }
    // The rule: a one-pixel shape drawn with the black outline.
    QPalette rule = ui_->Shape1->palette();
    rule.setColor(QPalette::Window, Qt::black);
    ui_->Shape1->setPalette(rule);
    // A child widget leaves its background unpainted by default, so without this the black set in
    // the palette would not fill the shape.
    ui_->Shape1->setAutoFillBackground(true);

    // The note's CRs become LFs because a label breaks lines at LF.
    ui_->Label6->setText(
        QString::fromStdString(newVersionNoteText()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    ui_->Edit1->setText(QString::fromUtf8(build::kDonationAccount));
    // Label3 is left out here: its text arrives in ukazat, which sizes it there.
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->Label2, ui_->Label6}) {
        l->adjustSize();
    }

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    // Covers only the widgets that exist by now, so it must follow setupUi; a child created later
    // would need its own filter.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }
    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { guarded([&] { Button1Click(); }); });
}

// Defined here, where the Ui class is complete; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
TFormNovaVerze::~TFormNovaVerze() = default;

void TFormNovaVerze::ukazat(const QString& verzeSDatem) {
    ui_->Label3->setText(verzeSDatem);
    ui_->Label3->adjustSize();
    // A screen reader opening a dialog reads its labels of three words and more: the version, a
    // label of its own, would be lost. The sentence before it reads whole, version included.
    ui_->Label2->setAccessibleName(ui_->Label2->text() + verzeSDatem);
    showCentredOver(this, okna_.Form1.get());
    ui_->Button1->setFocus(Qt::OtherFocusReason);
}

void TFormNovaVerze::Button1Click() {
    close();
}

// Setting key to 0 tells eventFilter that the press was used up.
void TFormNovaVerze::FormKeyPress(char32_t& key) {
    if (key == kCharEnter || key == kCharEsc) {
        key = 0;
        close();
    }
}

bool TFormNovaVerze::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (keyArrivesFirstAt(watched, this)) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            char32_t key = 0;
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                key = kCharEnter;
            } else if (k == Qt::Key_Escape) {
                key = kCharEsc;
            }
            if (key != 0) {
                guarded([&] { FormKeyPress(key); });
                // Escape, for example, comes back as 0 and stops here, while a letter never sets
                // key and goes on to the focused control.
                if (key == 0) {
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* TFormNovaVerze::Label1() const {
    return ui_->Label1;
}
QLabel* TFormNovaVerze::Label2() const {
    return ui_->Label2;
}
QLabel* TFormNovaVerze::Label3() const {
    return ui_->Label3;
}
QLabel* TFormNovaVerze::Label6() const {
    return ui_->Label6;
}
QFrame* TFormNovaVerze::Shape1() const {
    return ui_->Shape1;
}
QLineEdit* TFormNovaVerze::Edit1() const {
    return ui_->Edit1;
}
QPushButton* TFormNovaVerze::Button1() const {
    return ui_->Button1;
}

} // namespace tikos
