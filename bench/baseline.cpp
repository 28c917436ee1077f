// The benchmark's baseline: the barest Qt 6 clock of Tikoš's shape, one 398×114 window with one
// label that shows the seconds of the wall clock, rewritten at each change of second by a timer
// aimed just past it, and a tray icon. Minimized, the window goes to the tray; a click on the icon
// brings it back. Tikoš's figures are read against this program's.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

constexpr int kSlackMs = 1;

int msUntilNextSecond() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return static_cast<int>(1000 - now % 1000);
}

// A window that hides to the tray when it is minimized.
class ClockWindow final : public QLabel {
protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && isVisible() &&
            (windowState() & Qt::WindowMinimized)) {
            QTimer::singleShot(0, this, [this] {
                setWindowState(windowState() & ~Qt::WindowMinimized);
                hide();
            });
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ClockWindow label;
    label.setWindowTitle(QStringLiteral("tikos-bench-baseline"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(72);
    label.setFont(font);
    label.setAlignment(Qt::AlignCenter);
    label.setFixedSize(398, 114);

    QPixmap picture(22, 22);
    picture.fill(Qt::blue);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.setToolTip(QStringLiteral("tikos-bench-baseline"));
    QObject::connect(&tray, &QSystemTrayIcon::activated, &label, [&] {
        label.show();
        label.raise();
    });
    tray.show();

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    const auto tick = [&] {
        label.setText(QTime::currentTime().toString(QStringLiteral("ss")));
        timer.start(msUntilNextSecond() + kSlackMs);
    };
    QObject::connect(&timer, &QTimer::timeout, &label, tick);
    tick();

    label.show();
    return app.exec();
}
