/*
 * Each function takes the window's state by value and returns the next one, so the caller must
 * keep the result. The tray click, the open command and the alarm share showFromTray(), which ends
 * in applicationRestore().
 */
#include "core/visibility.h"

namespace tikos {

Visibility applicationRestore(Visibility v) {
    if (!v.appMarkedMinimized) {
        return v;
    }
    v.appMarkedMinimized = false;
    if (!v.visible && v.minimized) {
        v.minimized = false;
        v.visible = true;
    }
    return v;
}

Visibility minimizeCommand(Visibility v) {
    v.appMarkedMinimized = true;
    return hideToTray(v);
}

Visibility hideToTray(Visibility v) {
    v.visible = false;
    v.minimized = true;
    return v;
}

Visibility showFromTray(Visibility v) {
    v.minimized = false;
    v.visible = true;
    // The window is already visible and normal here, so this call only clears the mark.
    return applicationRestore(v);
}

Visibility trayClick(Visibility v) {
    return v.minimized ? showFromTray(v) : hideToTray(v);
}

Visibility openCommand(Visibility v) {
    return v.visible && !v.minimized ? applicationRestore(v) : showFromTray(v);
}

Visibility alarmShow(Visibility v) {
    return showFromTray(v);
}

Visibility alertEndShow(Visibility v) {
    v.visible = true;
    return v;
}

Visibility closeRefused(Visibility v) {
    v.visible = false;
    return v;
}

Visibility keepReachable(Visibility v, bool trayShown) {
    // After hideToTray() with no tray, the window becomes visible again and stays minimized.
    if (!trayShown && !v.visible) {
        v.visible = true;
        v.minimized = true;
    }
    return v;
}

} // namespace tikos
