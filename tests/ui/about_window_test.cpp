#include "build_settings.h"
#include "core/about_texts.h"
#include "core/conversions.h"
#include "core/cp1250.h"
#include "platform/signature.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "support/wait.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/new_version_window.h"
#include "ui/program.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace tikos {
namespace {

using test::FakeServices;
using test::TestHttpServer;

template <class Pred> bool waitUntil(Pred pred, int ms = 60000) {
    return test::waitUntil(pred, ms);
}

// The next control that the Tab key reaches after w.
QWidget* nextTabStop(QWidget* w) {
    for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain()) {
        if ((n->focusPolicy() & Qt::TabFocus) != 0 && n->isVisibleTo(n->window())) {
            return n;
        }
    }
    return nullptr;
}

std::string versionPlus(const std::string& version, int delta) {
    return intToStr(strToInt(version) + delta);
}

class AboutWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        program.reset();
        MessageBoxes::takeRecords();
    }

    // The window set with both update servers on `port`; optionally with stored settings that
    // remember `lastVersion` as the last run's version.
    void start(int port, std::optional<std::string> lastVersion = std::nullopt) {
        if (lastVersion) {
            const std::filesystem::path folder = fakes->root / "config" / u8"Tikoš";
            std::filesystem::create_directories(folder);
            std::ofstream(folder / u8"Tikoš.ini", std::ios::binary)
                << utf8ToCp1250("[hlavní]\r\nposlední verze=" + *lastVersion + "\r\n");
        }
        Services s = fakes->services();
        s.httpPort = port;
        program = std::make_unique<Program>(s);
        program->showMainWindow();
        MessageBoxes::takeRecords();
    }

    MainWindow& main() { return program->mainWindow(); }
    AboutWindow& about() { return program->aboutWindow(); }
    NewVersionWindow& newVersionWindow() { return program->newVersionWindow(); }

    // Shows the About window as its menu entry does. No event is handled meanwhile, so a check
    // that the showing started is still running on return.
    void open() {
        main().aboutAction()->trigger();
        ASSERT_TRUE(about().isVisible());
    }
    void waitActive() { EXPECT_TRUE(QTest::qWaitForWindowActive(&about())); }
    // Waits for the running check and the display of its result.
    void waitForCheck() {
        ASSERT_TRUE(waitUntil([&] { return !about().updater().checkRunning(); }));
        ASSERT_TRUE(waitUntil([&] { return !about().statusTimer()->isActive(); }));
        QTest::qWait(1);
    }
    static void clickFocused(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
    }

    // With TIKOS_SHOTS set, the About window as it looks now is kept there for a look.
    void keepShot(const char* what, const char* when) {
        if (const char* folder = std::getenv("TIKOS_SHOTS")) {
            about().grab().save(QStringLiteral("%1/about-%2-%3.png")
                                    .arg(QString::fromLocal8Bit(folder), QString::fromUtf8(what),
                                         QString::fromUtf8(when))
                                    .replace(QLatin1Char(' '), QLatin1Char('-')));
        }
    }

    // The About window open after a check that found a newer build on `server`, whose number
    // it returns.
    std::string offerNewerBuild(TestHttpServer& server) {
        start(server.port());
        const std::string newer = versionPlus(program->state().version(), 1);
        server.setBehaviour(TestHttpServer::Behaviour::respond(TestHttpServer::okResponse(newer)));
        open();
        waitForCheck();
        EXPECT_EQ(about().checkVersionButton()->text(), QStringLiteral("Aktualizovat"));
        return newer;
    }

    // A new program on a computer where it never ran: no settings, no key tree.
    void fresh() {
        program.reset();
        fakes = std::make_unique<FakeServices>();
    }

    std::unique_ptr<FakeServices> fakes = std::make_unique<FakeServices>();
    std::unique_ptr<Program> program;
};

