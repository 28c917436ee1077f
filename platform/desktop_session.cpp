/*
 * Decides from environment and arguments whether X11 should be used, and talks to the X server
 * directly for window properties. The two decision functions need no application object, while the
 * rest go through qGuiApp, which must exist by then. Window functions borrow the toolkit's own xcb
 * connection and do nothing when there is none, as on Wayland. Class setting runs by itself from
 * an event filter once installed; the desktop file name and the screen check work on one window
 * per call.
 */
#include "platform/desktop_session.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

namespace tikos::platform {
namespace {

// An unset variable and one set to nothing both come back empty, so callers need only test
// empty().
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Sets the class of each window as the toolkit makes it, before it is first shown.
class WindowClassSetter final : public QObject {
public:
    using QObject::QObject;

protected:
    // SurfaceCreated is the moment the native window exists, so its id can be used. Returning
    // false lets the event go on to its receiver.
    [[gnu::hot]] bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType() &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            setClass(static_cast<QWindow*>(watched));
        }
        return false;
    }

private:
    static void setClass(QWindow* window) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) {
            return;
        }
        // The instance and the class, each ended by 0.
        static constexpr std::array<char, 12> kClass{"tikos\0Tikos"};
        // Format 8 makes the length a count of bytes: 5 + 1 + 5 and the literal's own closing 0
        // give 12.
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                            static_cast<xcb_window_t>(window->winId()), XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, kClass.size(), kClass.data());
    }
};

} // namespace

void plainWindowClass() {
    // The application owns the filter as its parent. Windows whose surface already exists are not
    // visited, so install it before making any.
    qGuiApp->installEventFilter(new WindowClassSetter(qGuiApp));
}

std::uint32_t internAtom(xcb_connection_t* c, std::string_view name) {
    // Waits for a round trip to the server. The 0 has the server create an unknown name.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
    std::free(reply);
    return atom;
}

SessionEnvironment currentSessionEnvironment() {
    // The values are matched to SessionEnvironment's fields by position, so both orders must
    // change together.
    return {environment("QT_QPA_PLATFORM"), environment("DISPLAY"), environment("WAYLAND_DISPLAY"),
            environment("XDG_SESSION_TYPE")};
}

bool preferX11(const std::vector<std::string>& arguments, const SessionEnvironment& session) {
    // The toolkit reads "-platform name", "-platform=name" and the same with two dashes.
    const bool platformArgument =
        std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
            // rfind from position 0 is a prefix test; with the "=" in it, "-platformtheme=x" does
            // not count.
            return a == "-platform" || a == "--platform" || a.rfind("-platform=", 0) == 0 ||
                   a.rfind("--platform=", 0) == 0;
        });
    if (platformArgument || !session.qpaPlatform.empty()) {
        return false;
    }
    const bool wayland = !session.waylandDisplay.empty() || session.sessionType == "wayland";
    return wayland && !session.display.empty();
}

void announceDesktopFile(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || window == nullptr) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    const QByteArray name = QGuiApplication::desktopFileName().toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        internAtom(c, "_KDE_NET_WM_DESKTOP_FILE"), internAtom(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(name.size()), name.constData());
    // xcb only queues requests; without the flush the property could sit unsent.
    xcb_flush(c);
}

bool windowReachedScreen(QWindow* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr || window == nullptr) {
        return true;
    }
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t wmState = internAtom(c, "WM_STATE");
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, id);
    // Both questions go out before either answer is awaited, sharing one round trip. The length 1
    // is one 32-bit unit, the state itself.
    const xcb_get_property_cookie_t stateAsked = xcb_get_property(c, 0, id, wmState, wmState, 0, 1);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, attributesAsked, nullptr);
    xcb_get_property_reply_t* state = xcb_get_property_reply(c, stateAsked, nullptr);
    const bool mapped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // WM_STATE: 1 normal, 3 iconic; 0 or none is withdrawn.
    std::uint32_t wmStateValue = 0;
    if (state != nullptr && state->format == 32 && xcb_get_property_value_length(state) >= 4) {
        wmStateValue = *static_cast<const std::uint32_t*>(xcb_get_property_value(state));
    }
    const bool known = attributes != nullptr;
    std::free(attributes);
    std::free(state);
    // A minimised window may be unmapped with state 3 and is left alone; unmapped with state 0
    // goes on to be mapped again.
    if (!known || mapped || wmStateValue == 1 || wmStateValue == 3) {
        return true; // a window that is gone is not ours to bring back
    }
    xcb_map_window(c, id);
    xcb_flush(c);
    return false;
}

} // namespace tikos::platform
