/*
 * Fills and shows a fixed notice about the installed version, with a note and a donation account
 * to copy from. The constructor does the work that is the same at each showing: fonts, colours,
 * fixed texts and key filters. present then adds the version, so it can be called again on the
 * same window with another text. The button and the Enter and Esc keys both end in close, and
 * errors on either path are caught by guarded.
 */
#include "ui/new_version_window.h"

#include "ui/dialogs.h"

#include "build_settings.h"
#include "core/about_texts.h"
#include "core/alarm_fields.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/window_set.h"
#include "ui_new_version_window.h"

#include <QApplication>
#include <QKeyEvent>

namespace tikos {
namespace {

QFont tahoma(int pixels) {
    return pixelFont(QStringLiteral("Tahoma"), pixels);
}

} // namespace

NewVersionWindow::NewVersionWindow(WindowSet& windows, Services services)
    : windows_(windows), services_(std::move(services)),
      ui_(std::make_unique<Ui::NewVersionWindow>()) {
    ui_->setupUi(this);
    setUpWhiteDialog(this, 571, 188);
    setFont(tahoma(11));
    ui_->titleLabel->setFont(tahoma(24));
    for (QLabel* l :
         std::initializer_list<QLabel*>{ui_->introLabel, ui_->versionLabel, ui_->noteLabel}) {
        l->setFont(tahoma(13));
    }
    // The rule: a one-pixel shape drawn with the black outline.
    QPalette rule = ui_->band->palette();
    rule.setColor(QPalette::Window, Qt::black);
    ui_->band->setPalette(rule);
    // A child widget doesn't paint its palette background by itself; without this the black would
    // not show.
    ui_->band->setAutoFillBackground(true);

    // The note's lines are parted by carriage returns; they become line feeds, at which the label
    // breaks.
    ui_->noteLabel->setText(
        QString::fromStdString(newVersionNoteText()).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    ui_->donationAccountField->setText(QString::fromUtf8(build::kDonationAccount));
    // Sized only now, since the size follows from the font and the text set above. versionLabel
    // waits for present, which brings its text.
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->introLabel, ui_->noteLabel}) {
        l->adjustSize();
    }

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    // This reaches only the children that exist now, so it must come after setupUi; a control
    // added later needs its own filter.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }
    connect(ui_->closeButton, &QPushButton::clicked, this,
            [this] { guarded([&] { onCloseClicked(); }); });
}

NewVersionWindow::~NewVersionWindow() = default;

void NewVersionWindow::present(const QString& datedVersion) {
    ui_->versionLabel->setText(datedVersion);
    ui_->versionLabel->adjustSize();
    // A screen reader opening a dialog reads its labels of three words and more: the version, a
    // label of its own, would be lost. The sentence before it reads whole, version included.
    ui_->introLabel->setAccessibleName(ui_->introLabel->text() + datedVersion);
    showCentredOver(this, windows_.mainWindow.get());
    ui_->closeButton->setFocus(Qt::OtherFocusReason);
}

void NewVersionWindow::onCloseClicked() {
    close();
}

void NewVersionWindow::onKeyPress(char32_t& key) {
    if (key == kCharEnter || key == kCharEsc) {
        // Cleared before the close, so that the key is still swallowed if closing throws and
        // guarded reports the error.
        key = 0;
        close();
    }
}

bool NewVersionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        if (keyArrivesFirstAt(watched, this)) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            char32_t key = 0;
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                key = kCharEnter;
            } else if (k == Qt::Key_Escape) {
                key = kCharEsc;
            }
            // Zero stands for a key of no interest here, which goes on to its control. Esc becomes
            // kCharEsc; onKeyPress sets it back to 0 through the reference, and true then stops
            // the event.
            if (key != 0) {
                guarded([&] { onKeyPress(key); });
                if (key == 0) {
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* NewVersionWindow::titleLabel() const {
    return ui_->titleLabel;
}
QLabel* NewVersionWindow::introLabel() const {
    return ui_->introLabel;
}
QLabel* NewVersionWindow::versionLabel() const {
    return ui_->versionLabel;
}
QLabel* NewVersionWindow::noteLabel() const {
    return ui_->noteLabel;
}
QFrame* NewVersionWindow::band() const {
    return ui_->band;
}
QLineEdit* NewVersionWindow::donationAccountField() const {
    return ui_->donationAccountField;
}
QPushButton* NewVersionWindow::closeButton() const {
    return ui_->closeButton;
}

} // namespace tikos
