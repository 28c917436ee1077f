#include "ui/dialogs.h"

#include "ui/accessibility.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

namespace tikos {

QFont pixelFont(const QString& family, int pixels, bool bold) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void setUpWhiteDialog(QWidget* dialog, int width, int height) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFixedSize(width, height);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
    // A dialog to assistive technology too, named by its title.
    setAccessibleRole(dialog, QAccessible::Dialog);
    // Enter presses the focused button, as Space does, where the window's own keys leave Enter
    // alone: a button outside a QDialog takes Enter only as an automatic default.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
}

void showCentredOver(QWidget* window, const QWidget* over) {
    window->adjustSize();
    (void)window->winId(); // the frame's size is known once the native window exists
    QRect frame = window->frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    window->move(frame.topLeft());
    window->show();
    window->raise();
    window->activateWindow();
}

bool keyArrivesFirstAt(const QObject* watched, const QWidget* window) {
    if (watched != window) {
        return true;
    }
    const QWidget* focus = QApplication::focusWidget();
    return focus == nullptr || focus->window() != window;
}

} // namespace tikos