TEST_F(AboutWindowTest, LayoutAndTextsAtCreation) {
    start(test::refusedPort());
    AboutWindow& f = about();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("O programu"));
    EXPECT_EQ(f.size(), QSize(492, 233));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()) << "fixed size";
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(f.font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(f.font().pixelSize(), 11);
    EXPECT_EQ(f.windowModality(), Qt::ApplicationModal);

    struct LabelCase {
        QLabel* label;
        QPoint pos;
        int px;
        QString text;
    };
    const QString note = QString::fromStdString(aboutNoteText(build::kAuthorName));
    const auto labels = std::to_array<LabelCase>({
        {f.titleLabel(), {207, 8}, 32, QStringLiteral("Tikoš")},
        {f.versionLabel(),
         {8, 56},
         13,
         QStringLiteral("Verze: ") + program->state().datedVersion()},
        {f.statusLabel(), {8, 72}, 13, QString()},
        {f.noteLabel(), {8, 104}, 13, QString(note).replace(QLatin1Char('\r'), QLatin1Char('\n'))},
        {f.emailLink(), {48, 168}, 13, QString::fromUtf8(build::kMakerEmail)},
        {f.webLink(), {43, 184}, 13, QString::fromUtf8(build::kMakerWeb)},
    });
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        EXPECT_EQ(c.label->pos(), c.pos);
        EXPECT_EQ(c.label->font().pixelSize(), c.px);
        EXPECT_EQ(c.label->text(), c.text);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(c.label->size(), c.label->sizeHint()) << "sized to its text";
        }
    }
    EXPECT_EQ(f.titleLabel()->font().styleStrategy() & QFont::PreferAntialias,
              QFont::PreferAntialias);
    if (std::string(build::kVersionText) == "1511250") {
        EXPECT_EQ(f.versionLabel()->text(), QStringLiteral("Verze: 1511250 (25/11/2015)"));
    }
    // Lines of 16 px from the top 104: the account field ends the second line, the links
    // continue the fifth and the sixth.
    EXPECT_EQ(f.noteLabel()->height(), 6 * 16);
    // The stored note separates its six lines with CR.
    EXPECT_EQ(aboutNoteText("Jan Novák"),
              "Tento program je volně šířen.\r"
              "Pokud chcete vyjádřit svůj dík, můžete zaslat peníze na tento účet:\r\r"
              "Tvůrce: Jan Novák\rEmail:\rWeb:");

    EXPECT_EQ(f.band()->geometry(), QRect(0, 208, 492, 25));
    EXPECT_EQ(f.band()->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(f.checkVersionButton()->geometry(), QRect(336, 208, 75, 25));
    EXPECT_EQ(f.checkVersionButton()->text(), QStringLiteral("Zjistit verzi"));
    EXPECT_EQ(f.closeButton()->geometry(), QRect(417, 208, 75, 25));
    EXPECT_EQ(f.closeButton()->text(), QStringLiteral("Zavřít"));
    EXPECT_EQ(f.donationAccountField()->geometry(), QRect(389, 119, 95, 21));
    EXPECT_TRUE(f.donationAccountField()->isReadOnly());
    EXPECT_EQ(f.donationAccountField()->text(), QString::fromUtf8(build::kDonationAccount));
    EXPECT_EQ(nextTabStop(f.checkVersionButton()), f.closeButton());
    EXPECT_EQ(nextTabStop(f.closeButton()), f.donationAccountField());

    EXPECT_FALSE(f.closeTimer()->isActive());
    EXPECT_EQ(f.closeTimer()->interval(), 100);
    EXPECT_FALSE(f.statusTimer()->isActive());
    EXPECT_EQ(f.statusTimer()->interval(), 1);
    EXPECT_EQ(f.updater().versionStatus(), 2);
    EXPECT_FALSE(f.updater().updateRunning());
    EXPECT_FALSE(f.updater().updateDownloaded());
    EXPECT_FALSE(f.updater().quitAfterDownload());
    EXPECT_FALSE(f.updater().checkRunning()) << "a start without settings runs no check";
}

