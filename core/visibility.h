#pragma once

namespace tikos {

// The main window's visibility is made of three parts and nothing else: whether the window is
// visible, its window state (normal or minimized; never maximized), and the application's
// "minimized" mark that the minimize command sets and a restore clears.
struct Visibility {
    bool visible = true;
    bool minimized = false;
    bool appMarkedMinimized = false;
    friend bool operator==(const Visibility&, const Visibility&) = default;
};

// The platform's restore of the application: only acts while the application is marked
// minimized; then it clears the mark and shows a hidden minimized window in the normal state.
[[nodiscard]] Visibility applicationRestore(Visibility v);
// The window's minimize command: marks the application minimized, then hides the window.
[[nodiscard]] Visibility minimizeCommand(Visibility v);
// Hide to the tray: hidden, window state minimized.
[[nodiscard]] Visibility hideToTray(Visibility v);
// Back from the tray: normal, shown, application restored.
[[nodiscard]] Visibility showFromTray(Visibility v);
// A click on the tray icon decides by the window state alone.
[[nodiscard]] Visibility trayClick(Visibility v);
// "Otevřít" brings the window back, normal, from every hidden state and from a minimized one;
// on a window shown normal it only clears the application's mark.
[[nodiscard]] Visibility openCommand(Visibility v);
// The alarm: normal, shown, application restored.
[[nodiscard]] Visibility alarmShow(Visibility v);
// The end of an alert shows the window in whatever state it has.
[[nodiscard]] Visibility alertEndShow(Visibility v);
// A refused close hides the window, keeping its state.
[[nodiscard]] Visibility closeRefused(Visibility v);
// With no tray to bring it back from, the window is never hidden: where it would be, it stays
// (or comes back) minimized, with its task-bar entry.
[[nodiscard]] Visibility keepReachable(Visibility v, bool trayShown);

} // namespace tikos
