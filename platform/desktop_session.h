#pragma once

class QWindow;
struct xcb_connection_t;

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tikos::platform {

// What the session tells about its window system.
struct SessionEnvironment {
    std::string qpaPlatform;    // QT_QPA_PLATFORM: the user's own choice of the toolkit's platform
    std::string display;        // DISPLAY: an X server, XWayland on a Wayland session
    std::string waylandDisplay; // WAYLAND_DISPLAY
    std::string sessionType;    // XDG_SESSION_TYPE
};

[[nodiscard]] SessionEnvironment currentSessionEnvironment();

// Whether the program is to run through X11 where the toolkit would pick Wayland: the alert that
// fills the screen above every window and the windows centred on the screen need what only X11
// gives a program. That is on a Wayland session with XWayland, unless the user has chosen a
// platform with the toolkit's own setting (QT_QPA_PLATFORM, or -platform on the command line).
[[nodiscard]] bool preferX11(const std::vector<std::string>& arguments,
                             const SessionEnvironment& session);

// The X11 atom of the name on the connection; XCB_ATOM_NONE (0) when the server gives none.
[[nodiscard]] std::uint32_t internAtom(xcb_connection_t* c, std::string_view name);

// Names the installed menu entry on the window itself (the application's desktop file name), where
// KDE's task bar looks for it; other desktops match the window class with the entry.
void announceDesktopFile(QWindow* window);

// Gives every window of the program, from its creation on, the plain ASCII class "tikos",
// "Tikos" that the menu entry names (StartupWMClass). The toolkit would send the application's
// name "Tikoš" as UTF-8 where window managers and task bars read Latin-1.
void plainWindowClass();

// Whether a window the program shows has reached the screen: mapped, or taken by the window
// manager (its WM_STATE says normal or iconic). A window manager that is ending takes the request
// that maps a window and never answers it, and the window stays unmapped with no state; such a
// window is asked for again here, and false is returned. True where there is no X11 to ask.
bool windowReachedScreen(QWindow* window);

} // namespace tikos::platform
