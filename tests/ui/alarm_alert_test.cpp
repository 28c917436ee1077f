/*
 * Runs a whole Program on fake services up to an alarm and checks how it is announced: by a
 * full-screen alert window or by a tray balloon with a flashing task-bar entry. Most tests call
 * start() first, which leaves the program one second before a 7:05 alarm, and then tickAt(), which
 * sets the fake clock and runs the main window's tick, so the alarm step is over when the call
 * returns. The alert's own timer is a QTimer and runs in real time, whatever the fake clock says.
 * Tests therefore either call endAlert() themselves or wait for the timer.
 */
#include "support/fakes.h"
#include "support/wait.h"
#include "ui/alarm_alert_window.h"
#include "ui/color_button.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/settings_window.h"
#include "ui/window_presence.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using test::FakeServices;

// Red sits in the lowest byte and blue in the third, so 0x00FF0000 is blue here. QRgb has them the
// other way round, so these values must pass through ColorButton::toQColor() before they are
// compared with a QColor.
constexpr std::int32_t kRed = 0x000000FF;
constexpr std::int32_t kBlue = 0x00FF0000;
constexpr std::int32_t kGreen = 0x0000FF00;

class AlarmAlertTest : public ::testing::Test {
protected:
    // The program at 07:04:58 with the alarm at 7:05, in the given alert style.
    void start(bool fullScreen, QRect monitor = {0, 0, 1280, 1024}) {
        // The clock is set before the Program is built, so nothing in its construction can read
        // another time.
        fakes.clock->set(7, 4, 58, 0);
        program = std::make_unique<Program>(fakes.services());
        program->state().settings().fullScreenAlert = fullScreen;
        // The rectangle is captured by value because the callback is kept and called at a later
        // alarm, when the parameter of start() is gone.
        alert().setScreenArea([monitor] { return monitor; });
        program->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
        form().hourField()->setText(QStringLiteral("7"));
        form().minuteField()->setText(QStringLiteral("5"));
        // This tick runs with both fields filled and the alarm still one second ahead, so the next
        // tick at 7:05:00 or later is the one that finds the moment reached.
        tickAt(7, 4, 59);
        // Takes out whatever the start recorded, so that TearDown() judges only the boxes opened
        // by the test's own steps.
        MessageBoxes::takeRecords();
    }
    // A message box that a test did not expect, and so did not take out, fails that test here.
    void TearDown() override { EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()); }

    MainWindow& form() { return program->mainWindow(); }
    AlarmAlertWindow& alert() { return program->alertWindow(); }
    // Goes through the button of the settings window, as a user's choice would, and not straight
    // to the alert.
    void setColour(std::int32_t bgr) {
        program->settingsWindow().colourButton()->setSymbolColor(bgr);
    }
    // The clock must be set before onTick(), which works from the time it finds there. Seconds may
    // be skipped freely: a jump from 7:04:59 to 7:06:40 is a single late tick.
    void tickAt(int h, int m, int s) {
        fakes.clock->set(h, m, s, 1);
        form().onTick();
    }
    static QColor textColour(const QLabel* l) { return l->palette().color(QPalette::WindowText); }
    // Visibility alone is not enough: a window can be visible and still carry the minimized state,
    // and the minimize command also leaves a mark on the application that has to be cleared.
    bool mainShownNormal() {
        return form().isVisible() && !(form().windowState() & Qt::WindowMinimized) &&
               !form().presence().applicationMarkedMinimized();
    }

    // Declared before the program so that it is destroyed after it: the program works on these
    // fakes until its own end.
    FakeServices fakes;
    std::unique_ptr<Program> program;
};

