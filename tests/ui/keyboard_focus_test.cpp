// The keyboard user's view: where the focus is, that it is always marked, and that the first key
// typed into an alarm field replaces its number. Keys go in as the window system delivers them,
// to the window that has the focus.
#include "build_settings.h"
#include "core/cp1250.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "ui/about_window.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/new_version_window.h"
#include "ui/program.h"
#include "ui/settings_window.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tikos {
namespace {

using test::FakeServices;

class KeyboardFocusTest : public ::testing::Test {
protected:
    // The program started with the alarm time the last run remembered ("7", "30"), or with
    // nothing stored; its main window shown and active, the first show's focus in the hour
    // field.
    void start(std::optional<std::pair<const char*, const char*>> remembered) {
        program.reset();
        std::filesystem::remove_all(fakes.root / "config");
        std::filesystem::remove_all(fakes.root / "data");
        if (remembered) {
            const std::filesystem::path folder = fakes.root / "config" / u8"Tikoš";
            std::filesystem::create_directories(folder);
            std::ofstream(folder / u8"Tikoš.ini", std::ios::binary) << utf8ToCp1250(
                std::string("[hlavní]\r\npamatovat čas buzení=1\r\nposlední verze=") +
                build::kVersionText + "\r\n[čas buzení]\r\nhodiny=" + remembered->first +
                "\r\nminuty=" + remembered->second + "\r\n");
        }
        Services s = fakes.services();
        s.httpPort = test::refusedPort();
        program = std::make_unique<Program>(s);
        program->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
        ASSERT_EQ(QApplication::focusWidget(), form().hourField());
    }
    void TearDown() override {
        program.reset();
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
    }

    MainWindow& form() { return program->mainWindow(); }
    QMenuBar* menuBar() { return form().menuBar(); }

    // Key presses as a person types them, into whichever window has the focus.
    static void type(const char* keys) {
        for (const char* k = keys; *k != '\0'; ++k) {
            QTest::keyClick(QGuiApplication::focusWindow(), *k);
        }
    }
    static void press(Qt::Key key) { QTest::keyClick(QGuiApplication::focusWindow(), key); }

    // How much of the menu bar's entry is painted in the highlight colour, 0 to 1.
    double highlighted(QAction* entry) {
        const QRect box = menuBar()->actionGeometry(entry);
        const QImage shot = menuBar()->grab(box).toImage();
        const QRgb highlight = menuBar()->palette().color(QPalette::Highlight).rgb();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                count += (shot.pixel(x, y) & 0xFFFFFFU) == (highlight & 0xFFFFFFU) ? 1 : 0;
            }
        }
        return static_cast<double>(count) / (shot.width() * shot.height());
    }

    FakeServices fakes;
    std::unique_ptr<Program> program;
};

// With 7:30 remembered, 6 typed at start means 6:30, not 76 clamped to 23:30.
TEST_F(KeyboardFocusTest, FirstDigitsTypedAfterStartReplaceTheHour) {
    struct Case {
        const char* what;
        std::optional<std::pair<const char*, const char*>> remembered;
        const char* typed;
        const char* hour;
    };
    const auto cases = std::to_array<Case>({
        {"7:30 remembered", std::pair{"7", "30"}, "6", "6"},
        {"7:30 remembered, two digits", std::pair{"7", "30"}, "16", "16"},
        {"nothing stored", std::nullopt, "16", "16"},
        {"nothing stored, over the range", std::nullopt, "25", "23"},
        {"nothing stored, a leading zero", std::nullopt, "07", "07"},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.remembered);
        EXPECT_TRUE(form().hourField()->hasSelectedText());
        type(c.typed);
        EXPECT_EQ(form().hourField()->text(), QString::fromUtf8(c.hour));
        EXPECT_EQ(form().minuteField()->text(),
                  c.remembered ? QString::fromUtf8(c.remembered->second) : QStringLiteral("0"));
    }
}