// The window opens at once; the status comes when the check ends.
TEST_F(AboutWindowTest, StatusTableAfterTheCheckStartedByShowing) {
    struct Case {
        const char* what;
        int delta; // the server's number against the running version
        bool answering;
        int state;
        const char* status;
        const char* button; // nullptr: hidden
    };
    const auto cases = std::to_array<Case>({
        {"newer build offered", +1, true, 0, "Verze není aktuální.", "Aktualizovat"},
        {"same build", 0, true, 1, "Verze je aktuální.", nullptr},
        {"older build on the server", -1, true, 1, "Verze je aktuální.", nullptr},
        {"no server answers", 0, false, 2, "Nepodařilo se zjistit aktuální verzi.",
         "Zjistit verzi"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server;
        start(c.answering ? server.port() : test::refusedPort());
        server.setBehaviour(TestHttpServer::Behaviour::respond(
            TestHttpServer::okResponse(versionPlus(program->state().version(), c.delta))));

        open();
        EXPECT_TRUE(about().updater().checkRunning());
        EXPECT_EQ(about().statusLabel()->text(), QString::fromUtf8(kCheckRunningText))
            << "no status before the check ends";
        waitActive();
        EXPECT_EQ(QApplication::focusWidget(), about().closeButton());
        waitForCheck();

        EXPECT_EQ(about().updater().versionStatus(), c.state);
        EXPECT_EQ(about().statusLabel()->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(about().statusLabel()->size(), about().statusLabel()->sizeHint());
        if (c.button != nullptr) {
            EXPECT_TRUE(about().checkVersionButton()->isVisible());
            EXPECT_EQ(about().checkVersionButton()->text(), QString::fromUtf8(c.button));
        } else {
            EXPECT_FALSE(about().checkVersionButton()->isVisible());
        }
        EXPECT_EQ(about().updater().mirror(), c.answering ? 0 : 1);
        if (c.answering) {
            ASSERT_EQ(server.requests().size(), 1U);
            EXPECT_EQ(server.requests()[0].rfind("GET /verze/tikos.txt HTTP/1.1\r\n", 0), 0U);
        }
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
    }
}

// A failed check is repeated at the next showing; a successful one is not, and a click during a
// check starts no second one.
TEST_F(AboutWindowTest, ChecksAcrossShowingsAndClicks) {
    TestHttpServer server;
    start(test::refusedPort());

    open();
    about().checkVersionButton()->click(); // during the check: nothing
    waitForCheck();
    EXPECT_EQ(about().updater().versionStatus(), 2);
    EXPECT_EQ(about().statusLabel()->text(),
              QStringLiteral("Nepodařilo se zjistit aktuální verzi."));
    about().closeButton()->click();
    EXPECT_FALSE(about().isVisible());

    // The servers come back; the next showing checks again by itself.
    about().updater().setServerPorts({server.port(), server.port()});
    server.setBehaviour(
        TestHttpServer::Behaviour::respond(TestHttpServer::okResponse(program->state().version())));
    open();
    EXPECT_TRUE(about().updater().checkRunning());
    about().checkVersionButton()->click();
    waitForCheck();
    EXPECT_EQ(server.requests().size(), 1U) << "one check, whatever was clicked meanwhile";
    EXPECT_EQ(about().updater().versionStatus(), 1);
    EXPECT_FALSE(about().checkVersionButton()->isVisible());
    about().close();

    // Known to be current: no further check, and the status is there at once.
    open();
    EXPECT_FALSE(about().updater().checkRunning());
    EXPECT_EQ(about().statusLabel()->text(), QStringLiteral("Verze je aktuální."));
    QTest::qWait(20);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST_F(AboutWindowTest, ButtonClickChecksWhileTheStatusIsUndetermined) {
    TestHttpServer server(TestHttpServer::Behaviour::respond(TestHttpServer::okResponse("1")));
    start(server.port());
    about().onCheckVersionClicked();
    EXPECT_TRUE(about().updater().checkRunning());
    waitForCheck();
    EXPECT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(about().updater().versionStatus(), 1);
    EXPECT_EQ(about().statusLabel()->text(), QStringLiteral("Verze je aktuální."));
}

TEST_F(AboutWindowTest, AttemptsAlternateBetweenTheServers) {
    const std::string failed = TestHttpServer::response(500, "Internal Server Error", "");
    TestHttpServer first(TestHttpServer::Behaviour::respond(failed));
    TestHttpServer second(TestHttpServer::Behaviour::respond(failed));
    start(test::refusedPort());
    about().updater().setServerPorts({first.port(), second.port()});

    // Both down: six attempts, three on each, and the last one was on server 2.
    about().checkForNewVersion();
    waitForCheck();
    EXPECT_EQ(first.requests().size(), 3U);
    EXPECT_EQ(second.requests().size(), 3U);
    EXPECT_EQ(about().updater().versionStatus(), 2);
    EXPECT_EQ(about().updater().mirror(), 1);

    // Server 1 down, server 2 answering: the second attempt succeeds, and server 2 stays in use.
    second.setBehaviour(TestHttpServer::Behaviour::respond(
        TestHttpServer::okResponse(versionPlus(program->state().version(), 1))));
    about().checkForNewVersion();
    waitForCheck();
    EXPECT_EQ(first.requests().size(), 4U);
    EXPECT_EQ(second.requests().size(), 4U);
    EXPECT_EQ(about().updater().versionStatus(), 0);
    EXPECT_EQ(about().updater().mirror(), 1);
    EXPECT_EQ(about().checkVersionButton()->text(), QStringLiteral("Aktualizovat"));
}

// An answer that is not a number is reported once; the status line and the button stay.
TEST_F(AboutWindowTest, AnswerThatIsNotANumberIsReportedWithoutStatusChange) {
    struct Case {
        std::string body;
        std::string report;
    };
    // A captive portal's page is reported by its first hundred characters.
    const std::string page = "<html><body><h1>Přihlášení</h1>";
    const auto cases = std::to_array<Case>({
        {"1511250\n", "'1511250\n' is not a valid integer value."},
        {"", "'' is not a valid integer value."},
        {page + std::string(8000, 'x') + "</body></html>",
         "'" + page + std::string(69, 'x') + "…' is not a valid integer value."},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        fresh();
        TestHttpServer server;
        start(test::refusedPort());
        // A failed check first, so that there is a status line to keep.
        open();
        waitForCheck();
        const QString before = about().statusLabel()->text();
        ASSERT_EQ(before, QStringLiteral("Nepodařilo se zjistit aktuální verzi."));

        about().updater().setServerPorts({server.port(), server.port()});
        server.setBehaviour(TestHttpServer::Behaviour::respond(TestHttpServer::okResponse(c.body)));
        about().checkVersionButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !about().updater().checkRunning(); }));
        QTest::qWait(20);

        const auto records = MessageBoxes::takeRecords();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].kind, QStringLiteral("critical"));
        EXPECT_EQ(records[0].title, QStringLiteral("Tikoš"));
        EXPECT_EQ(records[0].text, QString::fromUtf8(c.report));
        EXPECT_FALSE(about().statusTimer()->isActive());
        EXPECT_EQ(about().updater().versionStatus(), 2);
        EXPECT_EQ(about().statusLabel()->text(), before);
        EXPECT_EQ(about().checkVersionButton()->text(), QStringLiteral("Zjistit verzi"));
        EXPECT_TRUE(about().isVisible());
    }
}

