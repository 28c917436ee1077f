#include "build_settings.h"
#include "core/cp1250.h"
#include "support/fakes.h"
#include "support/test_http_server.h"
#include "ui/about_window.h"
#include "ui/alarm_alert_window.h"
#include "ui/clock_face.h"
#include "ui/color_button.h"
#include "ui/main_window.h"
#include "ui/message_boxes.h"
#include "ui/new_version_window.h"
#include "ui/program.h"
#include "ui/settings_window.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tikos {
namespace {

using test::FakeServices;

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes.clock->set(7, 0, 0, 500);
        program = std::make_unique<Program>(fakes.services());
        program->showMainWindow();
        MessageBoxes::takeRecords();
        form().hourField()->setText(QStringLiteral("7"));
        form().minuteField()->setText(QStringLiteral("30"));
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        program.reset();
        MessageBoxes::takeRecords();
    }

    MainWindow& form() { return program->mainWindow(); }
    void tickAt(int h, int m, int s) {
        fakes.clock->set(h, m, s, 1);
        form().onTick();
    }
    // What assistive technology reads of the main window: every node's name and description.
    // (The offscreen platform has no bridge to watch the reports themselves; the whole-program
    // test watches them.)
    QStringList readable() {
        QStringList texts;
        for (QWidget* w : form().findChildren<QWidget*>()) {
            QAccessibleInterface* i = iface(w);
            texts << w->objectName() + QLatin1Char('=') + i->text(QAccessible::Name) +
                         QLatin1Char('|') + i->text(QAccessible::Description);
        }
        return texts;
    }
    static QAccessibleInterface* iface(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }

    FakeServices fakes;
    std::unique_ptr<Program> program;
};

// The face is one text, the time to the minute, with its pictures hidden; the alarm row tells the
// alarm and the time left; and all of it changes, and is reported, once a minute, never every
// second.
TEST_F(AccessibilityTest, FaceAndRowAreToldOnceAMinute) {
    tickAt(7, 0, 30);
    QWidget* face = form().clockFace()->boxes()[0]->parentWidget();
    QAccessibleInterface* faceIface = iface(face);
    ASSERT_NE(faceIface, nullptr);
    EXPECT_EQ(faceIface->role(), QAccessible::StaticText);
    EXPECT_EQ(faceIface->text(QAccessible::Name), QStringLiteral("07:00"));
    EXPECT_EQ(faceIface->childCount(), 0);
    for (QLabel* box : form().clockFace()->boxes()) {
        EXPECT_EQ(box->parentWidget(), face);
    }
    EXPECT_EQ(form().hourField()->accessibleDescription(),
              QStringLiteral("Hodina buzení, 0 až 23. Buzení v 07:30, za 29 minut."));
    EXPECT_EQ(form().minuteField()->accessibleDescription(),
              QStringLiteral("Minuta buzení, 0 až 59. Buzení v 07:30, za 29 minut."));
    EXPECT_EQ(iface(form().countdownLabel())->text(QAccessible::Name),
              QStringLiteral("Buzení v 07:30, za 29 minut."));

    // The countdown label shows a new text every second: with a name of its own it does not
    // report each one as a new name.
    EXPECT_FALSE(form().countdownLabel()->accessibleName().isEmpty());
    const QStringList before = readable();
    for (int s = 31; s < 60; ++s) {
        tickAt(7, 0, s);
        ASSERT_EQ(readable(), before) << "changed at second " << s;
    }
    tickAt(7, 1, 0);
    EXPECT_NE(readable(), before) << "the new minute was not told";
    EXPECT_EQ(faceIface->text(QAccessible::Name), QStringLiteral("07:01"));
    EXPECT_EQ(iface(form().countdownLabel())->text(QAccessible::Name),
              QStringLiteral("Buzení v 07:30, za 29 minut."));

    // A change of a field is told at once, not at the next tick.
    struct Change {
        const char* hour;
        const char* minute;
        const char* row;
    };
    const auto changes = std::to_array<Change>({
        {"8", "30", "Buzení v 08:30, za 1 hodinu 29 minut."},
        {"8", "2", "Buzení v 08:02, za 1 hodinu 1 minutu."},
        {"", "2", "Buzení v 00:02, za 17 hodin 1 minutu."}, // an emptied field reads 0
        {"23", "59", "Buzení v 23:59, za 16 hodin 58 minut."},
    });
    for (const auto& c : changes) {
        SCOPED_TRACE(std::string(c.hour) + ":" + c.minute);
        form().hourField()->setText(QString::fromUtf8(c.hour));
        form().minuteField()->setText(QString::fromUtf8(c.minute));
        EXPECT_EQ(iface(form().countdownLabel())->text(QAccessible::Name),
                  QString::fromUtf8(c.row));
        EXPECT_EQ(form().hourField()->accessibleDescription(),
                  QStringLiteral("Hodina buzení, 0 až 23. ") + QString::fromUtf8(c.row));
        EXPECT_TRUE(MessageBoxes::takeRecords().isEmpty());
    }
}

