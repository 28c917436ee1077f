#include "ui/about_window.h"

#include "ui/dialogs.h"

#include "build_settings.h"
#include "core/about_texts.h"
#include "core/alarm_fields.h"
#include "ui/accessibility.h"
#include "ui/message_boxes.h"
#include "ui_about_window.h"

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

AboutWindow::AboutWindow(Services services, Updater& updater, const QString& datedVersion,
                         const QWidget* centreOver)
    : services_(std::move(services)), updater_(updater), centreOver_(centreOver),
      ui_(std::make_unique<Ui::AboutWindow>()) {
    ui_->setupUi(this);
    updater_.setWindow(this);
    setUpWhiteDialog(this, 492, 233);
    setFont(tahoma(11));
    QFont title = tahoma(32);
    title.setStyleStrategy(QFont::PreferAntialias);
    ui_->titleLabel->setFont(title);
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->versionLabel, ui_->statusLabel,
                                                    ui_->noteLabel, ui_->emailLink, ui_->webLink}) {
        l->setFont(tahoma(13));
    }
    // The grey band behind the buttons, in the button face colour, outline included.
    QPalette band = ui_->band->palette();
    band.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    ui_->band->setPalette(band);
    ui_->band->setAutoFillBackground(true);
    ui_->band->lower();

    // The two links are reached by Tab as well and read as links, by their texts.
    for (QLabel* l : {ui_->emailLink, ui_->webLink}) {
        setAccessibleRole(l, QAccessible::Link);
    }

    // Key preview: the window sees every key before the control that has the focus.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }

    closeTimer_ = new QTimer(this);
    closeTimer_->setInterval(100);
    connect(closeTimer_, &QTimer::timeout, this,
            [this] { guarded([&] { closeAfterDownload(); }); });
    statusTimer_ = new QTimer(this);
    statusTimer_->setInterval(1);
    connect(statusTimer_, &QTimer::timeout, this, [this] { guarded([&] { showCheckResult(); }); });

    connect(ui_->closeButton, &QPushButton::clicked, this,
            [this] { guarded([&] { onCloseClicked(); }); });
    connect(ui_->checkVersionButton, &QPushButton::clicked, this,
            [this] { guarded([&] { onCheckVersionClicked(); }); });

    // The update state reports to this window, which shows what it reports.
    connect(&updater_, &Updater::checkEnded, statusTimer_, qOverload<>(&QTimer::start));
    connect(&updater_, &Updater::checkRunningChanged, this, &AboutWindow::showCheckRunning);
    // The download answers in the status line; while it runs, and once a build waits for the
    // end of the program, the button has nothing to start.
    connect(&updater_, &Updater::downloadStatusChanged, this, [this](const QString& state) {
        showStatus(state);
        ui_->checkVersionButton->setEnabled(!updater_.downloadRunning() &&
                                            !updater_.updateDownloaded());
    });
    connect(&updater_, &Updater::downloadEndedBeforeQuit, this, [this](Updater::DownloadEnd end) {
        if (end != Updater::DownloadEnd::WriteFailed) {
            closeTimer_->start();
        }
        emit quitRequested();
    });

    guarded([&] { setUp(datedVersion); });
}

AboutWindow::~AboutWindow() = default;

void AboutWindow::setUp(const QString& datedVersion) {
    ui_->donationAccountField->setText(QString::fromUtf8(build::kDonationAccount));
    ui_->versionLabel->setText(QStringLiteral("Verze: ") + datedVersion);
    // Read whole by a screen reader also where the version is one word: it skips a dialog's
    // labels of fewer than three, and the title above says only "Tikoš".
    ui_->versionLabel->setAccessibleName(QStringLiteral("Verze programu Tikoš: ") + datedVersion);
    ui_->noteLabel->setText(displayed(aboutNoteText(build::kAuthorName)));
    ui_->emailLink->setText(QString::fromUtf8(build::kMakerEmail));
    ui_->webLink->setText(QString::fromUtf8(build::kMakerWeb));
    for (QLabel* l : std::initializer_list<QLabel*>{ui_->titleLabel, ui_->versionLabel,
                                                    ui_->noteLabel, ui_->emailLink, ui_->webLink}) {
        l->adjustSize();
    }
    ui_->emailLink->setAccessibleName(ui_->emailLink->text());
    ui_->webLink->setAccessibleName(ui_->webLink->text());
}

void AboutWindow::present() {
    showCentredOver(this, centreOver_);
}

void AboutWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        guarded([this] { onShow(); });
    }
}

// The window opens at once; a check it starts shows its result when it ends.
void AboutWindow::onShow() {
    ui_->closeButton->setFocus(Qt::OtherFocusReason);
    if (updater_.versionStatus() == 2) {
        updater_.checkForNewVersion();
    }
}

void AboutWindow::onKeyPress(char32_t& key) {
    if (key == kCharEsc) {
        close();
    }
}

void AboutWindow::onCloseClicked() {
    close();
}

void AboutWindow::onCheckVersionClicked() {
    if (updater_.versionStatus() == 0) {
        updater_.startUpdate();
    } else {
        updater_.checkForNewVersion();
    }
}

void AboutWindow::checkForNewVersion() {
    updater_.checkForNewVersion();
}

void AboutWindow::openEmailLink() const {
    services_.openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(build::kMakerEmail)));
}

void AboutWindow::openWebLink() const {
    services_.openUrl(QUrl(QString::fromUtf8(build::kMakerWeb)));
}