TEST_F(AlarmAlertTest, AlertWindowDesign) {
    start(true);
    EXPECT_FALSE(alert().isVisible());
    EXPECT_EQ(alert().windowTitle(), QStringLiteral("Upozornění"));
    EXPECT_TRUE(alert().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(alert().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(alert().palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(alert().autoFillBackground());
    EXPECT_FALSE(alert().alertTimer()->isActive());
    EXPECT_EQ(alert().alertTimer()->interval(), 5000);

    struct Case {
        QLabel* label;
        QString text;
        QRect geometry;
    };
    // These are the designed places, before any alert has laid the lines out for a monitor. The
    // second line starts at 263, just where the first one ends.
    const auto cases =
        std::to_array<Case>({{alert().titleLabel(), QStringLiteral("Tikoš"), {0, 0, 641, 263}},
                             {alert().timeLabel(), QStringLiteral("00:00"), {0, 263, 589, 263}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_EQ(c.label->geometry(), c.geometry);
        EXPECT_EQ(c.label->alignment(), Qt::AlignCenter);
        EXPECT_FALSE(c.label->autoFillBackground()) << "the white shows through";
        const QFont f = c.label->font();
        EXPECT_EQ(f.family(), QStringLiteral("Arial"));
        EXPECT_TRUE(f.bold());
        EXPECT_EQ(f.pixelSize(), 231);
        // The style strategy is a set of flags, so only the antialias bit is compared and others
        // may be set beside it.
        EXPECT_EQ(f.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
        EXPECT_EQ(textColour(c.label), QColor(Qt::red));
    }
}

TEST_F(AlarmAlertTest, FullScreenAlarmCoversTheScreenThenShowsTheMainWindow) {
    start(true);
    // Hidden to the tray before the alarm: the alarm brings it back.
    fakes.tray->click();
    // Makes sure the click really hid the window, as otherwise the later check that the alarm
    // brings it back would prove nothing.
    ASSERT_FALSE(form().isVisible());

    tickAt(7, 5, 0);
    EXPECT_EQ(form().alarmStepCount(), 1);
    EXPECT_EQ(fakes.sound->played, std::vector<std::string>{"Tikoš.wav"});
    EXPECT_TRUE(mainShownNormal());
    EXPECT_TRUE(alert().isVisible());
    EXPECT_TRUE(alert().isFullScreen());
    // The window system may apply the full-screen size only after the call has returned, so the
    // geometry is waited for and not read once.
    ASSERT_TRUE(test::waitUntil(
        [&] { return alert().geometry() == QGuiApplication::primaryScreen()->geometry(); }, 5000));
    EXPECT_EQ(alert().titleLabel()->text(), QStringLiteral("Tikoš"));
    EXPECT_EQ(alert().timeLabel()->text(), QStringLiteral("07:05"));
    // The lines follow the 1280 by 1024 area given to start(), not the real screen. Its middle is
    // 512: the title ends there, so its top is 512 - 263 = 249, and the time begins there.
    EXPECT_EQ(alert().titleLabel()->geometry(), QRect(0, 512 - 263, 1280, 263));
    EXPECT_EQ(alert().timeLabel()->geometry(), QRect(0, 512, 1280, 263));
    EXPECT_EQ(textColour(alert().titleLabel()), QColor(Qt::red));
    EXPECT_EQ(textColour(alert().timeLabel()), QColor(Qt::red));
    // The window comes forward without taking the keyboard: its task-bar entry asks for
    // attention.
    EXPECT_EQ(fakes.flashed.size(), 1U);
    EXPECT_TRUE(fakes.tray->balloons.empty());
    EXPECT_TRUE(alert().alertTimer()->isActive());
    EXPECT_EQ(alert().alertTimer()->interval(), 5000);
    // The same refresh goes on to the countdown and the hint.
    EXPECT_EQ(fakes.tray->hint(), QStringLiteral("Tikoš - 7h 5m\rzbývá: 23h 60m 0s"));

    // Ticks during the alert change nothing of it.
    tickAt(7, 5, 1);
    EXPECT_TRUE(alert().isVisible());
    EXPECT_EQ(fakes.sound->played.size(), 1U);

    // Ends the alert by hand instead of waiting out the five seconds. The timer must stop with it,
    // or it would fire later with no alert left to end.
    alert().endAlert();
    EXPECT_FALSE(alert().isVisible());
    EXPECT_TRUE(mainShownNormal());
    EXPECT_FALSE(alert().alertTimer()->isActive());
}

// A tick that finds the alarm moment late (the loop was held) still shows the alarm's own time,
// not the late snapshot's, in either style.
TEST_F(AlarmAlertTest, LateRingShowsTheAlarmsTime) {
    for (bool fullScreen : {true, false}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "balloon");
        // The old program has to go first. Assigning a new one in start() would build it while the
        // old one was still alive, with both on the same fakes.
        program.reset();
        start(fullScreen);
        form().hourField()->setText(QStringLiteral("07")); // a leading zero typed by the user
        tickAt(7, 6, 40);
        ASSERT_EQ(form().alarmStepCount(), 1);
        // Proves that the tick really was late: the program's snapshot reads 07:06:40, 100 seconds
        // past the alarm, while the alert must read 07:05.
        ASSERT_EQ(form().schedule().time().clockDigits, "070640");
        if (fullScreen) {
            EXPECT_EQ(alert().timeLabel()->text(), QStringLiteral("07:05"));
            alert().endAlert();
        } else {
            // The fakes live through both rounds, so this count also shows that the full-screen
            // round left no balloon behind.
            ASSERT_EQ(fakes.tray->balloons.size(), 1U);
            EXPECT_EQ(fakes.tray->balloons[0].text, QStringLiteral("07:05"));
        }
    }
}

TEST_F(AlarmAlertTest, AlertTimerEndsTheAlertByItself) {
    start(true);
    tickAt(7, 5, 0);
    ASSERT_TRUE(alert().isVisible());
    alert().alertTimer()->start(10); // the same timer, sooner
    ASSERT_TRUE(test::waitUntil([&] { return !alert().isVisible(); }, 5000));
    EXPECT_FALSE(alert().alertTimer()->isActive());
    EXPECT_TRUE(form().isVisible());
}

TEST_F(AlarmAlertTest, BalloonAlarmFlashesAndShowsTheMainWindowInItsStateAtTheEnd) {
    start(false);
    // Minimized with the minimize command: the application is marked minimized too.
    form().setWindowState(Qt::WindowMinimized);
    // Minimizing ends with the window hidden, which happens only once events are processed, hence
    // the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !form().isVisible(); }, 5000));
    ASSERT_TRUE(form().presence().applicationMarkedMinimized());

    tickAt(7, 5, 0);
    EXPECT_EQ(fakes.sound->played, std::vector<std::string>{"Tikoš.wav"});
    EXPECT_TRUE(mainShownNormal());
    EXPECT_FALSE(alert().isVisible());
    ASSERT_EQ(fakes.flashed.size(), 1U);
    EXPECT_EQ(fakes.flashed[0], &form());
    ASSERT_EQ(fakes.tray->balloons.size(), 1U);
    EXPECT_EQ(fakes.tray->balloons[0].title, QStringLiteral("Tikoš"));
    EXPECT_EQ(fakes.tray->balloons[0].text, QStringLiteral("07:05"));
    // The balloon's own time is one second, while the alert as a whole lasts the timer's five,
    // even though no alert window is shown in this style.
    EXPECT_EQ(fakes.tray->balloons[0].msecs, 1000);
    EXPECT_TRUE(alert().alertTimer()->isActive());
    EXPECT_EQ(alert().alertTimer()->interval(), 5000);

    // Hidden to the tray during the five seconds: the end shows it, still minimized.
    fakes.tray->click();
    ASSERT_FALSE(form().isVisible());
    alert().endAlert();
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(form().windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(alert().isVisible());
    EXPECT_FALSE(alert().alertTimer()->isActive());
    EXPECT_EQ(alert().timeLabel()->text(), QStringLiteral("00:00")) << "never laid out";
}

// The lines are laid out for the monitor the alert covers, wherever it lies on the desktop: a
// second monitor smaller than the first gets lines as wide as itself.
TEST_F(AlarmAlertTest, LayoutFollowsTheMonitorItCovers) {
    struct Case {
        QRect monitor;
        int label1Top;
        int label2Top;
    };
    // The time starts at half the height and the title 263 above it. An odd height rounds to the
    // even neighbour: 1081 / 2 = 540.5 gives 540, but 1083 / 2 = 541.5 gives 542, and 542 - 263 =
    // 279. Plain truncation or rounding up would fail one of the two. The monitor's x and y leave
    // the lines alone, since labels are placed relative to their window.
    const auto cases = std::to_array<Case>({{{0, 0, 1024, 768}, 121, 384},
                                            {{0, 0, 1920, 1080}, 277, 540},
                                            {{0, 0, 1920, 1081}, 277, 540},
                                            {{0, 0, 1600, 1083}, 279, 542},
                                            {{1600, 0, 960, 768}, 121, 384},
                                            {{-1280, 200, 1280, 1024}, 249, 512}});
    start(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.monitor.x() << "," << c.monitor.y());
        alert().setScreenArea([&c] { return c.monitor; });
        // Called directly, with no alarm step, so only the layout is under test. Hiding the window
        // at the end of the round lets the next case start from a hidden alert.
        alert().present();
        EXPECT_EQ(alert().titleLabel()->geometry(), QRect(0, c.label1Top, c.monitor.width(), 263));
        EXPECT_EQ(alert().timeLabel()->geometry(), QRect(0, c.label2Top, c.monitor.width(), 263));
        alert().hide();
    }
}

// Unless told otherwise the alert covers the monitor of the main window.
TEST_F(AlarmAlertTest, CoversTheMonitorOfTheMainWindow) {
    // start() is not used here because it replaces the screen area with a fixed rectangle, and the
    // default is what this test is about.
    program = std::make_unique<Program>(fakes.services());
    program->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    ASSERT_NE(form().screen(), nullptr);
    EXPECT_EQ(alert().screenArea(), form().screen()->geometry());
}

TEST_F(AlarmAlertTest, ColourIsTakenAtEachShow) {
    start(true);
    setColour(kBlue);
    tickAt(7, 5, 0);
    EXPECT_EQ(textColour(alert().titleLabel()), ColorButton::toQColor(kBlue));
    EXPECT_EQ(textColour(alert().timeLabel()), ColorButton::toQColor(kBlue));
    alert().endAlert();

    setColour(kGreen);
    form().minuteField()->setText(QStringLiteral("6"));
    tickAt(7, 6, 0);
    // The count runs on over the life of the program, so 2 means that the changed minute made a
    // second alarm and the checks below do not read the first alert.
    ASSERT_EQ(form().alarmStepCount(), 2);
    EXPECT_EQ(alert().timeLabel()->text(), QStringLiteral("07:06"));
    EXPECT_EQ(textColour(alert().titleLabel()), ColorButton::toQColor(kGreen));
    EXPECT_EQ(textColour(alert().timeLabel()), ColorButton::toQColor(kGreen));
}

// The next alarm after an alert has ended shows the alert again: full screen, on top, taking no
// focus, with its own time.
TEST_F(AlarmAlertTest, TheNextAlertAfterAnEndedOneIsWholeAgain) {
    start(true);
    tickAt(7, 5, 0);
    ASSERT_TRUE(alert().isVisible());
    alert().endAlert();
    EXPECT_FALSE(alert().isVisible());
    EXPECT_TRUE(mainShownNormal());

    form().minuteField()->setText(QStringLiteral("6"));
    tickAt(7, 6, 0);
    ASSERT_EQ(form().alarmStepCount(), 2);
    ASSERT_TRUE(alert().isVisible());
    EXPECT_TRUE(alert().isFullScreen());
    ASSERT_TRUE(test::waitUntil(
        [&] { return alert().geometry() == QGuiApplication::primaryScreen()->geometry(); }, 5000));
    // The flags are read from the native window's handle, which is null until that window exists.
    // They show what the platform was asked for, beyond what the widget remembers.
    ASSERT_NE(alert().windowHandle(), nullptr);
    EXPECT_TRUE(alert().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(alert().windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(alert().timeLabel()->text(), QStringLiteral("07:06"));
}

// The alert's picture, as large as the monitor, is not kept between alerts: the next alert paints
// a whole one again.
TEST_F(AlarmAlertTest, AlertsPictureIsNotKeptBetweenAlerts) {
    start(true);
    // The store can be missing or of another size until the window has been painted, so this waits
    // until it matches the window. That also makes the pointer good to use after the first alert.
    const auto paintedWhole = [this] {
        return QTest::qWaitFor([this] {
            const QBackingStore* store = alert().backingStore();
            return store != nullptr && store->size() == alert().size();
        });
    };
    tickAt(7, 5, 0);
    ASSERT_TRUE(paintedWhole());
    alert().endAlert();
    // One pixel at most may remain, so both an empty store and a 1 by 1 one pass.
    const QSize kept = alert().backingStore()->size();
    EXPECT_LE(kept.width() * kept.height(), 1) << kept.width() << "x" << kept.height();

    form().minuteField()->setText(QStringLiteral("6"));
    tickAt(7, 6, 0);
    ASSERT_TRUE(alert().isVisible());
    EXPECT_TRUE(paintedWhole());
}

TEST_F(AlarmAlertTest, SecondStepDuringTheAlertOnlyRestartsTheSound) {
    start(true);
    setColour(kRed);
    tickAt(7, 5, 0);
    ASSERT_TRUE(alert().isVisible());
    // Compared at the end with a second reading: from 4990 ms left, the 50 ms wait must bring it
    // to 4950 or less, with 10 ms allowed for timer inaccuracy. A restarted timer would stand near
    // 5000 again and fail.
    const int firstRemaining = alert().alertTimer()->remainingTime();
    QTest::qWait(50);

    // Another step in the same alert, with another alarm time and another colour around it.
    form().minuteField()->setText(QStringLiteral("6"));
    setColour(kBlue);
    fakes.tray->click(); // hidden to the tray meanwhile
    tickAt(7, 6, 0);
    ASSERT_EQ(form().alarmStepCount(), 2);

    EXPECT_EQ(fakes.sound->played, (std::vector<std::string>{"Tikoš.wav", "Tikoš.wav"}));
    EXPECT_TRUE(mainShownNormal());
    EXPECT_TRUE(alert().isVisible());
    // The running alert keeps the time and colour it was shown with, although the alarm is now
    // 7:06 and the colour blue.
    EXPECT_EQ(alert().timeLabel()->text(), QStringLiteral("07:05"));
    EXPECT_EQ(textColour(alert().timeLabel()), QColor(Qt::red));
    EXPECT_TRUE(alert().alertTimer()->isActive());
    // At least the 50 ms waited have gone from the first period; a restart would give them back.
    EXPECT_LE(alert().alertTimer()->remainingTime(), firstRemaining - 40) << "the period went on";
}

TEST_F(AlarmAlertTest, KeysAndClicksDoNotEndTheAlert) {
    start(true);
    tickAt(7, 5, 0);
    ASSERT_TRUE(alert().isVisible());
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_A, Qt::Key_F4}) {
        QTest::keyClick(&alert(), key);
    }
    QTest::keyClick(&alert(), Qt::Key_F4, Qt::AltModifier);
    // The labels are widgets of their own and get the mouse before the window does, so they are
    // clicked as well as the window.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(&alert(), button);
        QTest::mouseClick(alert().titleLabel(), button);
        QTest::mouseDClick(alert().timeLabel(), button);
    }
    // Lets any reaction that was only queued by the keys and clicks run before the alert is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alert().isVisible());
    EXPECT_TRUE(alert().alertTimer()->isActive());
}

} // namespace
} // namespace tikos