// While a check runs the status line says so and the version button waits, whoever started the
// check; its end puts its status in the line, or gives back the line it found when it brought
// no status.
TEST_F(AboutWindowTest, ARunningCheckIsShownUntilItsResult) {
    const QString running = QString::fromUtf8(kCheckRunningText);
    const QString failed = QStringLiteral("Nepodařilo se zjistit aktuální verzi.");
    enum class Start { Opening, ClickAfterAFailure, StartUp };
    struct Case {
        const char* what;
        Start how;
        int delta;          // the server's number against the running version
        const char* answer; // a body other than the number; nullptr: the number
        const char* status; // nullptr: the line as it was before
        const char* button; // nullptr: hidden
    };
    const auto cases = std::to_array<Case>({
        {"the first opening", Start::Opening, +1, nullptr, "Verze není aktuální.", "Aktualizovat"},
        {"a click after a failed check", Start::ClickAfterAFailure, 0, nullptr,
         "Verze je aktuální.", nullptr},
        {"an answer that is not a number", Start::ClickAfterAFailure, 0, "x", nullptr,
         "Zjistit verzi"},
        {"the start-up check, the window opened meanwhile", Start::StartUp, 0, nullptr,
         "Verze je aktuální.", nullptr},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        // The server answers as told, the start-up check's answer after a while.
        auto answer = TestHttpServer::Behaviour::respond(TestHttpServer::okResponse(
            c.answer != nullptr ? std::string(c.answer)
                                : versionPlus(build::kVersionText, c.delta)));
        if (c.how == Start::StartUp) {
            answer.firstDelay = std::chrono::milliseconds(500);
        }
        TestHttpServer server(answer);
        QString before;
        if (c.how == Start::StartUp) {
            // The last run was this version: the start checks.
            start(server.port(), build::kVersionText);
            ASSERT_TRUE(waitUntil([&] { return about().updater().checkRunning(); }));
            open();
        } else if (c.how == Start::Opening) {
            start(server.port());
            open();
        } else {
            start(test::refusedPort());
            open();
            waitForCheck();
            before = about().statusLabel()->text();
            ASSERT_EQ(before, failed);
            about().updater().setServerPorts({server.port(), server.port()});
            about().checkVersionButton()->click();
        }

        ASSERT_TRUE(about().updater().checkRunning());
        EXPECT_EQ(about().statusLabel()->text(), running);
        EXPECT_EQ(about().statusLabel()->size(), about().statusLabel()->sizeHint());
        EXPECT_FALSE(about().checkVersionButton()->isEnabled());
        QTest::mouseClick(about().checkVersionButton(), Qt::LeftButton); // waits with the check
        waitActive();
        EXPECT_EQ(about().statusLabel()->text(), running);
        keepShot(c.what, "running");

        waitForCheck();
        EXPECT_EQ(about().statusLabel()->text(),
                  c.status != nullptr ? QString::fromUtf8(c.status) : before);
        EXPECT_EQ(about().statusLabel()->size(), about().statusLabel()->sizeHint());
        EXPECT_TRUE(about().checkVersionButton()->isEnabled());
        keepShot(c.what, "ended");
        if (c.button != nullptr) {
            EXPECT_TRUE(about().checkVersionButton()->isVisible());
            EXPECT_EQ(about().checkVersionButton()->text(), QString::fromUtf8(c.button));
        } else {
            EXPECT_FALSE(about().checkVersionButton()->isVisible());
        }
        if (c.how != Start::StartUp) { // whose slow answer may cost an attempt more
            EXPECT_EQ(server.requests().size(), 1U) << "one attempt, whatever was clicked";
        }
        EXPECT_EQ(MessageBoxes::takeRecords().size(), c.answer != nullptr ? 1 : 0);
    }
}

TEST_F(AboutWindowTest, LinksHoverAndOpen) {
    start(test::refusedPort());
    open();
    waitForCheck();
    struct Case {
        QLabel* label;
        QString url;
    };
    const auto cases = std::to_array<Case>({
        {about().emailLink(), QStringLiteral("mailto:") + QString::fromUtf8(build::kMakerEmail)},
        {about().webLink(), QUrl(QString::fromUtf8(build::kMakerWeb)).toString()},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(c.label, &enter);
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_EQ(about().cursor().shape(), Qt::PointingHandCursor) << "the window's cursor";

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.label, &leave);
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(about().cursor().shape(), Qt::ArrowCursor);

        fakes->openedUrls.clear();
        QTest::mouseClick(c.label, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(fakes->openedUrls.size(), 1U);
        EXPECT_EQ(fakes->openedUrls[0], c.url);
    }
    // The other labels are no links.
    fakes->openedUrls.clear();
    QTest::mouseClick(about().noteLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(fakes->openedUrls.empty());
}

// Without a mouse: Tab after the account field reaches the two links, each read as a link by its
// text, marked while focused (blue and underlined), and opened by Enter or Space.
TEST_F(AboutWindowTest, LinksAreReachedAndOpenedByKeys) {
    start(test::refusedPort());
    open();
    waitActive();
    waitForCheck();
    struct Case {
        QLabel* label;
        QString url;
        Qt::Key key;
    };
    const auto cases = std::to_array<Case>({
        {about().emailLink(), QStringLiteral("mailto:") + QString::fromUtf8(build::kMakerEmail),
         Qt::Key_Return},
        {about().webLink(), QUrl(QString::fromUtf8(build::kMakerWeb)).toString(), Qt::Key_Space},
    });
    about().donationAccountField()->setFocus(Qt::TabFocusReason);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), c.label);
        EXPECT_EQ(c.label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_TRUE(c.label->font().underline());

        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(c.label);
        ASSERT_NE(a11y, nullptr);
        EXPECT_EQ(a11y->role(), QAccessible::Link);
        EXPECT_EQ(a11y->text(QAccessible::Name), c.label->text());
        EXPECT_TRUE(a11y->state().focusable);

        fakes->openedUrls.clear();
        QTest::keyClick(c.label, c.key);
        ASSERT_EQ(fakes->openedUrls.size(), 1U);
        EXPECT_EQ(fakes->openedUrls[0], c.url);
        EXPECT_TRUE(about().isVisible()) << "a link's key is not the window's";
    }
    // Leaving a link takes its mark away, unless the mouse is still over it.
    QLabel* web = about().webLink();
    QTest::keyClick(web, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), web);
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_FALSE(web->font().underline());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(web, &enter);
    web->setFocus(Qt::TabFocusReason);
    about().closeButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(0, 0, 255)) << "still hovered";
    EXPECT_FALSE(web->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(web, &leave);
    EXPECT_EQ(web->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(AboutWindowTest, ShownModallyCentredAndClosedByEscOrButton) {
    start(test::refusedPort());
    const QPointer<AboutWindow> kept(&about());
    open();
    waitActive();
    EXPECT_TRUE(about().isModal());
    EXPECT_LE(
        (about().frameGeometry().center() - main().frameGeometry().center()).manhattanLength(), 2);
    clickFocused(Qt::Key_Escape);
    EXPECT_FALSE(about().isVisible());
    waitForCheck();

    open();
    waitActive();
    QTest::keyClick(about().donationAccountField(), Qt::Key_Escape); // from any control
    EXPECT_FALSE(about().isVisible());

    open();
    QTest::mouseClick(about().closeButton(), Qt::LeftButton);
    EXPECT_FALSE(about().isVisible());
    EXPECT_FALSE(kept.isNull()) << "closing keeps the window for later showings";
}

// With a quit pending the download's end starts tickTimer: every showing then closes at its tick.
TEST_F(AboutWindowTest, RunningCloseTimerClosesEveryShowing) {
    start(test::refusedPort());
    open();
    waitForCheck();
    about().close();
    about().closeTimer()->start();
    for (int i = 0; i < 2; ++i) {
        main().aboutAction()->trigger();
        EXPECT_TRUE(about().isVisible());
        EXPECT_TRUE(waitUntil([&] { return !about().isVisible(); }, 10000));
        EXPECT_TRUE(about().closeTimer()->isActive()) << "nothing stops it";
    }
}

// The windows' part of a download: "Aktualizovat" starts it, a close while it runs only hides
// the main window (hidden, not minimized), and its end starts tickTimer and completes the quit.
TEST_F(AboutWindowTest, AQuitWaitingForTheDownloadEndsWithIt) {
    test::TestHttpServer server(test::TestHttpServer::Behaviour::neverAnswer());
    start(server.port());
    about().updater().setDownloadTimes({.read = std::chrono::milliseconds(500)});
    about().updater().setRunnerCheck([](const std::filesystem::path&) { return true; });
    about().updater().setCheckResult(0, 0);
    QSignalSpy closed(&main(), &MainWindow::closed);
    about().checkVersionButton()->click();
    ASSERT_TRUE(about().updater().downloadRunning());
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));

    EXPECT_FALSE(main().close());
    EXPECT_FALSE(main().isVisible());
    EXPECT_FALSE(main().windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(about().updater().quitAfterDownload());
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(about().closeTimer()->isActive());
    EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()) << "no retry question with a quit pending";
}