// The alarm time remembered by the last run is told as soon as the main window is shown, before
// any tick: a screen reader reads the focused hour field at once.
TEST_F(AccessibilityTest, RememberedAlarmIsToldFromTheFirstShow) {
    program.reset();
    const std::filesystem::path folder = fakes.root / "config" / u8"Tikoš";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / u8"Tikoš.ini", std::ios::binary)
        << utf8ToCp1250(std::string("[hlavní]\r\npamatovat čas buzení=1\r\nposlední verze=") +
                        build::kVersionText + "\r\n[čas buzení]\r\nhodiny=7\r\nminuty=30\r\n");
    fakes.clock->set(6, 15, 20, 500);
    Services s = fakes.services();
    s.httpPort = test::refusedPort();
    program = std::make_unique<Program>(s);
    program->showMainWindow();
    const QStringList told{form().hourField()->accessibleDescription(),
                           form().minuteField()->accessibleDescription(),
                           iface(form().countdownLabel())->text(QAccessible::Name)};
    EXPECT_EQ(told,
              QStringList({
                  QStringLiteral("Hodina buzení, 0 až 23. Buzení v 07:30, za 1 hodinu 14 minut."),
                  QStringLiteral("Minuta buzení, 0 až 59. Buzení v 07:30, za 1 hodinu 14 minut."),
                  QStringLiteral("Buzení v 07:30, za 1 hodinu 14 minut."),
              }));
}

// The full-screen alert is a notification, which a screen reader announces as it shows though it
// takes no focus, read as one by its name with the alarm time. (What Orca says of it: the
// whole-program test with Orca.)
TEST_F(AccessibilityTest, AlertIsANotificationNamedWithTheAlarmTime) {
    tickAt(7, 29, 59);
    tickAt(7, 30, 0);
    AlarmAlertWindow& alert = program->alertWindow();
    ASSERT_TRUE(alert.isVisible());
    QAccessibleInterface* a = iface(&alert);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Buzení 07:30"));
    EXPECT_EQ(a->childCount(), 0);
}

// A dialog's opening sentence is whole: the new-version window's sentence carries the version,
// which stands in a label of its own; About's version line says whose version it is.
TEST_F(AccessibilityTest, VersionsAreReadInWholeSentences) {
    program->newVersionWindow().present(QStringLiteral("1511250 (25/11/2015)"));
    EXPECT_EQ(iface(program->newVersionWindow().introLabel())->text(QAccessible::Name),
              QStringLiteral("Program Tikoš byl aktualizován na verzi: 1511250 (25/11/2015)"));
    EXPECT_EQ(program->newVersionWindow().versionLabel()->text(),
              QStringLiteral("1511250 (25/11/2015)"));
    program->newVersionWindow().close();
    EXPECT_EQ(iface(program->aboutWindow().versionLabel())->text(QAccessible::Name),
              QStringLiteral("Verze programu Tikoš: 1511250 (25/11/2015)"));
}

