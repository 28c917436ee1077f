#include "platform/desktop_session.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

namespace tikos::platform {
namespace {

xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
    std::free(reply);
    return atom;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

SessionEnvironment currentSessionEnvironment() {
    return {environment("QT_QPA_PLATFORM"), environment("DISPLAY"), environment("WAYLAND_DISPLAY"),
            environment("XDG_SESSION_TYPE")};
}

bool preferX11(const std::vector<std::string>& arguments, const SessionEnvironment& session) {
    // The toolkit reads "-platform name", "-platform=name" and the same with two dashes.
    const bool platformArgument =
        std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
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
    xcb_flush(c);
}

} // namespace tikos::platform
