#include "ui/window_set.h"

#include "ui/new_version_window.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/alarm_alert_window.h"

#include <QGuiApplication>
#include <QScreen>

namespace tikos {

void initResources();

WindowSet::WindowSet(const Services& services) {
    initResources();
    Form1 = std::make_unique<TForm1>(*this, services);
    Form2 = std::make_unique<TForm2>(*this, services);
    Form3 = std::make_unique<TForm3>(*this, services);
    Form4 = std::make_unique<TForm4>(*this, services);
    FormNovaVerze = std::make_unique<TFormNovaVerze>(*this, services);
}

WindowSet::~WindowSet() {
    FormNovaVerze.reset();
    Form4.reset();
    Form3.reset();
    Form2.reset();
    Form1.reset();
}

void WindowSet::showMainWindow() {
    Form1->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = Form1->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        Form1->move(frame.topLeft());
    }
    Form1->show();
}

} // namespace tikos
