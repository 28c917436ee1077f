#pragma once

#include "ui/updater.h"
#include "ui/services.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Ui {
class TForm4;
}

namespace tikos {

class WindowSet;

// The About window: version, update state, contact links. It owns the update state of the whole
// program (Aktualizace), starts the check and the download and shows their results.
class TForm4 : public QWidget {
    Q_OBJECT
public:
    // Runs FormCreate before returning; the main window exists and knows the version.
    TForm4(WindowSet& okna, Services services);
    ~TForm4() override;

    // The update check and the download, whose results this window shows.
    [[nodiscard]] Aktualizace& aktualizace() { return *aktualizace_; }

    // Runs the update check; the other windows start it through here.
    void Zjistit_novou_verzi();

    // Shows the window modally, centred over the main window. It does not wait for the window
    // to close: the application-modal window keeps the other windows from input meanwhile.
    void ukazat();

    void Button1Click();
    void Button3Click();
    void Label5Click();
    void Label6Click();
    void Timer1Timer();
    void Timer2Timer();

    // Controls, for the other windows and for tests.
    [[nodiscard]] QLabel* Label1() const;
    [[nodiscard]] QLabel* Label2() const;
    [[nodiscard]] QLabel* Label3() const;
    [[nodiscard]] QLabel* Label4() const;
    [[nodiscard]] QLabel* Label5() const;
    [[nodiscard]] QLabel* Label6() const;
    [[nodiscard]] QFrame* Shape1() const;
    [[nodiscard]] QPushButton* Button1() const;
    [[nodiscard]] QPushButton* Button3() const;
    [[nodiscard]] QLineEdit* Edit1() const;
    [[nodiscard]] QTimer* Timer1() const { return timer1_; }
    [[nodiscard]] QTimer* Timer2() const { return timer2_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormKeyPress(char32_t& key);
    void Label5MouseEnter();
    void Label5MouseLeave();
    void Label6MouseEnter();
    void Label6MouseLeave();
    void ukazatOdkaz(QLabel* odkaz);
    void ukazatBehKontroly(bool bezi);
    void ukazatStav(const QString& text);

    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm4> ui_;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    QString stavPredKontrolou_; // the status line as a running check found it
    QLabel* podMysi_ = nullptr; // the link under the mouse, if any

    std::unique_ptr<Aktualizace> aktualizace_;
};

} // namespace tikos
