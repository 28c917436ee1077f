#include "core/errors.h"
#include "support/fakes.h"
#include "support/wait.h"
#include "ui/alarm_alert_window.h"
#include "ui/clock_face.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/program.h"
#include "ui/updown.h"
#include "ui/window_presence.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <array>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using test::FakeServices;

class MainWindowTest : public ::testing::Test {
protected:
    // Every start is a first run: nothing stored, so no start-up window opens.
    void start(int h, int m, int s, int ms = 0) {
        program.reset();
        std::filesystem::remove_all(fakes.root / "data");
        std::filesystem::remove_all(fakes.root / "config");
        fakes.clock->set(h, m, s, ms);
        program = std::make_unique<Program>(fakes.services());
        program->showMainWindow();
        form().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form()));
        MessageBoxes::takeRecords();
    }
    void TearDown() override { MessageBoxes::takeRecords(); }

    MainWindow& form() { return program->mainWindow(); }
    // One tick of the one-second timer at the given time.
    void tickAt(int h, int m, int s, int ms = 1) {
        fakes.clock->set(h, m, s, ms);
        form().onTick();
    }
    void setAlarm(const char* hour, const char* minute) {
        form().hourField()->setText(QString::fromUtf8(hour));
        form().minuteField()->setText(QString::fromUtf8(minute));
    }
    static QStringList reportedTexts() {
        QStringList texts;
        for (const auto& r : MessageBoxes::takeRecords()) {
            EXPECT_EQ(r.title, QStringLiteral("Tikoš"));
            texts << r.text;
        }
        return texts;
    }

    FakeServices fakes;
    std::unique_ptr<Program> program;
};

bool showsPicture(const QLabel* box, const QPixmap& picture) {
    return box->pixmap().toImage() == picture.toImage();
}

TEST_F(MainWindowTest, StartShowsFrameClockAndFields) {
    start(9, 5, 3, 250);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tikoš"));
    EXPECT_EQ(form().centralWidget()->size(), QSize(398, 114));
    EXPECT_EQ(form().minimumSize(), form().maximumSize()) << "the window is not resizable";
    EXPECT_FALSE(form().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form().palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(form().palette().color(QPalette::WindowText), QColor(0x34, 0x48, 0xA1));
    EXPECT_EQ(form().settingsAction()->text(), QStringLiteral("Nastavení"));
    EXPECT_EQ(form().aboutAction()->text(), QStringLiteral("O programu"));
    EXPECT_FALSE(form().windowIcon().isNull());

    // 09:05:03: 0, 9, separator, 0, 5, separator, 0, 3.
    const auto boxes = form().clockFace()->boxes();
    const auto& pictures = form().clockFace()->pictures();
    const auto expected = std::to_array<int>({0, 9, 10, 0, 5, 10, 0, 3});
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(boxes[i]->objectName().toStdString());
        EXPECT_TRUE(showsPicture(boxes[i], pictures.at(static_cast<std::size_t>(expected[i]))));
    }
    EXPECT_EQ(boxes[2]->width(), 20);
    EXPECT_EQ(form().schedule().time().clockDigits, "090503");
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("0"));
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("0"));
    EXPECT_EQ(form().countdownLabel()->text(), QStringLiteral("14h 54m 57s)."));
    EXPECT_EQ(fakes.tray->hint(), QStringLiteral("Tikoš - 0h 0m\rzbývá: 14h 54m 57s"));
    EXPECT_TRUE(fakes.tray->shown);
    EXPECT_TRUE(QApplication::focusWidget() == form().hourField() || !form().isActiveWindow());
}

// The platform window is made with the window's own icons: made without them, it would be sent
// the application's icon at all its sizes first (a large property the window manager reads
// before it maps the window), then the window's own.
TEST_F(MainWindowTest, PlatformWindowHoldsItsOwnIconBeforeItIsMade) {
    QPixmap applicationPicture(48, 48);
    applicationPicture.fill(Qt::red);
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(applicationPicture));
    const auto restore = qScopeGuard([&] { QApplication::setWindowIcon(before); });
    program = std::make_unique<Program>(fakes.services());

    ASSERT_EQ(form().internalWinId(), 0U) << "made before it is shown";
    const QWindow* window = form().windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->icon().availableSizes(), form().windowIcon().availableSizes());
    EXPECT_TRUE(window->icon().availableSizes().contains(QSize(16, 16)));
}

