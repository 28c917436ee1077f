#pragma once

#include "ui/services.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class NewVersionWindow;
}

namespace tikos {

// The notice at the first start after an update: which version is now installed.
class NewVersionWindow : public QWidget {
    Q_OBJECT
public:
    // centreOver: the window it shows over.
    NewVersionWindow(Services services, const QWidget* centreOver);
    ~NewVersionWindow() override;

    // Puts the installed version with its date into versionLabel and shows the window modally,
    // centred over the main window. It does not wait for the window to close: being
    // application-modal, it keeps the other windows from input until then.
    void present(const QString& datedVersion);

    void onCloseClicked();

    // Controls, for tests.
    [[nodiscard]] QLabel* titleLabel() const;
    [[nodiscard]] QLabel* introLabel() const;
    [[nodiscard]] QLabel* versionLabel() const;
    [[nodiscard]] QLabel* noteLabel() const;
    [[nodiscard]] QFrame* band() const;
    [[nodiscard]] QLineEdit* donationAccountField() const;
    [[nodiscard]] QPushButton* closeButton() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter and Esc close the window; clearing the key keeps it from every control.
    void onKeyPress(char32_t& key);

    Services services_;
    const QWidget* centreOver_;
    std::unique_ptr<Ui::NewVersionWindow> ui_;
};

} // namespace tikos