// The status line's changes, as assistive technology hears of them.
QList<QObject*> nameChanges;
void recordNameChange(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged) {
        nameChanges << event->object();
    }
}

// "Aktualizovat" answers in the status line, from a local server: while the download runs (the
// button waits meanwhile), and how it ended. Each change of the line is announced.
TEST_F(AboutWindowTest, TheDownloadAnswersInTheStatusLine) {
    const platform::KeyPair keyPair = platform::generateKeyPair();
    struct Case {
        const char* what;
        bool genuine; // signed with the key the program takes
        bool serverGone;
        const char* end;
        bool buttonAfter;
    };
    const auto cases = std::to_array<Case>({
        {"good file", true, false, "Nová verze se nainstaluje po ukončení Tikoše.", false},
        {"rejected signature", false, false, "Stažená verze nemá platný podpis, nic se nezměnilo.",
         true},
        {"server gone", true, true,
         "Nepodařilo se stáhnout novou verzi: server 127.0.0.1 není dostupný.", true},
    });
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler(recordNameChange);
    const auto done = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::setActive(false);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server;
        const std::string newer = offerNewerBuild(server);
        Updater& updater = about().updater();
        updater.setSigningKey(keyPair.publicKeyHex);
        updater.setRunnerCheck([](const std::filesystem::path&) { return true; });
        const std::string key =
            c.genuine ? keyPair.secretKeyHex : platform::generateKeyPair().secretKeyHex;
        server.setBehaviour(TestHttpServer::Behaviour::respond(
            TestHttpServer::okResponse(platform::signBytes("\x7F"
                                                           "ELF new",
                                                           newer, key))));
        if (c.serverGone) {
            updater.setServerPorts({test::refusedPort(), test::refusedPort()});
        }
        MessageBoxes::setNextAnswers({false});
        nameChanges.clear();

        about().checkVersionButton()->click();
        EXPECT_EQ(about().statusLabel()->text(), QStringLiteral("Stahuji novou verzi…"));
        EXPECT_FALSE(about().checkVersionButton()->isEnabled()) << "nothing to start while it runs";
        keepShot("download", "running");
        ASSERT_TRUE(waitUntil([&] { return !updater.downloadRunning(); }));
        EXPECT_EQ(about().statusLabel()->text(), QString::fromUtf8(c.end));
        EXPECT_EQ(about().checkVersionButton()->isEnabled(), c.buttonAfter);
        EXPECT_EQ(MessageBoxes::takeRecords().size(), c.serverGone ? 1 : 0);
        // Within the window's width, above the note.
        const QRect line = about().statusLabel()->geometry();
        EXPECT_LE(line.right(), about().width() - 8);
        EXPECT_LE(line.bottom(), about().noteLabel()->y() - 1);
        // One announcement for each new text: the start, and the end (for a server gone, its
        // reason while the question was asked, which the end keeps).
        // Only a platform with accessibility hears them (not the offscreen one of the test run;
        // under X with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 it does).
        if (QAccessible::isActive()) {
            EXPECT_EQ(nameChanges.count(about().statusLabel()), 2)
                << "announced changes of the line";
        }
        keepShot("download", c.what);
        about().close();
    }
}

