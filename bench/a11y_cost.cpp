// tikos-bench-a11y: what it costs to give the clock face an accessible name that reads the time,
// renewed at every tick: one setAccessibleName with the time text on the main window's central
// widget. Measured with no screen reader (the usual case: the name is only stored), and with the
// work a screen reader's bridge adds in the program for each change: the widget's accessible
// interface is looked up and its name read back (the message to the reader itself not included).
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTime>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

int nameReads = 0;

double nsPerChange(QWidget& face, int rounds, bool readBack) {
    QTime t(0, 0, 0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        t = t.addSecs(1);
        face.setAccessibleName(t.toString(QStringLiteral("HH:mm:ss")));
        if (readBack) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&face)) {
                nameReads += static_cast<int>(iface->text(QAccessible::Name).size());
            }
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / rounds;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget face;
    layout->addWidget(&face);
    for (int i = 0; i < 8; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("0")));
    }
    window.show();
    QApplication::processEvents();

    constexpr int kRounds = 200000;
    nsPerChange(face, 1000, true); // warm-up
    const double quiet = nsPerChange(face, kRounds, false);
    const double read = nsPerChange(face, kRounds, true);
    std::printf("accessible name per tick: %.0f ns without a screen reader, %.0f ns when a "
                "reader's bridge reads it back (%d characters read)\n",
                quiet, read, nameReads);
    return 0;
}
