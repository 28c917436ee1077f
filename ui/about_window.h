#pragma once

#include "ui/services.h"
#include "ui/updater.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Ui {
class AboutWindow;
}

namespace tikos {

// The About window: version, update state, contact links. It shows the update state of the whole
// program (Updater, which the program owns), starts the check and the download and shows their
// results; the questions and notices of the update come up over it.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // Runs setUp before returning. datedVersion: "Verze: " follows it; centreOver: the window
    // it shows over.
    AboutWindow(Services services, Updater& updater, const QString& datedVersion,
                const QWidget* centreOver);
    ~AboutWindow() override;

    // The update check and the download, whose results this window shows.
    [[nodiscard]] Updater& updater() { return updater_; }

    // Runs the update check; the start-up starts it through here.
    void checkForNewVersion();

    // Shows the window modally, centred over the main window. It does not wait for the window
    // to close: the application-modal window keeps the other windows from input meanwhile.
    void present();

    void onCloseClicked();
    void onCheckVersionClicked();
    void openEmailLink() const;
    void openWebLink() const;
    void closeAfterDownload();
    void showCheckResult();

    // Controls, for the other windows and for tests.
    [[nodiscard]] QLabel* titleLabel() const;
    [[nodiscard]] QLabel* versionLabel() const;
    [[nodiscard]] QLabel* statusLabel() const;
    [[nodiscard]] QLabel* noteLabel() const;
    [[nodiscard]] QLabel* emailLink() const;
    [[nodiscard]] QLabel* webLink() const;
    [[nodiscard]] QFrame* band() const;
    [[nodiscard]] QPushButton* closeButton() const;
    [[nodiscard]] QPushButton* checkVersionButton() const;
    [[nodiscard]] QLineEdit* donationAccountField() const;
    [[nodiscard]] QTimer* closeTimer() const { return closeTimer_; }
    [[nodiscard]] QTimer* statusTimer() const { return statusTimer_; }

signals:
    // The user asked to quit while the download ran, and it has ended: the close goes through
    // now, running the script if a build is waiting.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp(const QString& datedVersion);
    void onShow();
    void onKeyPress(char32_t& key);
    void onEmailLinkEnter();
    void onEmailLinkLeave();
    void onWebLinkEnter();
    void onWebLinkLeave();
    void markLink(QLabel* link);
    void showCheckRunning(bool running);
    void showStatus(const QString& text);

    Services services_;
    Updater& updater_;
    const QWidget* centreOver_;
    std::unique_ptr<Ui::AboutWindow> ui_;
    QTimer* closeTimer_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    QString statusBeforeCheck_;    // the status line as a running check found it
    QLabel* underMouse_ = nullptr; // the link under the mouse, if any
};

} // namespace tikos
