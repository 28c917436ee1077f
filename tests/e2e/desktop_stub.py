#!/usr/bin/env python3
"""Stand-ins for what a desktop offers on its session bus, for whole-program tests, and a client
that looks at the program's tray icon through them.

  desktop_stub.py watcher LOG [SECONDS]        a StatusNotifierWatcher that is its own host
  desktop_stub.py mute-watcher LOG [SECONDS]   a watcher that never answers a call (a hung panel)
  desktop_stub.py flooding-watcher LOG [SECONDS]  the same, announcing a host every 0.2 s
  desktop_stub.py kded-watcher LOG [SECONDS]   a watcher kept by KDE's background service: it says
                                               a host is registered whether or not one runs
  desktop_stub.py host LOG [SECONDS]           a StatusNotifierItem host (a panel) on its own
  desktop_stub.py notifications LOG [SECONDS]  an org.freedesktop.Notifications server
  desktop_stub.py tooltip | menu | activate | click LABEL   act on the registered icon
  desktop_stub.py tray-owner                   the X display's XEmbed tray owner, 0 for none
  desktop_stub.py xembed-tray LOG [SECONDS]    an XEmbed tray manager apart from the window manager:
                                               it owns the tray selection and embeds nothing

The services write one JSON line per event to LOG ("ready" once their name is theirs) and end by
themselves after SECONDS (default 240) or when the bus goes away.
"""
import json
import os
import sys

import dbus
import dbus.lowlevel
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"

# The toolkit reads the watcher's properties from its introspection data: declare them.
WATCHER_XML = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def write(self, **event):
        self.file.write(json.dumps(event, ensure_ascii=False) + "\n")
        self.file.flush()


class Watcher(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.log = log
        self.items = []

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A bus name with the usual path, or a path on the caller's connection.
        item = service + "/StatusNotifierItem" if not service.startswith("/") else sender + service
        if item not in self.items:
            self.items.append(item)
        self.log.write(event="item", item=item)
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()


class Notifications(dbus.service.Object):
    IFACE = "org.freedesktop.Notifications"

    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.last = 0

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.last += 1
        self.log.write(event="notify", app_name=str(app_name), app_icon=str(app_icon),
                       summary=str(summary), body=str(body), timeout=int(timeout),
                       hints={str(k): str(v) for k, v in hints.items()})
        return dbus.UInt32(self.last)

    @dbus.service.method(IFACE, in_signature="u")
    def CloseNotification(self, notification_id):
        self.log.write(event="close", id=int(notification_id))

    @dbus.service.method(IFACE, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(IFACE, out_signature="ssss")
    def GetServerInformation(self):
        return ("stub", "tikos-tests", "1", "1.2")


def serve(kind, log_path, seconds):
    import dbus.mainloop.glib
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = Log(log_path)
    loop = GLib.MainLoop()
    if kind in ("watcher", "kded-watcher"):
        service = Watcher(bus, log)
        name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
        if kind == "kded-watcher":
            name = (name, dbus.service.BusName("org.kde.kded5", bus, do_not_queue=True))
        service.StatusNotifierHostRegistered()
    elif kind in ("mute-watcher", "flooding-watcher"):
        service = Watcher(bus, log)
        calls = []

        # Every call to the watcher is taken and never answered; the caller waits for its own
        # time-out.
        def swallow(_connection, message):
            if isinstance(message, dbus.lowlevel.MethodCallMessage) and \
                    message.get_path() == WATCHER_PATH:
                calls.append(message)
                log.write(event="call", member=message.get_member())
                return dbus.lowlevel.HANDLER_RESULT_HANDLED
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

        bus.add_message_filter(swallow)
        name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
        if kind == "flooding-watcher":
            def flood():
                service.StatusNotifierHostRegistered()
                service.StatusNotifierHostUnregistered()
                return True
            GLib.timeout_add(200, flood)
    elif kind == "host":
        service = None
        name = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), bus,
                                    do_not_queue=True)
        try:
            bus.get_object(WATCHER, WATCHER_PATH).RegisterStatusNotifierHost(
                name.get_name(), dbus_interface=WATCHER)
        except dbus.DBusException as e:
            log.write(event="no-watcher", error=str(e))
    else:
        service = Notifications(bus, log)
        name = dbus.service.BusName(Notifications.IFACE, bus, do_not_queue=True)
    log.write(event="ready")
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()
    del name, service


def registered_item(bus):
    watcher = bus.get_object(WATCHER, WATCHER_PATH)
    items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPS)
    if not items:
        sys.exit("no icon registered")
    service, path = str(items[-1]).split("/", 1)
    return bus.get_object(service, "/" + path), service


def menu_entries(bus):
    item, service = registered_item(bus)
    menu_path = item.Get(ITEM_IFACE, "Menu", dbus_interface=PROPS)
    menu = bus.get_object(service, menu_path)
    _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_IFACE)
    entries = []
    for child in layout[2]:
        ident, props = int(child[0]), child[1]
        label = "-" if props.get("type") == "separator" else str(props.get("label", ""))
        entries.append((ident, label))
    return menu, entries


def xlib():
    """libX11 through ctypes, its calls typed for 64-bit handles, and the display opened."""
    import ctypes

    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XGetSelectionOwner.restype = ctypes.c_ulong
    x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    return x, display


def tray_owner():
    x, display = xlib()
    print(x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)))


def xembed_tray(log, seconds):
    import ctypes
    import time

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

    x, display = xlib()
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    root = x.XDefaultRootWindow(display)
    selection = x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
    window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    x.XSetSelectionOwner(display, selection, window, 0)
    if x.XGetSelectionOwner(display, selection) != window:
        sys.exit("the tray selection is taken")
    message = ClientMessage(type=33, window=root, format=32,  # ClientMessage
                            message_type=x.XInternAtom(display, b"MANAGER", 0))
    message.data[0], message.data[1], message.data[2] = 0, selection, window
    x.XSendEvent(display, root, 0, 1 << 17, ctypes.byref(message))  # StructureNotifyMask
    x.XSync(display, 0)
    with open(log, "a") as out:
        out.write(json.dumps({"event": "ready", "window": window}) + "\n")
    # The window, and with it the selection, goes when the process ends.
    time.sleep(seconds)


def main():
    command = sys.argv[1]
    if command == "xembed-tray":
        xembed_tray(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 240)
        return
    if command in ("watcher", "notifications", "mute-watcher", "flooding-watcher", "kded-watcher",
                   "host"):
        serve(command, sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 240)
        return
    if command == "tray-owner":
        tray_owner()
        return
    bus = dbus.SessionBus()
    if command == "tooltip":
        item, _ = registered_item(bus)
        tip = item.Get(ITEM_IFACE, "ToolTip", dbus_interface=PROPS)
        print(json.dumps({"title": str(tip[2]), "text": str(tip[3])}, ensure_ascii=False))
    elif command == "menu":
        _, entries = menu_entries(bus)
        print("\n".join(label for _, label in entries))
    elif command == "activate":
        item, _ = registered_item(bus)
        item.Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM_IFACE)
    elif command == "click":
        menu, entries = menu_entries(bus)
        ident = next(i for i, label in entries if label == sys.argv[2])
        menu.Event(dbus.Int32(ident), "clicked", dbus.Int32(0), dbus.UInt32(0),
                   dbus_interface=MENU_IFACE)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
