#include "ui/Tikos_f.h"
#include "ui/application.h"
#include "ui/caret_blink.h"
#include "ui/services.h"
#include "ui/window_set.h"

#include <QIcon>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT ask the main window to close, like its close button, so that the settings
// are saved as at any close.
void closeOnSignals(tikos::TForm1& form) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
        char c = 0;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        form.close();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// Every paint through X11 shared memory brings a completion event back from the X server, which
// wakes the toolkit's reader thread and then the main thread: two extra wake-ups a second for a
// window whose tick changes one small picture. Plain image transfers cost the same CPU here.
// A user who sets the variable keeps the choice.
void quietPaints() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", "1");
    }
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {256, 64, 48, 32, 24, 16}) {
        icon.addFile(QStringLiteral(":/icons/MAINICON/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    quietPaints();
    tikos::TikosApplication app(argc, argv);
    app.setWindowIcon(applicationIcon());
    const tikos::CaretBlinkPause caretBlink;

    tikos::WindowSet okna(tikos::Services::system());
    tikos::TForm1& main = *okna.Form1;
    QObject::connect(&main, &tikos::TForm1::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    closeOnSignals(main);
    // Log-off or shut-down asks whether the program may end: the same close path.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &main,
                     [&main](QSessionManager& manager) {
                         if (!main.close()) {
                             manager.cancel();
                         }
                     });

    okna.showMainWindow();
    return app.exec();
}
