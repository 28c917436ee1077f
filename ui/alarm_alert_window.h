#pragma once

#include "ui/services.h"

#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class TForm2;
}

namespace tikos {

class WindowSet;

// The alert window: the product word and the alarm time in very large letters over the whole of
// one monitor, the one that holds the main window, for five seconds. Keys and clicks do nothing;
// only its timer ends it.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(WindowSet& okna, Services services);
    ~TForm2() override;

    // Shows the window over the whole monitor; a window already up stays as it is.
    void ukazat();

    // Ends the alert: hides this window and shows the main window.
    void Timer1Timer();

    [[nodiscard]] QLabel* Label1() const;
    [[nodiscard]] QLabel* Label2() const;
    [[nodiscard]] QTimer* Timer1() const { return timer1_; }

    // Where the monitor the alert covers lies on the desktop: the one that holds the main window
    // (the alarm has just shown it). Tests set their own.
    std::function<QRect()> obrazovka;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lays out and fills the window, each time it goes from hidden to shown.
    void FormShow();

    WindowSet& okna_;
    Services services_;
    std::unique_ptr<Ui::TForm2> ui_;
    QTimer* timer1_ = nullptr;
};

} // namespace tikos
