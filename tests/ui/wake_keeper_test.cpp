#include "support/fakes.h"
#include "ui/alarm_time_fields.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/settings_window.h"
#include "ui/updown.h"
#include "ui/wake_keeper.h"

#include "core/cp1250.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tikos {
namespace {

namespace fs = std::filesystem;
using platform::WakeResult;

bool waitUntilGone(const QPointer<QMessageBox>& box) {
    return test::waitUntil([&] { return box.isNull() || !box->isVisible(); }, 10000);
}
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
        program = std::make_unique<Program>(fakes.services());
        program->showMainWindow();
        form().hourField()->setText(QStringLiteral("7"));
        form().minuteField()->setText(QStringLiteral("30"));
        tickAt(15, 7, 0, 1);
    }
    MainWindow& form() { return program->mainWindow(); }
    QCheckBox* choice() { return program->settingsWindow().wakeComputerBox(); }
    void tickAt(int day, int h, int m, int s) {
        fakes.clock->set({2026, 12, day, h, m, s, 1});
        form().onTick();
    }
    std::vector<std::string> asked() { return std::exchange(fakes.wake->asked, {}); }
    static QStringList told() {
        QStringList texts;
        for (const auto& r : MessageBoxes::takeRecords()) {
            texts << r.text;
        }
        return texts;
    }

    FakeServices fakes;
    std::unique_ptr<Program> program;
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

    form().alarmFields().addFiveMinutes();
    tickAt(15, 7, 0, 4);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 34)});
    form().alarmFields().removeFiveMinutes();
    tickAt(15, 7, 0, 5);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 29)});
    emit form().hourSpin()->stepped(1); // the hour's spin button
    tickAt(15, 7, 0, 6);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 8, 29)});
    form().hourField()->setText(QStringLiteral("7"));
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

    QSignalSpy closed(&form(), &MainWindow::closed);
    form().close();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(asked(), std::vector<std::string>{"withdraw"});
    EXPECT_TRUE(told().isEmpty());
}

// A wake that cannot be held is told once to the user who ticked the choice, with its reason and
// what can be done; after the choice has been off and on again, once more. Beside the choice the
// reason stays for as long as the wake cannot be held. The alarm itself is untouched.
TEST_F(WakeKeeperTest, AWakeThatCannotBeHeldIsToldOnce) {
    struct Case {
        WakeResult result;
        const char* reason;
        const char* advice;
        const char* beside;
    };
    // "D‑Bus" and "tikos‑probuzeni" with a non-breaking hyphen: a line never ends in "D-".
    const auto cases = std::to_array<Case>({
        {WakeResult::NoBus, "systémová sběrnice D‑Bus není dostupná", "(balíček dbus)",
         "(chybí D‑Bus)"},
        {WakeResult::NotInstalled, "(tikos‑probuzeni) není nainstalován",
         "Nainstalujte balíček tikos, nebo o to požádejte správce počítače.", "(chybí pomocník)"},
        {WakeResult::NoAuthority, "polkit", "Nainstalujte balíček polkitd", "(chybí polkit)"},
        {WakeResult::Denied, "systém to nedovolil", "Požádejte správce počítače o povolení.",
         "(nepovoleno)"},
        {WakeResult::NoAlarmClock, "jádro systému nemá budík", "nejde", "(nemá budík)"},
        {WakeResult::Failed, "žádost nepřijal", "požádejte o pomoc správce", "(odmítnuto)"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        fakes.wake->answer = c.result;
        start();
        EXPECT_FALSE(
            program->settingsWindow().wakeReasonLabel()->isVisibleTo(&program->settingsWindow()));
        choice()->click();
        tickAt(15, 7, 0, 2);
        form().alarmFields().addFiveMinutes();
        tickAt(15, 7, 0, 3);
        EXPECT_EQ(asked().size(), 2U) << "each new moment is asked for";
        const QStringList texts = told();
        ASSERT_EQ(texts.size(), 1);
        EXPECT_TRUE(
            texts[0].startsWith(QStringLiteral("Počítač se kvůli buzení neprobudí ze spánku: ")));
        EXPECT_TRUE(texts[0].contains(QString::fromUtf8(c.reason))) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].contains(QString::fromUtf8(c.advice))) << texts[0].toStdString();
        EXPECT_TRUE(texts[0].endsWith(QStringLiteral(
            "Pokud buzení ze spánku nepotřebujete, zrušte volbu „Probudit počítač ze spánku“.")));
        EXPECT_FALSE(texts[0].contains(QLatin1Char('-'))) << "no hyphen to break a line at";
        QLabel* beside = program->settingsWindow().wakeReasonLabel();
        EXPECT_TRUE(beside->isVisibleTo(&program->settingsWindow()));
        EXPECT_EQ(beside->text(), QString::fromUtf8(c.beside));
        // Whole, within the window, after the choice's caption.
        EXPECT_LE(beside->fontMetrics().horizontalAdvance(beside->text()), beside->width());
        EXPECT_LE(beside->geometry().right(), program->settingsWindow().width() - 1);
        EXPECT_GE(beside->x(), choice()->x() + choice()->sizeHint().width());
        EXPECT_EQ(choice()->accessibleDescription(), texts[0]);
        EXPECT_EQ(beside->accessibleName(), texts[0]) << "read whole when the window opens";

        choice()->click();
        tickAt(15, 7, 0, 4);
        choice()->click();
        tickAt(15, 7, 0, 5);
        EXPECT_EQ(told().size(), 1) << "told again after the choice was off";
        EXPECT_TRUE(program->state().settings().wakeComputer) << "the choice itself stays";
        fakes.wake->answer = WakeResult::Held;
        form().alarmFields().addFiveMinutes();
        tickAt(15, 7, 0, 6);
        EXPECT_FALSE(beside->isVisibleTo(&program->settingsWindow()))
            << "gone once the wake is held";
        EXPECT_TRUE(choice()->accessibleDescription().isEmpty());
        EXPECT_TRUE(told().isEmpty());
        form().alarmFields().removeFiveMinutes();
        tickAt(15, 7, 35, 0);
        EXPECT_EQ(form().alarmStepCount(), 1);
        asked();
        program.reset();
    }
}