// The dialogs are dialogs named by their titles, every control that takes the focus has a name,
// the colour button says its colour and the radio pair is one group under its label.
TEST_F(AccessibilityTest, DialogsAndTheirControlsHaveRolesAndNames) {
    struct Dialog {
        QWidget* window;
        const char* title;
    };
    const auto dialogs = std::to_array<Dialog>({{&program->settingsWindow(), "Nastavení"},
                                                {&program->aboutWindow(), "O programu"},
                                                {&program->newVersionWindow(), "Nová verze"}});
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.title);
        QAccessibleInterface* w = iface(d.window);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->role(), QAccessible::Dialog);
        EXPECT_EQ(w->text(QAccessible::Name), QString::fromUtf8(d.title));
    }
    for (QWidget* window :
         std::initializer_list<QWidget*>{&form(), &program->settingsWindow(),
                                         &program->aboutWindow(), &program->newVersionWindow()}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus && w->window() == window &&
                qobject_cast<QMenu*>(w) == nullptr) {
                EXPECT_FALSE(iface(w)->text(QAccessible::Name).trimmed().isEmpty())
                    << window->objectName().toStdString() << " " << w->metaObject()->className()
                    << " " << w->objectName().toStdString();
            }
        }
    }

    ColorButton* colour = program->settingsWindow().colourButton();
    colour->ensurePolished();
    EXPECT_EQ(iface(colour)->text(QAccessible::Name),
              QStringLiteral("Barva písma při buzení přes celou obrazovku: červená"));
    colour->setSymbolColor(0xFF0000); // blue, as 0x00BBGGRR
    EXPECT_EQ(iface(colour)->text(QAccessible::Name),
              QStringLiteral("Barva písma při buzení přes celou obrazovku: modrá"));

    QWidget* group = program->settingsWindow().iniFileRadio()->parentWidget();
    EXPECT_EQ(group, program->settingsWindow().registryRadio()->parentWidget());
    EXPECT_EQ(iface(group)->role(), QAccessible::Grouping);
    EXPECT_EQ(iface(group)->text(QAccessible::Name), QStringLiteral("Nastavení ukládat do:"));
}

// Enter presses the focused button where the window's keys leave Enter alone (About); where the
// window's rule is that Enter closes it (settings), the button is not pressed.
TEST_F(AccessibilityTest, EnterPressesTheFocusedButtonUnlessTheWindowTakesIt) {
    for (QPushButton* button :
         {program->aboutWindow().closeButton(), program->aboutWindow().checkVersionButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        // The key is under test, not what the button does (an update check).
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
        QSignalSpy pressed(button, &QPushButton::clicked);
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1);
    }

    SettingsWindow& settings = program->settingsWindow();
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    int chosen = 0;
    settings.colourButton()->setChooser([&](const QColor&, QWidget*) {
        ++chosen;
        return std::optional<QColor>();
    });
    settings.colourButton()->setFocus();
    QTest::keyClick(settings.colourButton(), Qt::Key_Return);
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(settings.isVisible());
}

// Without a tray the context-menu key and Shift+F10 open the program's menu, in a field too;
// with a tray the field keeps its own edit menu.
TEST_F(AccessibilityTest, ContextMenuKeysOpenTheProgramsMenuWithoutATray) {
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    struct Case {
        bool tray;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool programsMenu;
    };
    const auto cases = std::to_array<Case>({
        {false, Qt::Key_Menu, Qt::NoModifier, true},
        {false, Qt::Key_F10, Qt::ShiftModifier, true},
        {true, Qt::Key_Menu, Qt::NoModifier, false},
        {true, Qt::Key_F10, Qt::ShiftModifier, false},
        {false, Qt::Key_F10, Qt::NoModifier, false},
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tray) + " " + std::to_string(c.key));
        fakes.tray->setAvailable(c.tray);
        form().hourField()->setFocus();
        QTest::keyClick(form().hourField(), c.key, c.modifiers);
        EXPECT_EQ(form().trayMenu()->isVisible(), c.programsMenu);
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        form().trayMenu()->hide();
    }
}

} // namespace
} // namespace tikos
