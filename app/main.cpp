#include "platform/bus_connector.h"
#include "platform/command_line.h"
#include "platform/desktop_session.h"
#include "platform/font_config.h"
#include "platform/memory.h"
#include "platform/single_instance.h"
#include "platform/sound.h"
#include "ui/application.h"
#include "ui/caret_blink.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/pictures.h"
#include "ui/program.h"
#include "ui/services.h"

#include <QIcon>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::array<int, 2> signalPipe{-1, -1};

// A session that ends (log-out, shut-down) gives its programs little time before it kills them.
constexpr std::chrono::milliseconds kSessionEndWithin{900};

void onSignal(int /*signal*/) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

void endWithinBound(std::chrono::milliseconds bound);

// SIGTERM, SIGHUP and SIGINT end the session: the main window closes as by its close button, so
// the settings are saved, but nothing waits for the user (an error is told on stderr), and the
// program ends within a second whatever it meets, a message box already open included.
void closeOnSignals(tikos::MainWindow& form) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe.data()) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, notifier] {
        char c = 0;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        notifier->setEnabled(false);
        endWithinBound(kSessionEndWithin);
        form.endSession();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        sigaction(signal, &sa, nullptr);
    }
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
    // The large sizes are drawn once; those shown at their size in layout pixels, at every ratio.
    QStringList files;
    for (int size : {256, 64}) {
        files << QStringLiteral(":/icons/MAINICON/%1.png").arg(size);
    }
    for (int size : {48, 32, 24, 16}) {
        files << tikos::picturesAtEveryRatio(QStringLiteral(":/icons/MAINICON/%1").arg(size));
    }
    return tikos::iconOfFiles(files);
}

// On a Wayland session the program runs through XWayland (see preferX11); the toolkit is told so
// on its own command line, which the programs started from Tikoš do not inherit.
std::vector<char*> toolkitArguments(int argc, char** argv) {
    static std::string platformOption = "-platform";
    static std::string x11 = "xcb";
    std::vector<char*> args(argv, argv + argc);
    if (tikos::platform::preferX11(std::vector<std::string>(argv, argv + argc),
                                   tikos::platform::currentSessionEnvironment())) {
        args.push_back(platformOption.data());
        args.push_back(x11.data());
    }
    return args;
}

// Once the main window has closed, its settings saved and any update started, a log-out must not
// wait for Tikoš: what is left (the windows and tray icon, the sound's worker, the bus connections,
// the toolkit) gets this long. Should it take longer, what it was waiting for is named on stderr
// and the program ends without it.
constexpr std::chrono::milliseconds kEndWithin{400};
// Once the windows are up and painted, what the start used and freed (the pictures as read, the
// fonts' tables, the settings) goes back to the system.
constexpr std::chrono::milliseconds kStartSettled{5000};
constexpr std::chrono::milliseconds kSessionBusWait{500};
std::atomic<const char*> endingStep{"the close of the main window"};

void endWithinBound(std::chrono::milliseconds bound) {
    std::thread([bound] {
        std::this_thread::sleep_for(bound);
        std::fprintf(stderr, "Tikoš: still ending after %lld ms, at %s; ended without waiting\n",
                     static_cast<long long>(bound.count()), endingStep.load());
        std::_Exit(0);
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    // A sound player started by the program itself: nothing else of the program runs.
    if (const auto status = tikos::platform::runSoundPlayer(argc, argv)) {
        return *status;
    }
    // --help and --version, and a start without any display, are answered before the toolkit
    // starts: it would abort where there is no display.
    if (const auto status = tikos::platform::answerCommandLine(argc, argv)) {
        return *status;
    }
    quietPaints();
    std::vector<char*> args = toolkitArguments(argc, argv);
    int argCount = static_cast<int>(args.size());
    args.push_back(nullptr);
    // Read while the toolkit connects to the display; the main window's layout needs the fonts.
    tikos::platform::FontConfigPreload fontConfig;
    tikos::TikosApplication app(argCount, args.data(), &fontConfig);
    // The installed menu entry is tikos.desktop: task bars and notifications find the program's
    // name and icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tikos"));
    tikos::platform::SingleInstance instance(tikos::platform::userRuntimeFolder());
    if (!instance.isFirst()) {
        return 0; // the running Tikoš shows its window
    }
    // A message bus that takes the connection and never answers holds nothing: each is asked on
    // a worker, and what needs one starts when it answers. A healthy session bus answers well
    // within this wait; one that does not is kept from the toolkit's own users of it.
    tikos::platform::startBusConnector(kSessionBusWait);
    QApplication::setWindowIcon(applicationIcon());
    tikos::platform::plainWindowClass();
    const tikos::CaretBlinkPause caretBlink;

    auto program = std::make_unique<tikos::Program>(tikos::Services::system());
    tikos::MainWindow& main = program->mainWindow();
    // The main window has closed: every event loop ends, a message box's too, without asking the
    // windows still open (a quit would, and a box refuses). A close during the start (a session
    // that ends while the start's error box is open) comes before the main event loop runs,
    // which would not see an end asked for earlier.
    bool closed = false;
    QObject::connect(&main, &tikos::MainWindow::closed, &app, [&closed] { closed = true; });
    QObject::connect(
        &main, &tikos::MainWindow::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    main.winId();
    tikos::platform::announceDesktopFile(main.windowHandle());
    closeOnSignals(main);
    QObject::connect(&instance, &tikos::platform::SingleInstance::activationRequested, &main,
                     [&main] { tikos::guarded([&] { main.bringForward(); }); });
    // Log-off or shut-down asks whether the program may end: the same close path.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &main,
                     [&main](QSessionManager& manager) {
                         if (!main.close()) {
                             manager.cancel();
                         }
                     });

    program->showMainWindow();
    QTimer::singleShot(kStartSettled, &app, &tikos::platform::returnFreedMemory);
    const int result = closed ? 0 : QApplication::exec();
    endWithinBound(kEndWithin);
    endingStep = "the windows, the tray icon and the sound";
    program.reset();
    endingStep = "the toolkit";
    return result;
}