// The hover look: the link turns blue and the whole window shows the hand pointer.
void AboutWindow::onEmailLinkEnter() {
    setTextColour(ui_->emailLink, QColor(0, 0, 255));
    setCursor(Qt::PointingHandCursor);
}
void AboutWindow::onEmailLinkLeave() {
    setTextColour(ui_->emailLink, Qt::black);
    setCursor(Qt::ArrowCursor);
}
void AboutWindow::onWebLinkEnter() {
    setTextColour(ui_->webLink, QColor(0, 0, 255));
    setCursor(Qt::PointingHandCursor);
}
void AboutWindow::onWebLinkLeave() {
    setTextColour(ui_->webLink, Qt::black);
    setCursor(Qt::ArrowCursor);
}

// A link that has the keyboard focus looks as under the mouse, blue, and is underlined besides:
// the focus mark of a control that draws no frame.
void AboutWindow::markLink(QLabel* link) {
    const bool focused = link->hasFocus();
    setTextColour(link, focused || link == underMouse_ ? QColor(0, 0, 255) : QColor(Qt::black));
    QFont font = link->font();
    font.setUnderline(focused);
    link->setFont(font);
}

// Nothing stops this timer: while it runs, every showing of the window ends at its next tick.
void AboutWindow::closeAfterDownload() {
    close();
}

// While a check runs, which takes up to half a minute with the servers away, the status line says
// so and the version button waits. At the end the status of the check replaces the line (see
// showCheckResult); a check that ended without one (an answer that was not a number) gives back the
// line it found.
void AboutWindow::showCheckRunning(bool running) {
    if (running) {
        statusBeforeCheck_ = ui_->statusLabel->text();
        showStatus(QString::fromUtf8(kCheckRunningText));
    } else if (!statusTimer_->isActive()) {
        showStatus(statusBeforeCheck_);
    }
    ui_->checkVersionButton->setEnabled(!running);
}

// The status line sizes itself to its text, as the other labels do, up to two lines across the
// window: the row below it is free up to the note. Its text is its accessible name, and the
// label tells assistive technology when it changes, so that a screen reader speaks it.
void AboutWindow::showStatus(const QString& text) {
    QLabel* l = ui_->statusLabel;
    if (l->text() == text) {
        return;
    }
    l->setText(text);
    QAccessibleEvent changed(l, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    l->setWordWrap(false);
    l->adjustSize();
    const int widest = width() - 2 * l->x();
    if (l->width() > widest) {
        l->setWordWrap(true);
        l->resize(widest, l->heightForWidth(widest));
    }
}

void AboutWindow::showCheckResult() {
    statusTimer_->stop();
    const int state = updater_.versionStatus();
    showStatus(QString::fromStdString(versionStatusText(state)));
    if (state == 0) {
        ui_->checkVersionButton->setText(QStringLiteral("Aktualizovat"));
    } else if (state == 1) {
        ui_->checkVersionButton->hide();
    }
}

// --- Key preview and the links -----------------------------------------------------------------

bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!keyArrivesFirstAt(watched, this)) {
            break;
        }
        const int code = static_cast<QKeyEvent*>(event)->key();
        char32_t key = code == Qt::Key_Escape ? kCharEsc : 0;
        if (key != 0) {
            guarded([&] { onKeyPress(key); });
            break;
        }
        // Enter and Space open a focused link, as a click does.
        if ((code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Space) &&
            (watched == ui_->emailLink || watched == ui_->webLink)) {
            guarded([&] { watched == ui_->emailLink ? openEmailLink() : openWebLink(); });
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == ui_->emailLink || watched == ui_->webLink) {
            markLink(static_cast<QLabel*>(watched));
        }
        break;
    case QEvent::Enter:
        if (watched == ui_->emailLink || watched == ui_->webLink) {
            underMouse_ = static_cast<QLabel*>(watched);
        }
        if (watched == ui_->emailLink) {
            onEmailLinkEnter();
        } else if (watched == ui_->webLink) {
            onWebLinkEnter();
        }
        break;
    case QEvent::Leave:
        if (watched == underMouse_) {
            underMouse_ = nullptr;
        }
        if (watched == ui_->emailLink) {
            onEmailLinkLeave();
            markLink(ui_->emailLink);
        } else if (watched == ui_->webLink) {
            onWebLinkLeave();
            markLink(ui_->webLink);
        }
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton && label != nullptr &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == ui_->emailLink) {
                guarded([&] { openEmailLink(); });
            } else if (label == ui_->webLink) {
                guarded([&] { openWebLink(); });
            }
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* AboutWindow::titleLabel() const {
    return ui_->titleLabel;
}
QLabel* AboutWindow::versionLabel() const {
    return ui_->versionLabel;
}
QLabel* AboutWindow::statusLabel() const {
    return ui_->statusLabel;
}
QLabel* AboutWindow::noteLabel() const {
    return ui_->noteLabel;
}
QLabel* AboutWindow::emailLink() const {
    return ui_->emailLink;
}
QLabel* AboutWindow::webLink() const {
    return ui_->webLink;
}
QFrame* AboutWindow::band() const {
    return ui_->band;
}
QPushButton* AboutWindow::closeButton() const {
    return ui_->closeButton;
}
QPushButton* AboutWindow::checkVersionButton() const {
    return ui_->checkVersionButton;
}
QLineEdit* AboutWindow::donationAccountField() const {
    return ui_->donationAccountField;
}

} // namespace tikos
