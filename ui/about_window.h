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

class WindowSet;

// The About window: version, update state, contact links. It owns the update state of the whole
// program (Updater), starts the check and the download and shows their results.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // Runs setUp before returning; the main window exists and knows the version.
    AboutWindow(WindowSet& windows, Services services);
    ~AboutWindow() override;

    // The update check and the download, whose results this window shows.
    [[nodiscard]] Updater& updater() { return *updater_; }

    // Runs the update check; the other windows start it through here.
    void checkForNewVersion();

    // Shows the window modally, centred over the main window. It does not wait for the window
    // to close: the application-modal window keeps the other windows from input meanwhile.
    void present();

    void onCloseClicked();
    void onCheckVersionClicked();
    void openEmailLink();
    void openWebLink();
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

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUp();
    void onShow();
    void onKeyPress(char32_t& key);
    void onEmailLinkEnter();
    void onEmailLinkLeave();
    void onWebLinkEnter();
    void onWebLinkLeave();
    void markLink(QLabel* link);
    void showCheckRunning(bool running);
    void showStatus(const QString& text);

    WindowSet& windows_;
    Services services_;
    std::unique_ptr<Ui::AboutWindow> ui_;
    QTimer* closeTimer_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    QString statusBeforeCheck_;    // the status line as a running check found it
    QLabel* underMouse_ = nullptr; // the link under the mouse, if any

    std::unique_ptr<Updater> updater_;
};

} // namespace tikos
