#include "support/fakes.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/window_presence.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <array>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using test::FakeServices;

// The main window on desktops with a tray, without one, and with one that comes and goes.
class TrayKindsTest : public ::testing::Test {
protected:
    void start(bool trayAvailable) {
        program.reset();
        fakes.trayAvailable = trayAvailable;
        fakes.clock->set(12, 0, 0);
        program = std::make_unique<Program>(fakes.services());
        program->showMainWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form()));
    }
    void TearDown() override { MessageBoxes::takeRecords(); }
    MainWindow& form() { return program->mainWindow(); }
    [[nodiscard]] bool minimized() { return (form().windowState() & Qt::WindowMinimized) != 0; }

    FakeServices fakes;
    std::unique_ptr<Program> program;
};

TEST_F(TrayKindsTest, WithoutTrayNothingHidesTheWindow) {
    start(false);
    // The minimize button keeps the task-bar entry.
    form().setWindowState(Qt::WindowMinimized);
    QTest::qWait(50);
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(minimized());
    // A hide to the tray, as a tray click asks, becomes a minimize too.
    form().showNormal();
    form().presence().minimizeToTray();
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(minimized());
    // With the icon hidden nowhere, the alarm still brings the window back to normal.
    form().hourField()->setText(QStringLiteral("12"));
    form().minuteField()->setText(QStringLiteral("1"));
    fakes.clock->set(12, 0, 59, 1);
    form().onTick();
    fakes.clock->set(12, 1, 0, 1);
    form().onTick();
    ASSERT_EQ(form().alarmStepCount(), 1);
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(minimized());
}

TEST_F(TrayKindsTest, TrayThatStartsLaterTakesOverAndOneThatEndsGivesTheWindowBack) {
    start(false);
    fakes.tray->setAvailable(true);
    fakes.tray->click();
    EXPECT_FALSE(form().isVisible()) << "with a tray the window hides to it";

    fakes.tray->setAvailable(false);
    EXPECT_TRUE(form().isVisible()) << "the tray went away with the window in it";
    EXPECT_TRUE(minimized()) << "it comes back on the task bar, not over the user's work";

    fakes.tray->setAvailable(true);
    EXPECT_TRUE(form().isVisible()) << "a returning tray takes nothing away";
    fakes.tray->click();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(minimized());
}

// Some window managers (xfwm4, marco) stop reporting a window minimized once it is hidden: one
// click on the icon still brings it back, and the next hides it again, whatever they report.
TEST_F(TrayKindsTest, OneClickTogglesWhateverTheWindowManagerReportsOfAHiddenWindow) {
    struct Case {
        const char* what;
        void (*hide)(MainWindow&);
    };
    const auto cases = std::to_array<Case>({
        {"minimize button", [](MainWindow& f) { f.setWindowState(Qt::WindowMinimized); }},
        {"tray click", [](MainWindow& f) { f.presence().trayClicked(); }},
    });
    start(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.hide(form());
        QTest::qWait(50);
        ASSERT_FALSE(form().isVisible());
        form().setWindowState(Qt::WindowNoState); // the window manager's word on the hidden window
        fakes.tray->click();
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(minimized());
        fakes.tray->click();
        EXPECT_FALSE(form().isVisible());
        form().bringForward();
    }
}

// A click on the alarm's notice brings the window forward from the tray.
TEST_F(TrayKindsTest, ClickOnTheNoticeBringsTheWindow) {
    start(true);
    form().presence().trayClicked();
    ASSERT_FALSE(form().isVisible());
    emit fakes.tray->balloonClicked();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(minimized());
}

TEST_F(TrayKindsTest, TrayMenuIsTheWindowsContextMenuOnlyWithoutTray) {
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "tray" : "no tray");
        start(tray);
        emit form().customContextMenuRequested(QPoint(40, 40));
        EXPECT_EQ(form().trayMenu()->isVisible(), !tray);
        form().trayMenu()->hide();
    }
}

// Without a tray the right button opens the tray's menu on the window. A press and a release at
// the same point open it and choose nothing, also where the screen's corner makes the menu open
// up and to the left with an entry near the pointer ("Ukončit" is the last one): the alarm stays,
// the program runs and the menu stays open for a choice.
TEST_F(TrayKindsTest, RightPressAndReleaseOpenTheMenuAndChooseNothing) {
    start(false);
    QWindow* window = form().windowHandle();
    ASSERT_NE(window, nullptr);
    QMenu* menu = form().trayMenu();
    const QRect screen = window->screen()->availableGeometry();
    struct Case {
        const char* what;
        QPoint windowAt;
    };
    const auto cases = std::to_array<Case>({
        {"room below and to the right", screen.topLeft() + QPoint(20, 20)},
        {"at the screen's lower right corner",
         screen.bottomRight() - QPoint(form().width(), form().height())},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().move(c.windowAt);
        QTest::qWait(20);
        form().hourField()->setText(QStringLiteral("7"));
        form().minuteField()->setText(QStringLiteral("30"));
        const QPoint at(form().width() - 10, form().height() - 10);
        QTest::mousePress(window, Qt::RightButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000)) << "no menu";
        QTest::mouseRelease(window, Qt::RightButton, {}, at);
        QTest::qWait(50);
        EXPECT_EQ(form().hourField()->text(), QStringLiteral("7"));
        EXPECT_EQ(form().minuteField()->text(), QStringLiteral("30"));
        EXPECT_TRUE(form().isVisible());
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
    }
}

TEST_F(TrayKindsTest, SecondStartBringsTheWindowForwardFromEveryState) {
    struct Case {
        const char* what;
        void (*into)(MainWindow&);
    };
    const auto cases = std::to_array<Case>({
        {"shown", [](MainWindow&) {}},
        {"in tray", [](MainWindow& f) { f.presence().trayClicked(); }},
        {"minimized", [](MainWindow& f) { f.setWindowState(Qt::WindowMinimized); }},
        {"hidden on quit", [](MainWindow& f) { f.hide(); }},
    });
    start(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.into(form());
        QTest::qWait(50);
        form().bringForward();
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(minimized());
        EXPECT_FALSE(form().presence().applicationMarkedMinimized());
    }
}

} // namespace
} // namespace tikos