// The window's one timer is aimed as the schedule says (its rules: tests/core): first at the
// change of the starting second, then just past each second, re-aimed from a late or early tick.
TEST_F(MainWindowTest, TheTimerIsAimedAtEachChangeOfSecond) {
    start(7, 0, 5, 250);
    EXPECT_TRUE(form().tickTimer()->isActive());
    EXPECT_TRUE(form().tickTimer()->isSingleShot());
    EXPECT_EQ(form().tickTimer()->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(form().tickTimer()->interval(), 751);
    EXPECT_FALSE(form().schedule().aligned());

    // Still the starting second: keep waiting.
    fakes.clock->set(7, 0, 5, 990);
    form().onTick();
    EXPECT_TRUE(form().tickTimer()->isActive());
    EXPECT_EQ(form().tickTimer()->interval(), 11);
    EXPECT_EQ(form().schedule().time().clockDigits, "070005");

    // The new second: refresh, then the tick aimed at the next change of second.
    fakes.clock->set(7, 0, 6, 2);
    form().onTick();
    EXPECT_EQ(form().schedule().time().clockDigits, "070006");
    EXPECT_TRUE(form().schedule().aligned());
    EXPECT_TRUE(form().tickTimer()->isActive());
    EXPECT_EQ(form().tickTimer()->interval(), 999);

    // A tick that comes late is re-aimed; one that comes early does not repeat the second.
    tickAt(7, 0, 7, 40);
    EXPECT_EQ(form().tickTimer()->interval(), 961);
    EXPECT_EQ(form().schedule().time().clockDigits, "070007");
    fakes.clock->set(7, 0, 7, 998);
    form().onTick();
    EXPECT_EQ(form().tickTimer()->interval(), 3);
}

TEST_F(MainWindowTest, AlarmMomentRingsOnceAndIsNeverSkipped) {
    struct Case {
        const char* what;
        std::array<int, 3> start;
        std::vector<std::array<int, 3>> ticks;
        int rings;
    };
    const auto cases = std::to_array<Case>({
        {"on time", {7, 29, 0}, {{7, 29, 59}, {7, 30, 0}, {7, 30, 1}}, 1},
        {"second 0 skipped by a late tick", {7, 29, 0}, {{7, 29, 59}, {7, 30, 1}, {7, 30, 2}}, 1},
        {"the loop held for two minutes", {7, 29, 0}, {{7, 29, 30}, {7, 31, 30}}, 1},
        {"woken more than five minutes late", {7, 29, 0}, {{7, 29, 30}, {7, 35, 30}}, 0},
        {"set after the moment", {7, 30, 3}, {{7, 30, 5}, {7, 30, 6}}, 0},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.start[0], c.start[1], c.start[2]);
        setAlarm("7", "30");
        for (const auto& t : c.ticks) {
            tickAt(t[0], t[1], t[2]);
        }
        EXPECT_EQ(form().alarmStepCount(), c.rings);
    }
}

TEST_F(MainWindowTest, OnTimeAlarmTickShowsTheFullDayCountdown) {
    start(7, 29, 58);
    setAlarm("07", "30");
    tickAt(7, 30, 0);
    EXPECT_EQ(form().alarmStepCount(), 1);
    EXPECT_EQ(form().countdownLabel()->text(), QStringLiteral("23h 60m 0s)."));
    EXPECT_EQ(fakes.tray->hint(), QStringLiteral("Tikoš - 07h 30m\rzbývá: 23h 60m 0s"));
    tickAt(7, 30, 1);
    EXPECT_EQ(form().countdownLabel()->text(), QStringLiteral("23h 59m 59s)."));
}

TEST_F(MainWindowTest, FirstRefreshAtMidnightDoesNotRing) {
    start(0, 0, 0, 100);
    EXPECT_EQ(form().alarmStepCount(), 0);
    tickAt(0, 0, 1);
    EXPECT_EQ(form().alarmStepCount(), 0);
}

TEST_F(MainWindowTest, KeysInTheAlarmFields) {
    start(12, 0, 0);
    struct Case {
        bool hour;
        const char* typed;
        const char* result;
    };
    const auto cases = std::to_array<Case>({
        {true, "25", "23"},
        {false, "75", "59"},
        {true, "07", "07"},
        {true, "a7b", "7"},
        {false, " 4.", "4"},
        {true, "9x", "9"},
        {true, "9x9", "23"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field = c.hour ? form().hourField() : form().minuteField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace); // an emptied field reads "0" at once
        EXPECT_EQ(field->text(), QStringLiteral("0"));
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.result));
    }
    EXPECT_TRUE(reportedTexts().isEmpty());

    // Ctrl+letters are dropped; Delete and the arrows keep their editing effect.
    form().minuteField()->setText(QStringLiteral("45"));
    form().minuteField()->setCursorPosition(0);
    QTest::keyClick(form().minuteField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form().minuteField(), Qt::Key_Delete);
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("5"));

    // The next tick counts with what the keys left in the fields.
    tickAt(12, 0, 1);
    EXPECT_EQ(form().countdownLabel()->text(), QStringLiteral("11h 4m 59s)."));
    EXPECT_EQ(fakes.tray->hint(), QStringLiteral("Tikoš - 23h 5m\rzbývá: 11h 4m 59s"));
}

