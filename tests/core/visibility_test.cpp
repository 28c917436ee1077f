/*
 * Pins how the window's visibility changes with clicks, commands, alarms and a refused close. A
 * Visibility is a plain value of three flags and each event is a function from one state to the
 * next, so the tables simply pair a start with its result. keepReachable is applied to the result
 * of an event and, where there is no tray, turns a hidden state into one on the task bar.
 */
#include "core/visibility.h"

#include <gtest/gtest.h>

#include <array>

namespace tikos {
namespace {

// The visibility states by name.
constexpr Visibility kShown{true, false, false};
constexpr Visibility kInTray{false, true, false};
// Differs from kInTray in the third flag alone, as kShownMinimizedMarked does from
// kShownMinimized. The flag tells a window put away by the minimize command from one sent to the
// tray by a click.
constexpr Visibility kMinimized{false, true, true};
// Not visible, yet without the second flag that the other two hidden states carry, which is why a
// tray click treats it differently.
constexpr Visibility kHiddenOnQuit{false, false, false};
constexpr Visibility kShownMinimized{true, true, false};
constexpr Visibility kShownMinimizedMarked{true, true, true};

TEST(Visibility, Transitions) {
    struct Case {
        const char* what;
        Visibility from;
        Visibility (*event)(Visibility);
        Visibility to;
    };
    // A tray click goes by the second flag: set, it leads to kShown, otherwise to kInTray, even
    // from kHiddenOnQuit. Opening and the alarm clear the last two flags, while the alert's end
    // only makes the window visible and keeps them, so kMinimized becomes kShownMinimizedMarked.
    const auto cases = std::to_array<Case>({
        {"shown, tray click", kShown, trayClick, kInTray},
        {"shown, minimize command", kShown, minimizeCommand, kMinimized},
        {"in tray, tray click", kInTray, trayClick, kShown},
        {"minimized, tray click", kMinimized, trayClick, kShown},
        {"shown minimized, tray click", kShownMinimized, trayClick, kShown},
        {"shown minimized and marked, tray click", kShownMinimizedMarked, trayClick, kShown},
        {"hidden on quit, tray click", kHiddenOnQuit, trayClick, kInTray},
        {"minimized, open", kMinimized, openCommand, kShown},
        {"shown, open", kShown, openCommand, kShown},
        // "Otevřít" brings the window back, normal, from every hidden and minimized state.
        {"in tray, open", kInTray, openCommand, kShown},
        {"hidden on quit, open", kHiddenOnQuit, openCommand, kShown},
        {"shown minimized, open", kShownMinimized, openCommand, kShown},
        {"shown minimized and marked, open", kShownMinimizedMarked, openCommand, kShown},
        {"in tray, alarm", kInTray, alarmShow, kShown},
        {"minimized, alarm", kMinimized, alarmShow, kShown},
        {"hidden on quit, alarm", kHiddenOnQuit, alarmShow, kShown},
        {"in tray, alert end", kInTray, alertEndShow, kShownMinimized},
        {"minimized, alert end", kMinimized, alertEndShow, kShownMinimizedMarked},
        {"hidden on quit, alert end", kHiddenOnQuit, alertEndShow, kShown},
        {"shown, close refused", kShown, closeRefused, kHiddenOnQuit},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.event(c.from), c.to);
    }
}

// Each click starts from the result of the last, so a flag left over from the first round trip
// would show in the second.
TEST(Visibility, RepeatedTrayClicksToggle) {
    Visibility v = kShown;
    for (int i = 0; i < 4; ++i) {
        v = trayClick(v);
        EXPECT_EQ(v, i % 2 == 0 ? kInTray : kShown);
    }
}

// The refused close leaves no flag set, so the first click only moves the window to the tray state
// and the second one shows it.
TEST(Visibility, RefusedCloseNeedsTwoTrayClicks) {
    Visibility v = closeRefused(kShown);
    v = trayClick(v);
    EXPECT_FALSE(v.visible);
    v = trayClick(v);
    EXPECT_EQ(v, kShown);
}

// Without a tray every state that would hide the window keeps it on the task bar instead,
// whatever led there; with a tray nothing changes.
TEST(Visibility, NoTrayNeverHides) {
    struct Case {
        const char* what;
        Visibility v;
        Visibility noTray;
    };
    // Hidden states gain the first two flags and keep the third, so kInTray and kHiddenOnQuit end
    // up the same while kMinimized stays marked.
    const auto cases = std::to_array<Case>({
        {"shown", kShown, kShown},
        {"in tray", kInTray, kShownMinimized},
        {"minimized", kMinimized, kShownMinimizedMarked},
        {"hidden on quit", kHiddenOnQuit, kShownMinimized},
        {"shown minimized", kShownMinimized, kShownMinimized},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keepReachable(c.v, false), c.noTray);
        EXPECT_EQ(keepReachable(c.v, true), c.v);
    }
    // The minimize command and a refused close, as they end up with no tray.
    EXPECT_EQ(keepReachable(minimizeCommand(kShown), false), kShownMinimizedMarked);
    EXPECT_EQ(keepReachable(closeRefused(kShown), false), kShownMinimized);
}

} // namespace
} // namespace tikos
