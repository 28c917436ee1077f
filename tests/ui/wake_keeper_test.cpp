#include "support/fakes.h"
#include "ui/Tikos_f.h"
#include "ui/Tikos_nastaveni_f.h"
#include "ui/message_boxes.h"
#include "ui/updown.h"
#include "ui/wake_keeper.h"
#include "ui/window_set.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using platform::WakeResult;
using test::FakeServices;

// The moment the helper is asked for, as the system's clock counts it (the fake clock's zone is
// UTC).
std::string holdAt(int day, int h, int m) {
    const QDateTime t(QDate(2026, 12, day), QTime(h, m), Qt::UTC);
    return "hold " + std::to_string(t.toSecsSinceEpoch());
}

// The program at 07:00 on 15 December with the alarm at 7:30.
class WakeKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { MessageBoxes::setTestMode(true); }
    void TearDown() override { MessageBoxes::setTestMode(false); }

    void start() {
        fakes.clock->set({2026, 12, 15, 7, 0, 0, 0});
        okna = std::make_unique<WindowSet>(fakes.services());
        okna->showMainWindow();
        form().Edit1()->setText(QStringLiteral("7"));
        form().Edit2()->setText(QStringLiteral("30"));
        tickAt(15, 7, 0, 1);
    }
    TForm1& form() { return *okna->Form1; }
    QCheckBox* choice() { return okna->Form3->probudit_pocitac1(); }
    void tickAt(int day, int h, int m, int s) {
        fakes.clock->set({2026, 12, day, h, m, s, 1});
        form().Timer1Timer();
    }
    std::vector<std::string> asked() { return std::exchange(fakes.wake->asked, {}); }
    QStringList told() {
        QStringList texts;
        for (const auto& r : MessageBoxes::takeRecords()) {
            texts << r.text;
        }
        return texts;
    }

    FakeServices fakes;
    std::unique_ptr<WindowSet> okna;
};

// The wake follows the alarm time through every way of changing it, and the day's roll-over,
// and goes when the choice goes off and when the program ends.
TEST_F(WakeKeeperTest, FollowsTheAlarmAndGoesWithTheChoiceAndTheEnd) {
    start();
    EXPECT_TRUE(asked().empty()) << "off unless the user turns it on";

    choice()->click();
    tickAt(15, 7, 0, 2);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 29)});
    tickAt(15, 7, 0, 3);
    EXPECT_TRUE(asked().empty()) << "an unchanged alarm is not asked again";

    form().Pridat5minut1Click();
    tickAt(15, 7, 0, 4);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 34)});
    form().Odebrat5minut1Click();
    tickAt(15, 7, 0, 5);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 29)});
    emit form().UpDown1()->stepped(1); // the hour's spin button
    tickAt(15, 7, 0, 6);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 8, 29)});
    form().Edit1()->setText(QStringLiteral("7"));
    tickAt(15, 7, 0, 7);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 29)});

    // The alarm rings; tomorrow's is held from then on.
    tickAt(15, 7, 30, 0);
    EXPECT_EQ(form().alarmStepCount(), 1);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(16, 7, 29)});

    choice()->click();
    tickAt(15, 7, 30, 1);
    EXPECT_EQ(asked(), std::vector<std::string>{"withdraw"});
    choice()->click();
    tickAt(15, 7, 30, 2);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(16, 7, 29)});

    QSignalSpy closed(&form(), &TForm1::closed);
    form().close();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(asked(), std::vector<std::string>{"withdraw"});
    EXPECT_TRUE(told().isEmpty());
}

// A wake that cannot be held is told once, with its reason; after the choice has been off and
// on again, once more. The alarm itself is untouched.
TEST_F(WakeKeeperTest, AWakeThatCannotBeHeldIsToldOnce) {
    struct Case {
        WakeResult result;
        const char* reason;
    };
    const Case cases[] = {
        {WakeResult::NoBus, "systémová sběrnice D-Bus není dostupná"},
        {WakeResult::NotInstalled, "není nainstalován"},
        {WakeResult::NoAuthority, "polkit"},
        {WakeResult::Denied, "systém to nedovolil"},
        {WakeResult::NoAlarmClock, "jádro systému nemá budík"},
        {WakeResult::Failed, "žádost nepřijal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        fakes.wake->answer = c.result;
        start();
        choice()->click();
        tickAt(15, 7, 0, 2);
        form().Pridat5minut1Click();
        tickAt(15, 7, 0, 3);
        EXPECT_EQ(asked().size(), 2U) << "each new moment is asked for";
        const QStringList texts = told();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(
            texts[0].startsWith(QStringLiteral("Počítač se kvůli buzení neprobudí ze spánku: ")));
        EXPECT_TRUE(texts[0].contains(QString::fromUtf8(c.reason))) << texts[0].toStdString();

        choice()->click();
        tickAt(15, 7, 0, 4);
        choice()->click();
        tickAt(15, 7, 0, 5);
        EXPECT_EQ(told().size(), 1) << "told again after the choice was off";
        EXPECT_TRUE(okna->nastaveni.budit_pocitac) << "the choice itself stays";
        tickAt(15, 7, 35, 0);
        EXPECT_EQ(form().alarmStepCount(), 1);
        asked();
        okna.reset();
    }
}

} // namespace
} // namespace tikos
