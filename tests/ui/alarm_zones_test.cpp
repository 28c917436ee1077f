#include "platform/zone_watch.h"
#include "support/fakes.h"
#include "ui/alarm_alert_window.h"
#include "ui/alarm_time_fields.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/settings_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using test::FakeServices;

std::int64_t utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return civilSeconds({y, mo, d, h, mi, s, 0, 0});
}

// The program in Prague with the alarm at a given time, ticked second by second on the real
// timeline; a zone watch the test speaks through.
class AlarmZonesTest : public ::testing::Test {
protected:
    void SetUp() override { MessageBoxes::setTestMode(true); }
    void TearDown() override {
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
        MessageBoxes::setTestMode(false);
    }

    void start(std::int64_t at, const char* h, const char* m) {
        fakes.clock->setZone(test::namedZone("Europe/Prague"));
        fakes.clock->setInstant(at);
        Services services = fakes.services();
        services.zoneWatch = zoneWatch;
        program = std::make_unique<Program>(services);
        program->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
        form().hourField()->setText(QString::fromLatin1(h));
        form().minuteField()->setText(QString::fromLatin1(m));
        tick();
    }
    MainWindow& form() { return program->mainWindow(); }
    void tick() {
        fakes.clock->advanceMs(1000);
        form().onTick();
        if (form().alarmStepCount() > rings_) {
            rings_ = form().alarmStepCount();
            rangAt.push_back(form().schedule().time().clockDigits);
            program->alertWindow().endAlert(); // the alert ends at once
        }
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            tick();
        }
    }
    [[nodiscard]] QStringList notices() const {
        QStringList texts;
        for (const auto& b : fakes.tray->balloons) {
            texts << b.text;
        }
        return texts;
    }

    FakeServices fakes;
    std::shared_ptr<platform::ZoneWatch> zoneWatch = std::make_shared<platform::ZoneWatch>();
    std::unique_ptr<Program> program;
    std::vector<std::string> rangAt; // the face at each ring
    int rings_ = 0;
};

// 02:30 on the spring day does not exist: it rings at 03:00:00 CEST, once, told as nothing else,
// and not again at 03:30.
TEST_F(AlarmZonesTest, SpringSkippedTimeRingsAtTheEndOfTheSkip) {
    start(utc(2027, 3, 28, 0, 59, 50), "2", "30"); // 01:59:50 CET
    ticks(20);
    EXPECT_EQ(rangAt, std::vector<std::string>{"030000"});
    EXPECT_EQ(program->alertWindow().timeLabel()->text(), QStringLiteral("02:30"));
    fakes.clock->setInstant(utc(2027, 3, 28, 1, 29, 50)); // 03:29:50 CEST
    ticks(20);
    EXPECT_EQ(rangAt, std::vector<std::string>{"030000"});
    QTest::qWait(2500); // a notice of a miss would wait this long for the login manager
    EXPECT_TRUE(notices().isEmpty()) << notices().join(QLatin1Char('|')).toStdString();
}

// 02:30 on the autumn day shows twice: it rings at the first showing only.
TEST_F(AlarmZonesTest, AutumnDoubledTimeRingsOnce) {
    start(utc(2027, 10, 31, 0, 29, 50), "2", "30"); // 02:29:50 CEST
    ticks(20);
    EXPECT_EQ(rangAt, std::vector<std::string>{"023000"});
    fakes.clock->setInstant(utc(2027, 10, 31, 1, 29, 50)); // 02:29:50 CET
    ticks(20);
    EXPECT_EQ(rangAt, std::vector<std::string>{"023000"});
    EXPECT_TRUE(notices().isEmpty());
}

// A clock set back over a rung moment does not ring it again; five minutes added then are a new
// moment and ring.
TEST_F(AlarmZonesTest, SetBackDoesNotRingAgainButFiveMinutesMoreDo) {
    start(utc(2026, 12, 15, 5, 59, 55), "7", "0"); // 06:59:55 CET
    ticks(10);
    EXPECT_EQ(rangAt, std::vector<std::string>{"070000"});
    fakes.clock->setInstant(utc(2026, 12, 15, 5, 59, 50)); // a time server sets it back
    ticks(20);
    EXPECT_EQ(rangAt, std::vector<std::string>{"070000"});
    form().alarmFields().addFiveMinutes();
    fakes.clock->setInstant(utc(2026, 12, 15, 6, 4, 55));
    ticks(10);
    EXPECT_EQ(rangAt, (std::vector<std::string>{"070000", "070500"}));
}

// Prague to Tokyo at 09:00 Prague: the face shows Tokyo's time at once, an alarm set for Tokyo's
// 17:05 rings then, the one of 12:00 already gone there is neither rung nor told, and the wake
// moves to Tokyo's moment.
TEST_F(AlarmZonesTest, ANewZoneIsFollowedAtOnce) {
    start(utc(2026, 12, 15, 7, 59, 50), "17", "5"); // 08:59:50 CET
    program->settingsWindow().wakeComputerBox()->click();
    ticks(5);
    const std::int64_t pragueWake = utc(2026, 12, 15, 16, 4);
    EXPECT_EQ(fakes.wake->asked, std::vector<std::string>{"hold " + std::to_string(pragueWake)});

    fakes.clock->setZone(test::namedZone("Asia/Tokyo"));
    zoneWatch->announce();
    EXPECT_EQ(form().schedule().time().clockDigits.substr(0, 4), "1659")
        << "the face follows without waiting a tick";
    const std::int64_t tokyoWake = utc(2026, 12, 15, 8, 4);
    EXPECT_EQ(fakes.wake->asked.back(), "hold " + std::to_string(tokyoWake));

    fakes.clock->setInstant(utc(2026, 12, 15, 8, 4, 55)); // 17:04:55 in Tokyo
    ticks(10);
    EXPECT_EQ(rangAt, std::vector<std::string>{"170500"});
    QTest::qWait(2500);
    EXPECT_TRUE(notices().isEmpty());
}

} // namespace
} // namespace tikos
