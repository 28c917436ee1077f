#pragma once

#include "ui/services.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFormNovaVerze;
}

namespace tikos {

class WindowSet;

// The notice at the first start after an update: which version is now installed.
class TFormNovaVerze : public QWidget {
    Q_OBJECT
public:
    TFormNovaVerze(WindowSet& okna, Services services);
    ~TFormNovaVerze() override;

    // Puts the installed version with its date into Label3 and shows the window modally,
    // centred over the main window. It does not wait for the window to close: being
    // application-modal, it keeps the other windows from input until then.
    void ukazat(const QString& verzeSDatem);

    void Button1Click();

    // Controls, for tests.
    [[nodiscard]] QLabel* Label1() const;
    [[nodiscard]] QLabel* Label2() const;
    [[nodiscard]] QLabel* Label3() const;
    [[nodiscard]] QLabel* Label6() const;
    [[nodiscard]] QFrame* Shape1() const;
    [[nodiscard]] QLineEdit* Edit1() const;
    [[nodiscard]] QPushButton* Button1() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter and Esc close the window; clearing the key keeps it from every control.
    void FormKeyPress(char32_t& key);

    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TFormNovaVerze> ui_;
};

} // namespace tikos