TEST_F(MainWindowTest, EnterMovesTheFocusAndEscCloses) {
    start(12, 0, 0);
    form().activateWindow();
    form().hourField()->setFocus();
    QTest::keyClick(form().hourField(), Qt::Key_Return);
    EXPECT_TRUE(form().minuteField()->hasFocus());
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("0"));
    QTest::keyClick(form().minuteField(), Qt::Key_Enter);
    EXPECT_TRUE(form().hourField()->hasFocus());

    QSignalSpy closed(&form(), &MainWindow::closed);
    QTest::keyClick(form().hourField(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("0"));
}

TEST_F(MainWindowTest, SpinButtonsAndArrowKeysWrap) {
    start(12, 0, 0);
    setAlarm("23", "0");
    form().hourSpin()->upButton()->click();
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("0"));
    EXPECT_TRUE(form().hourField()->hasFocus() || !form().isActiveWindow());
    form().minuteSpin()->downButton()->click();
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("59"));
    QTest::keyClick(form().minuteField(), Qt::Key_Up);
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("0"));
    QTest::keyClick(form().hourField(), Qt::Key_Down);
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("23"));
    form().hourField()->setText(QStringLiteral("07"));
    form().hourSpin()->upButton()->click();
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("8"));
}

TEST_F(MainWindowTest, FiveMinuteCommandsFromTheTrayMenu) {
    start(12, 0, 0);
    const auto actions = fakes.tray->menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Přidat 5 minut"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Odebrat 5 minut"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Otevřít"));
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Ukončit"));

    struct Case {
        const char *h, *m;
        int action;
        const char *eh, *em;
    };
    const auto cases = std::to_array<Case>({
        {"23", "57", 0, "0", "2"},
        {"10", "55", 0, "11", "0"},
        {"7", "05", 0, "7", "10"},
        {"0", "3", 1, "23", "58"},
        {"10", "05", 1, "10", "0"},
        {"10", "4", 1, "9", "59"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m);
        setAlarm(c.h, c.m);
        actions[c.action]->trigger();
        EXPECT_EQ(form().hourField()->text(), QString::fromUtf8(c.eh));
        EXPECT_EQ(form().minuteField()->text(), QString::fromUtf8(c.em));
    }
    // The countdown follows at the next tick, also while the window is hidden.
    form().presence().trayClicked();
    setAlarm("12", "5");
    const QString before = form().countdownLabel()->text();
    actions[0]->trigger();
    EXPECT_EQ(form().countdownLabel()->text(), before);
    tickAt(12, 0, 1);
    EXPECT_EQ(fakes.tray->hint(), QStringLiteral("Tikoš - 12h 10m\rzbývá: 0h 9m 59s"));
}

TEST_F(MainWindowTest, PastedWordIsReportedOnceAndLeavesTheLastCountdown) {
    start(12, 0, 0);
    tickAt(12, 0, 1);
    const QString label = form().countdownLabel()->text();
    const QString hint = fakes.tray->hint();

    form().hourField()->setText(QStringLiteral("ab"));
    EXPECT_EQ(reportedTexts(), QStringList{QStringLiteral("'ab' is not a valid integer value.")});
    tickAt(12, 0, 2);
    tickAt(12, 0, 3);
    EXPECT_EQ(reportedTexts(), QStringList{QStringLiteral("'ab' is not a valid integer value.")});
    EXPECT_EQ(form().schedule().time().clockDigits, "120003") << "the face keeps running";
    EXPECT_EQ(form().countdownLabel()->text(), label);
    EXPECT_EQ(fakes.tray->hint(), hint);
    EXPECT_TRUE(form().tickTimer()->isActive());

    // Mended: the next tick counts again.
    form().hourField()->setText(QStringLiteral("13"));
    tickAt(12, 0, 4);
    EXPECT_EQ(form().countdownLabel()->text(), QStringLiteral("0h 59m 56s)."));
    EXPECT_TRUE(reportedTexts().isEmpty());

    // A five-minute command stops at the word: minute first, the hour stays.
    form().hourField()->setText(QStringLiteral("x"));
    reportedTexts();
    form().minuteField()->setText(QStringLiteral("57"));
    fakes.tray->menu->actions()[0]->trigger();
    EXPECT_EQ(reportedTexts(), QStringList{QStringLiteral("'x' is not a valid integer value.")});
    EXPECT_EQ(form().minuteField()->text(), QStringLiteral("2"));
    EXPECT_EQ(form().hourField()->text(), QStringLiteral("x"));
}

TEST_F(MainWindowTest, TrayClicksMinimizeAndOpen) {
    start(12, 0, 0);
    ASSERT_TRUE(form().isVisible());
    fakes.tray->click();
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(form().presence().visibility().minimized);
    fakes.tray->click();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(form().windowState() & Qt::WindowMinimized);

    // The minimize button marks the application and hides the window.
    form().setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(test::waitUntil([&] { return !form().isVisible(); }, 5000));
    EXPECT_TRUE(form().presence().applicationMarkedMinimized());
    form().presence().openCommand();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(form().presence().applicationMarkedMinimized());
    EXPECT_FALSE(form().windowState() & Qt::WindowMinimized);

    // After a hide by a tray click "Otevřít" brings the window back too.
    fakes.tray->click();
    ASSERT_FALSE(form().isVisible());
    fakes.tray->menu->actions()[3]->trigger();
    EXPECT_TRUE(form().isVisible());
}

// The client area as the window holds it for the screen (the offscreen screen grabs the window's
// backing store), and as a full paint draws it now.
QImage onScreen(QWidget* area) {
    const QPoint at = area->mapTo(area->window(), QPoint(0, 0));
    return area->screen()
        ->grabWindow(area->window()->winId(), at.x(), at.y(), area->width(), area->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage paintedAfresh(QWidget* area) {
    return area->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Records the area each paint of a widget covers.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    QList<QRect> rects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            rects << static_cast<QPaintEvent*>(event)->rect();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Each second paints the digits that changed and, of the countdown, only where its old and new
// text lie, not the label's width up to the window's edge; what is on the screen is then what a
// full paint draws, also when the text gets shorter.
TEST_F(MainWindowTest, ASecondPaintsOnlyTheCountdownsTextAndLeavesNoOldPixels) {
    start(7, 50, 47);
    setAlarm("8", "0");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    QWidget* area = form().centralWidget();
    QLabel* label = form().countdownLabel();
    tickAt(7, 50, 48);
    QCoreApplication::processEvents();
    ASSERT_EQ(label->text(), QStringLiteral("0h 9m 12s)."));
    const int fullWidth = label->fontMetrics().horizontalAdvance(label->text());
    ASSERT_LT(fullWidth + 10, label->width()) << "the label leaves room to its right";
    ASSERT_EQ(onScreen(area), paintedAfresh(area));

    PaintRecorder paints(label);
    // 0h 9m 11s). ... 0h 9m 9s). (one character less) ... 0h 9m 0s)., 0h 8m 59s).
    for (int s = 49; s <= 61; ++s) {
        SCOPED_TRACE(s);
        paints.rects.clear();
        tickAt(7, 50 + s / 60, s % 60);
        QCoreApplication::processEvents();
        ASSERT_FALSE(paints.rects.isEmpty()) << "the countdown was not painted";
        for (const QRect& r : paints.rects) {
            EXPECT_LT(r.right(), fullWidth + 10) << "painted up to the label's edge";
        }
        EXPECT_EQ(onScreen(area), paintedAfresh(area)) << "old pixels left on the screen";
    }
    EXPECT_EQ(label->text(), QStringLiteral("0h 8m 59s)."));
}

// Hidden in the tray, the window shows nothing new each second; shown again it has the last
// refresh's face, countdown and accessible texts before its first paint.
TEST_F(MainWindowTest, AWindowShownAgainShowsTheLastRefreshAtOnce) {
    start(7, 0, 58);
    setAlarm("7", "30");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    const auto boxes = form().clockFace()->boxes();
    const auto& pictures = form().clockFace()->pictures();
    QLabel* label = form().countdownLabel();
    fakes.tray->click();
    ASSERT_FALSE(form().isVisible());
    const QString hiddenText = label->text();
    for (int s = 59; s < 60 + 75; ++s) {
        tickAt(7, s / 60, s % 60);
    }
    EXPECT_EQ(label->text(), hiddenText) << "a hidden window's countdown was set";
    EXPECT_EQ(fakes.tray->hint(), QStringLiteral("Tikoš - 7h 30m\rzbývá: 0h 27m 46s"))
        << "the tray's hint runs on";

    // What the first paint of the countdown and of the seconds' boxes shows.
    struct FirstPaint : QObject {
        QString text;
        QImage secondsTens;
        QImage secondsUnits;
        bool painted = false;
        QLabel* label = nullptr;
        std::array<QLabel*, 8> boxes{};
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && watched == label && !painted) {
                painted = true;
                text = label->text();
                secondsTens = boxes[6]->pixmap().toImage();
                secondsUnits = boxes[7]->pixmap().toImage();
            }
            return QObject::eventFilter(watched, event);
        }
    } first;
    first.label = label;
    first.boxes = boxes;
    label->installEventFilter(&first);
    fakes.tray->click();
    ASSERT_TRUE(form().isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    ASSERT_TRUE(test::waitUntil([&] { return first.painted; }, 5000));
    label->removeEventFilter(&first);
    EXPECT_EQ(first.text, QStringLiteral("0h 27m 46s)."));
    EXPECT_EQ(first.secondsTens, pictures[1].toImage());
    EXPECT_EQ(first.secondsUnits, pictures[4].toImage());
    const std::array expected{0, 7, 10, 0, 2, 10, 1, 4}; // 07:02:14
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(showsPicture(boxes[i], pictures.at(static_cast<std::size_t>(expected[i]))));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(onScreen(form().centralWidget()), paintedAfresh(form().centralWidget()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form().clockFace())->text(QAccessible::Name),
              QStringLiteral("07:02"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
              QStringLiteral("Buzení v 07:30, za 27 minut."));
}

// Shown minimized: the alert ended while the window was hidden to the tray. "Otevřít" shows it
// normal again.
TEST_F(MainWindowTest, OpenShowsAWindowLeftMinimizedByAnAlert) {
    start(7, 29, 58);
    setAlarm("7", "30");
    tickAt(7, 30, 0);
    ASSERT_EQ(form().alarmStepCount(), 1);
    fakes.tray->click();
    ASSERT_FALSE(form().isVisible());
    program->alertWindow().endAlert();
    ASSERT_TRUE(form().isVisible());
    ASSERT_TRUE(form().windowState() & Qt::WindowMinimized);

    fakes.tray->menu->actions()[3]->trigger();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(form().windowState() & Qt::WindowMinimized);
    ASSERT_TRUE(test::waitUntil([&] { return form().isActiveWindow(); }, 5000));
}

// The hints "Hodina" and "Minuta" are not displayed: hovering over a field shows nothing.
TEST_F(MainWindowTest, FieldsShowNoHintOnHover) {
    start(12, 0, 0);
    for (QLineEdit* field : {form().hourField(), form().minuteField()}) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QPoint at = field->rect().center();
        QHelpEvent hover(QEvent::ToolTip, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &hover);
        EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
    EXPECT_EQ(form().hourField()->accessibleName(), QStringLiteral("Hodina"));
    EXPECT_EQ(form().minuteField()->accessibleName(), QStringLiteral("Minuta"));
}

// A dead key followed by a letter, or an input method, commits its text in one event, not as key
// presses: the fields' filter holds for it all the same, and the clock runs on.
TEST_F(MainWindowTest, ComposedTextMeetsTheKeyFilter) {
    start(12, 0, 0);
    struct Case {
        bool hour;
        const char* before;
        const char* preedit; // the dead key, shown while it waits for the letter
        const char* commit;
        const char* after;
    };
    const auto cases = std::to_array<Case>({
        {true, "0", "´", "é", "0"},
        {false, "0", "ˇ", "č", "0"},
        {true, "0", "", "7", "07"},
        {true, "1", "", "2", "12"},
        {false, "4", "", "5ž", "45"},
        {true, "0", "", "１", "0"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commit);
        QLineEdit* field = c.hour ? form().hourField() : form().minuteField();
        field->setText(QString::fromUtf8(c.before));
        field->setFocus();
        field->end(false);
        if (*c.preedit != '\0') {
            QInputMethodEvent waiting(QString::fromUtf8(c.preedit), {});
            QApplication::sendEvent(field, &waiting);
        }
        QInputMethodEvent composed;
        composed.setCommitString(QString::fromUtf8(c.commit));
        QApplication::sendEvent(field, &composed);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
    }
    EXPECT_TRUE(reportedTexts().isEmpty());
    tickAt(12, 0, 1);
    EXPECT_TRUE(form().tickTimer()->isActive());
    EXPECT_TRUE(reportedTexts().isEmpty());
}

// A refresh that fails on a field's text has still looked at its moment: an alarm time that
// becomes valid after its moment passed does not ring for it.
TEST_F(MainWindowTest, FailedRefreshesCountAsTested) {
    struct Case {
        const char* what;
        std::array<int, 3> mended; // when the minute field gets "30"
        int rings;
    };
    const auto cases = std::to_array<Case>({
        {"mended after the moment", {7, 30, 6}, 0},
        {"mended before the moment", {7, 29, 58}, 1},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(7, 29, 50);
        setAlarm("7", "3x"); // pasted
        for (int s = 51; s < 60 + 10; ++s) {
            const int m = 29 + s / 60;
            if (std::array<int, 3>{7, m, s % 60} == c.mended) {
                form().minuteField()->setText(QStringLiteral("30"));
            }
            tickAt(7, m, s % 60);
        }
        EXPECT_EQ(form().alarmStepCount(), c.rings);
        reportedTexts();
    }
}

TEST_F(MainWindowTest, QuitFromTheTrayMenuCloses) {
    start(12, 0, 0);
    fakes.tray->click();
    QSignalSpy closed(&form(), &MainWindow::closed);
    EXPECT_FALSE(fakes.tray->balloonWithdrawn);
    fakes.tray->menu->actions()[4]->trigger();
    EXPECT_EQ(closed.count(), 1);
    // A notice left on the desktop could no longer bring the window back.
    EXPECT_TRUE(fakes.tray->balloonWithdrawn) << "the alarm's notice outlives the program";
}

// An error escaping any event handler is reported with a full stop and the program runs on.
class Thrower : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw TikosError("Unable to write to /x/Tikoš.ini");
        }
        return QObject::event(e);
    }
};

TEST(ErrorReport, EscapingErrorBecomesAMessageBox) {
    MessageBoxes::takeRecords();
    Thrower t;
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&t, &e);
    const auto records = MessageBoxes::takeRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, QStringLiteral("critical"));
    EXPECT_EQ(records[0].title, QStringLiteral("Tikoš"));
    EXPECT_EQ(records[0].text, QStringLiteral("Unable to write to /x/Tikoš.ini."));
}

} // namespace
} // namespace tikos
