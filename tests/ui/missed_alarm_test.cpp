#include "platform/sleep_watch.h"
#include "support/fakes.h"
#include "support/wait.h"
#include "ui/alarm_alert_window.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/window_presence.h"

#include <QLineEdit>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using test::FakeServices;

const QString kSlept = QStringLiteral("Buzení v 7:30 zmeškáno: počítač spal.");
const QString kJumped =
    QStringLiteral("Buzení v 7:30 zmeškáno: hodiny počítače poskočily dopředu.");

// The program at 07:20 with the alarm at 7:30, hidden to the tray, a sleep watch the test speaks
// through.
class MissedAlarmTest : public ::testing::Test {
protected:
    void start(bool fullScreen = true) {
        fakes.clock->set(7, 20, 0, 0);
        Services services = fakes.services();
        services.sleepWatch = watch;
        program = std::make_unique<Program>(services);
        program->state().settings().fullScreenAlert = fullScreen;
        program->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
        form().hourField()->setText(QStringLiteral("7"));
        form().minuteField()->setText(QStringLiteral("30"));
        tickAt(7, 20, 1);
        form().presence().minimizeToTray();
        ASSERT_FALSE(form().isVisible());
    }
    void TearDown() override { EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty()); }

    MainWindow& form() { return program->mainWindow(); }
    void tickAt(int h, int m, int s) {
        fakes.clock->set(h, m, s, 1);
        form().onTick();
    }
    [[nodiscard]] QStringList notices() const {
        QStringList texts;
        for (const auto& b : fakes.tray->balloons) {
            EXPECT_EQ(b.title, QStringLiteral("Tikoš"));
            texts << b.text;
        }
        return texts;
    }
    // The ticks after a wake-up, a few seconds of them: nothing more may come.
    void tickOnFrom(int h, int m, int s) {
        for (int i = 0; i < 4; ++i) {
            tickAt(h, m, s + i);
        }
    }
    void expectSilence() {
        EXPECT_EQ(form().alarmStepCount(), 0);
        EXPECT_TRUE(fakes.sound->played.empty());
        EXPECT_FALSE(program->alertWindow().isVisible());
    }

    FakeServices fakes;
    std::shared_ptr<platform::SleepWatch> watch = std::make_shared<platform::SleepWatch>();
    std::unique_ptr<Program> program;
};

// The login manager announces the sleep; the first tick after it tells at once, and only once.
TEST_F(MissedAlarmTest, SleepAnnouncedIsToldAtTheFirstTick) {
    for (bool fullScreen : {true, false}) {
        SCOPED_TRACE(fullScreen ? "full-screen style" : "balloon style");
        start(fullScreen);
        watch->announce(true);
        tickAt(7, 40, 0);
        watch->announce(false);
        EXPECT_EQ(notices(), QStringList{kSlept});
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(form().windowState() & Qt::WindowMinimized);
        tickOnFrom(7, 40, 1);
        QTest::qWait(2500);
        EXPECT_EQ(notices(), QStringList{kSlept});
        expectSilence();
    }
}

// After a wake-up the bus may bring the word of the sleep a moment after the first tick; without
// any word the clock jumped. Either way the notice comes once, a moment later.
TEST_F(MissedAlarmTest, ReasonWaitsAMomentForTheLoginManager) {
    struct Case {
        const char* what;
        bool announcedLate;
        QString notice;
    };
    const auto cases = std::to_array<Case>({
        {"the sleep announced after the first tick", true, kSlept},
        {"no word of a sleep: the clock jumped", false, kJumped},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        tickAt(7, 45, 0);
        EXPECT_TRUE(notices().isEmpty());
        if (c.announcedLate) {
            watch->announce(true);
            watch->announce(false);
        }
        tickAt(7, 45, 1);
        ASSERT_TRUE(test::waitUntil([&] { return !notices().isEmpty(); }, 5000));
        tickOnFrom(7, 45, 2);
        QTest::qWait(2500);
        EXPECT_EQ(notices(), QStringList{c.notice});
        EXPECT_TRUE(form().isVisible());
        expectSilence();
    }
}

// A sleep that missed no alarm is not blamed for a later jump of the clock; an alarm rung late
// within its five minutes is no miss.
TEST_F(MissedAlarmTest, OnlyAMissIsTold) {
    start();
    watch->announce(true);
    tickAt(7, 25, 0);
    watch->announce(false);
    tickAt(7, 25, 1);
    tickAt(7, 50, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !notices().isEmpty(); }, 5000));
    EXPECT_EQ(notices(), QStringList{kJumped});

    fakes.tray->balloons.clear();
    form().hourField()->setText(QStringLiteral("8"));
    form().minuteField()->setText(QStringLiteral("0"));
    watch->announce(true);
    tickAt(8, 4, 0);
    watch->announce(false);
    QTest::qWait(2500);
    EXPECT_EQ(form().alarmStepCount(), 1);
    EXPECT_TRUE(notices().isEmpty());
}

} // namespace
} // namespace tikos