// Every way into a field but a click selects its text, so the next digit starts a new number.
TEST_F(KeyboardFocusTest, EveryEntryButAClickSelectsTheField) {
    struct Case {
        const char* what;
        std::function<void()> enter; // leaves the focus in `field`
        QLineEdit* (MainWindow::*field)() const;
        const char* typed;
        const char* result;
        bool selected;
    };
    QWidget elsewhere;
    const auto cases = std::to_array<Case>({
        {"Tab", [] { press(Qt::Key_Tab); }, &MainWindow::minuteField, "5", "5", true},
        {"Enter", [] { press(Qt::Key_Return); }, &MainWindow::minuteField, "5", "5", true},
        {"Enter back",
         [] {
             press(Qt::Key_Return);
             press(Qt::Key_Return);
         },
         &MainWindow::hourField, "5", "5", true},
        {"the window activated again",
         [&] {
             elsewhere.show();
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
             form().activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
             elsewhere.hide();
         },
         &MainWindow::hourField, "5", "5", true},
        // A window manager that focuses the window an alarm raised: a digit meant for another
        // program must not replace the alarm's hour.
        {"activated after an alarm raised it",
         [&] {
             elsewhere.show();
             elsewhere.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
             // The alarm at 1:30: the hour typed, the minute remembered.
             fakes.clock->set({2026, 12, 16, 1, 29, 59, 1});
             form().onTick();
             fakes.clock->set({2026, 12, 16, 1, 30, 0, 1});
             form().onTick();
             ASSERT_EQ(form().alarmStepCount(), 1);
             // A window manager that gives the focus although the window says it takes none.
             form().windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
             form().activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
             elsewhere.hide();
         },
         &MainWindow::hourField, "5", "15", false},
        {"back from the menu bar",
         [this] {
             press(Qt::Key_Alt);
             ASSERT_TRUE(menuBar()->hasFocus());
             press(Qt::Key_Escape);
         },
         &MainWindow::hourField, "5", "5", true},
        {"a click after the number",
         [this] {
             QLineEdit* e = form().hourField();
             QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 3, e->height() / 2));
         },
         &MainWindow::hourField, "2", "12", false},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(std::pair{"7", "30"});
        type("1"); // the hour typed, the cursor after it
        ASSERT_FALSE(form().hourField()->hasSelectedText());
        c.enter();
        QLineEdit* field = (form().*c.field)();
        ASSERT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->hasSelectedText(), c.selected);
        type(c.typed);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.result));
    }
}

// Alt alone takes the focus into the menu bar: the entry it is on is highlighted, and the arrow
// keys move the highlight.
TEST_F(KeyboardFocusTest, AltHighlightsTheMenuBarEntryItIsOn) {
    start(std::nullopt);
    QAction* settingsState = form().settingsAction();
    QAction* oProgramu = form().aboutAction();
    EXPECT_LT(highlighted(settingsState), 0.05);

    press(Qt::Key_Alt);
    ASSERT_TRUE(menuBar()->hasFocus());
    ASSERT_EQ(menuBar()->activeAction(), settingsState);
    EXPECT_GT(highlighted(settingsState), 0.5);
    EXPECT_LT(highlighted(oProgramu), 0.05);

    press(Qt::Key_Right);
    ASSERT_EQ(menuBar()->activeAction(), oProgramu);
    EXPECT_GT(highlighted(oProgramu), 0.5);
    EXPECT_LT(highlighted(settingsState), 0.05);

    // Alt again gives the focus back to the field, and nothing in the bar stays highlighted.
    press(Qt::Key_Alt);
    EXPECT_EQ(QApplication::focusWidget(), form().hourField());
    EXPECT_LT(highlighted(settingsState), 0.05);
    EXPECT_LT(highlighted(oProgramu), 0.05);
}

// In every window, whichever control holds the focus looks different from the same control
// without it, also when the focus came by the window's opening and not by Tab.
TEST_F(KeyboardFocusTest, TheFocusedControlIsMarkedInEveryWindow) {
    start(std::nullopt);
    struct Case {
        const char* window;
        std::function<QWidget*()> open; // shows the window as the program does
    };
    const auto cases = std::to_array<Case>({
        {"main", [this] { return static_cast<QWidget*>(&form()); }},
        {"settings",
         [this] {
             program->settingsWindow().present();
             return static_cast<QWidget*>(&program->settingsWindow());
         }},
        {"About",
         [this] {
             program->aboutWindow().present();
             return static_cast<QWidget*>(&program->aboutWindow());
         }},
        {"new version",
         [this] {
             program->newVersionWindow().present(program->state().datedVersion());
             return static_cast<QWidget*>(&program->newVersionWindow());
         }},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* window = c.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        std::vector<QWidget*> controls;
        for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(window) &&
                w->isEnabled() && w->window() == window) {
                controls.push_back(w);
            }
        }
        ASSERT_GE(controls.size(), 2U);
        // First the control the opening focused, then each other one as a program sets it.
        const auto opened =
            std::find(controls.begin(), controls.end(), QApplication::focusWidget());
        ASSERT_NE(opened, controls.end());
        std::rotate(controls.begin(), opened, controls.end());
        for (QWidget* control : controls) {
            SCOPED_TRACE(control->objectName().toStdString());
            control->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const QImage focused = control->grab().toImage();
            QWidget* other = control == controls.front() ? controls.back() : controls.front();
            other->setFocus(Qt::OtherFocusReason);
            ASSERT_FALSE(control->hasFocus());
            EXPECT_NE(control->grab().toImage(), focused) << "no mark of the focus";
        }
        if (window != &form()) {
            window->close();
        }
        MessageBoxes::takeRecords();
    }
}

} // namespace
} // namespace tikos
