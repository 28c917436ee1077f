// The benchmark's baseline: the barest Qt 6 clock, one window with one label that shows the
// seconds of the wall clock, refreshed at each change of second by a timer aimed just past it.
// Tikoš's figures are read against this program's.
#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kSlackMs = 1;

int msUntilNextSecond() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return static_cast<int>(1000 - now % 1000);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("tikos-bench-baseline"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(72);
    label.setFont(font);
    label.setAlignment(Qt::AlignCenter);
    label.setFixedSize(160, 100);

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &label, [&] {
        label.setText(QTime::currentTime().toString(QStringLiteral("ss")));
        timer.start(msUntilNextSecond() + kSlackMs);
    });
    label.setText(QTime::currentTime().toString(QStringLiteral("ss")));
    timer.start(msUntilNextSecond() + kSlackMs);

    label.show();
    return app.exec();
}
