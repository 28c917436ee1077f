#include "ui/caret_blink.h"

#include "support/wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tikos {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Counts the paints of one widget: a blinking caret repaints its field twice a second.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

class CaretBlinkTest : public testing::Test {
protected:
    void SetUp() override {
        flashTime_ = QApplication::cursorFlashTime();
        ASSERT_GT(flashTime_, 0) << "the platform has no blinking caret to rest";
        auto* layout = new QVBoxLayout(&window_);
        field_ = new QLineEdit(QStringLiteral("7"));
        layout->addWidget(field_);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        field_->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field_->hasFocus(); }, 2000));
    }

    // Paints of the field during the given time.
    int paintsDuring(std::chrono::milliseconds span) {
        PaintCounter counter(field_);
        QTest::qWait(static_cast<int>(span.count()));
        return counter.count;
    }

    int flashTime_ = 0;
    QWidget window_;
    QLineEdit* field_ = nullptr;
};

TEST_F(CaretBlinkTest, CaretRestsWithoutInputAndBlinksAgainOnInput) {
    CaretBlinkPause pause(1500ms);
    EXPECT_FALSE(pause.resting());
    EXPECT_GE(paintsDuring(1100ms), 2) << "the caret should blink while the user is at work";

    ASSERT_TRUE(waitUntil([&] { return pause.resting(); }, 5000));
    EXPECT_EQ(QApplication::cursorFlashTime(), 0);
    QTest::qWait(100); // the last blink's paint
    EXPECT_EQ(paintsDuring(1200ms), 0) << "a resting caret must not wake the program";

    // Typing in the field brings the blinking back, and with it the platform's period.
    QTest::keyClick(field_, Qt::Key_5);
    EXPECT_EQ(field_->text(), QStringLiteral("75"));
    EXPECT_FALSE(pause.resting());
    EXPECT_EQ(QApplication::cursorFlashTime(), flashTime_);
    EXPECT_GE(paintsDuring(1100ms), 2);

    // A click counts as input as well, and each input starts the quiet time anew.
    ASSERT_TRUE(waitUntil([&] { return pause.resting(); }, 5000));
    QTest::mouseClick(field_, Qt::LeftButton);
    EXPECT_FALSE(pause.resting());
    QTest::qWait(1000);
    QTest::keyClick(field_, Qt::Key_Backspace);
    QTest::qWait(1000);
    EXPECT_FALSE(pause.resting()) << "the quiet time must count from the last input";
}

TEST_F(CaretBlinkTest, EndingThePauseLeavesThePlatformPeriod) {
    {
        CaretBlinkPause pause(200ms);
        ASSERT_TRUE(waitUntil([&] { return pause.resting(); }, 5000));
    }
    EXPECT_EQ(QApplication::cursorFlashTime(), flashTime_);
}

} // namespace
} // namespace tikos