// Why a newer build cannot be installed, however long the folder's name, takes two lines at
// most, across the window and above the note; nothing is downloaded and the button stays.
TEST_F(AboutWindowTest, WhyNothingCanBeInstalledFitsTheStatusLine) {
    TestHttpServer server;
    offerNewerBuild(server);
    about().updater().setRunnerCheck([](const std::filesystem::path&) { return false; });
    about().checkVersionButton()->click();
    EXPECT_TRUE(about().statusLabel()->text().startsWith(
        QStringLiteral("Novou verzi nelze nainstalovat: vedle programu chybí program")));
    EXPECT_FALSE(about().updater().downloadRunning());
    EXPECT_TRUE(about().checkVersionButton()->isEnabled());
    EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()) << "told in the status line";
    ASSERT_TRUE(about().statusLabel()->wordWrap()) << "too long for one line";
    const QRect line = about().statusLabel()->geometry();
    EXPECT_EQ(line.right(), about().width() - 9);
    EXPECT_LE(line.bottom(), about().noteLabel()->y() - 1);
    EXPECT_GE(line.height(), about().statusLabel()->heightForWidth(line.width()));
    keepShot("cannot-install", "");
}

// The check runs beside the event loop: timers fire and the clock is refreshed meanwhile, and
// destroying the windows ends a check that is still waiting.
TEST_F(AboutWindowTest, ClockTicksDuringACheckAndDestructionEndsIt) {
    TestHttpServer silent(TestHttpServer::Behaviour::neverAnswer());
    fakes->clock->set(7, 0, 0, 0);
    start(silent.port());
    open();
    ASSERT_TRUE(about().updater().checkRunning());

    int fired = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++fired; });
    other.start(20);
    // The main window's own timers: the fake clock moves a second at a time, and each real
    // tick that sees a new second refreshes the face.
    QStringList seen{QString::fromStdString(main().schedule().time().clockDigits)};
    const bool ticked = waitUntil(
        [&] {
            fakes->clock->advanceMs(100);
            const QString now = QString::fromStdString(main().schedule().time().clockDigits);
            if (now != seen.last()) {
                seen << now;
            }
            return seen.size() >= 3;
        },
        10000);
    EXPECT_TRUE(ticked) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(fired, 5);
    ASSERT_TRUE(about().updater().checkRunning())
        << "the check is still waiting for the silent server";
    EXPECT_GE(silent.connectionCount(), 1);

    // Called by hand during the check, the refresh runs at once too.
    fakes->clock->set(9, 30, 15, 1);
    main().onTick();
    EXPECT_EQ(main().schedule().time().clockDigits, "093015");

    QElapsedTimer t;
    t.start();
    program.reset();
    EXPECT_LT(t.elapsed(), 8000) << "the check was cancelled, not waited out";
}