// A program that starts with the choice on shows no box where the wake cannot be held: the reason
// stands beside the choice, and a box comes only when the user ticks the choice again.
TEST_F(WakeKeeperTest, NoBoxAtTheStart) {
    const fs::path ini = fakes.root / "config" / "Tikoš" / "Tikoš.ini";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini, std::ios::binary)
        << utf8ToCp1250("[hlavní]\r\nposlední verze=1511250\r\nprobudit počítač=1\r\n");
    fakes.wake->answer = WakeResult::Denied;
    start();
    ASSERT_TRUE(choice()->isChecked());
    tickAt(15, 7, 0, 2);
    EXPECT_EQ(asked(), std::vector<std::string>{holdAt(15, 7, 29)});
    EXPECT_TRUE(told().isEmpty()) << "no box at the start";
    EXPECT_EQ(program->settingsWindow().wakeReasonLabel()->text(), QStringLiteral("(nepovoleno)"));
    EXPECT_TRUE(
        program->settingsWindow().wakeReasonLabel()->isVisibleTo(&program->settingsWindow()));

    choice()->click();
    tickAt(15, 7, 0, 3);
    EXPECT_TRUE(told().isEmpty());
    EXPECT_TRUE(
        program->settingsWindow().wakeReasonLabel()->isVisibleTo(&program->settingsWindow()))
        << "the machine still cannot be woken";
    choice()->click();
    tickAt(15, 7, 0, 4);
    EXPECT_EQ(told().size(), 1);
}

// The box itself: one at a time however often the choice is ticked, beside the settings window
// and not over it, with the focus, so that Enter closes the box and not the window.
TEST_F(WakeKeeperTest, OneBoxBesideTheSettingsWindowWithTheFocus) {
    MessageBoxes::setTestMode(false);
    fakes.wake->answer = WakeResult::NoAlarmClock;
    start();
    SettingsWindow& settings = program->settingsWindow();
    settings.present();
    // Where the user ticks the choice: the window with the keyboard's focus.
    const auto focused = [](QWidget* w) {
        return test::waitUntil([w] { return QGuiApplication::focusWindow() == w->windowHandle(); },
                               10000);
    };
    ASSERT_TRUE(focused(&settings));
    const auto boxes = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            n += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible() ? 1 : 0;
        }
        return n;
    };

    choice()->click();
    tickAt(15, 7, 0, 2);
    QPointer<QMessageBox> box = settings.wakeNotice();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(focused(box.data())) << "the box has the focus";
    EXPECT_EQ(boxes(), 1);
    EXPECT_TRUE(box->text().contains(QStringLiteral("jádro systému nemá budík")));
    choice()->click();
    tickAt(15, 7, 0, 3);
    choice()->click();
    tickAt(15, 7, 0, 4);
    EXPECT_EQ(boxes(), 1) << "no second box on untick and tick";
    EXPECT_EQ(settings.wakeNotice(), box.data());

    EXPECT_TRUE(focused(box.data()));
    EXPECT_FALSE(box->frameGeometry().intersects(settings.frameGeometry()))
        << "box " << box->frameGeometry().x() << "," << box->frameGeometry().y() << " "
        << box->frameGeometry().width() << "x" << box->frameGeometry().height();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->window(), box.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntilGone(box));
    EXPECT_TRUE(settings.isVisible()) << "Enter closed the box, not the settings window";
    EXPECT_EQ(boxes(), 0);
}

} // namespace
} // namespace tikos