// What the first turn of the event loop does, by the settings found at start.
TEST_F(AboutWindowTest, StartUpOutcomes) {
    struct Case {
        const char* what;
        std::optional<int> stored; // the last run's version against this one; nullopt: none
        bool newVersionWindow;
        bool check;
    };
    const auto cases = std::to_array<Case>({
        {"no settings", std::nullopt, false, false},
        {"first start after an update", -1, true, false},
        {"the same version", 0, false, true},
        {"an older build over newer settings", +1, false, true},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        TestHttpServer server;
        server.setBehaviour(TestHttpServer::Behaviour::respond(
            TestHttpServer::okResponse(versionPlus(build::kVersionText, 1))));
        start(server.port(),
              c.stored ? std::optional(versionPlus(build::kVersionText, *c.stored)) : std::nullopt);
        QTest::qWait(50);

        EXPECT_EQ(newVersionWindow().isVisible(), c.newVersionWindow);
        if (c.newVersionWindow) {
            EXPECT_TRUE(newVersionWindow().isModal());
            EXPECT_EQ(newVersionWindow().versionLabel()->text(), program->state().datedVersion());
        }
        if (c.check) {
            waitForCheck();
            EXPECT_EQ(server.requests().size(), 1U);
            EXPECT_FALSE(about().isVisible()) << "the check runs without the window";
            // Opening the window later shows the start-up result at once, without a check.
            open();
            EXPECT_FALSE(about().updater().checkRunning());
            EXPECT_EQ(about().statusLabel()->text(), QStringLiteral("Verze není aktuální."));
            EXPECT_EQ(about().checkVersionButton()->text(), QStringLiteral("Aktualizovat"));
        } else {
            EXPECT_FALSE(about().updater().checkRunning());
            EXPECT_EQ(server.connectionCount(), 0);
        }
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
    }
}

class NewVersionWindowTest : public AboutWindowTest {};

TEST_F(NewVersionWindowTest, LayoutAndTexts) {
    start(test::refusedPort());
    NewVersionWindow& f = newVersionWindow();
    f.present(QStringLiteral("1511250 (25/11/2015)"));
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isModal());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Nová verze"));
    EXPECT_EQ(f.size(), QSize(571, 188));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(f.font().pixelSize(), 11);
    EXPECT_LE((f.frameGeometry().center() - main().frameGeometry().center()).manhattanLength(), 2);

    EXPECT_EQ(f.titleLabel()->geometry(), QRect(0, 8, 571, 29));
    EXPECT_EQ(f.titleLabel()->text(), QStringLiteral("Nová verze nainstalována"));
    EXPECT_EQ(f.titleLabel()->font().pixelSize(), 24);
    EXPECT_TRUE(f.titleLabel()->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(f.introLabel()->pos(), QPoint(8, 54));
    EXPECT_EQ(f.introLabel()->text(), QStringLiteral("Program Tikoš byl aktualizován na verzi: "));
    EXPECT_EQ(f.versionLabel()->pos(), QPoint(243, 54));
    EXPECT_EQ(f.versionLabel()->text(), QStringLiteral("1511250 (25/11/2015)"));
    EXPECT_EQ(f.versionLabel()->size(), f.versionLabel()->sizeHint());
    EXPECT_EQ(f.band()->geometry(), QRect(8, 84, 555, 1));
    EXPECT_EQ(f.noteLabel()->pos(), QPoint(8, 99));
    EXPECT_EQ(newVersionNoteText(),
              "Program je volně šířen.\r\r"
              "Dobrovolný příspěvek jako poděkování lze zaslat na číslo účtu:");
    EXPECT_EQ(f.noteLabel()->text(), QStringLiteral("Program je volně šířen.\n\n"
                                                    "Dobrovolný příspěvek jako poděkování lze "
                                                    "zaslat na číslo účtu:"));
    for (QLabel* l : {f.introLabel(), f.versionLabel(), f.noteLabel()}) {
        EXPECT_EQ(l->font().pixelSize(), 13);
    }
    EXPECT_EQ(f.donationAccountField()->geometry(), QRect(368, 130, 95, 21));
    EXPECT_TRUE(f.donationAccountField()->isReadOnly());
    EXPECT_EQ(f.donationAccountField()->text(), QString::fromUtf8(build::kDonationAccount));
    EXPECT_EQ(f.closeButton()->geometry(), QRect(248, 163, 75, 25));
    EXPECT_EQ(f.closeButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(nextTabStop(f.closeButton()), f.donationAccountField());

    QTest::mouseClick(f.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
}

// Enter and Esc close the window from any control and reach none; other keys go on.
TEST_F(NewVersionWindowTest, EnterAndEscCloseAndReachNoControl) {
    start(test::refusedPort());
    NewVersionWindow& f = newVersionWindow();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        f.present(program->state().datedVersion());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        f.donationAccountField()->setFocus();
        QSignalSpy returned(f.donationAccountField(), &QLineEdit::returnPressed);
        QTest::keyClick(f.donationAccountField(), key);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(returned.count(), 0);
    }
    f.present(program->state().datedVersion());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QSignalSpy clicked(f.closeButton(), &QPushButton::clicked);
    QTest::keyClick(f.closeButton(), Qt::Key_Space); // an ordinary key works the button
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(f.isVisible());
}

} // namespace
} // namespace tikos
