#!/usr/bin/python3
"""Stand-ins for the desktop's bus services, for whole-program tests.

  --system ADDRESS   the login manager on that bus: SIGUSR1 sends PrepareForSleep(true),
                     SIGUSR2 PrepareForSleep(false)
  --session ADDRESS  a tray host (StatusNotifierWatcher) and a notification server on that bus;
                     every notification is appended to --notices FILE as "summary<TAB>body"
  --ready FILE       written once every name is owned

Ends by itself after --lifetime seconds (default 240) or on SIGTERM.
"""
import argparse
import signal

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFICATIONS = "org.freedesktop.Notifications"
PROPS = "org.freedesktop.DBus.Properties"

# Qt learns the watcher's properties from its introspection data, so they are declared here.
WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>
"""


class LoginManager(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.login1.Manager", signature="b")
    def PrepareForSleep(self, start):
        pass


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierItem(self, service):
        self.items.append(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    def _props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._props()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props()


class Notifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.last = 0

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(f"{summary}\t{body}\n")
        self.last += 1
        return dbus.UInt32(self.last)

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        return dbus.Array(["body"], signature="s")

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "tests", "1", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, id_):
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--system")
    p.add_argument("--session")
    p.add_argument("--notices")
    p.add_argument("--ready", required=True)
    p.add_argument("--lifetime", type=int, default=240)
    a = p.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    keep = []
    if a.system:
        bus = dbus.bus.BusConnection(a.system)
        keep.append(dbus.service.BusName("org.freedesktop.login1", bus))
        login = LoginManager(bus, "/org/freedesktop/login1")
        keep.append(login)
        for signo, start in ((signal.SIGUSR1, True), (signal.SIGUSR2, False)):
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signo,
                                 lambda s=start: (login.PrepareForSleep(s), True)[1])
    if a.session:
        bus = dbus.bus.BusConnection(a.session)
        keep.append(dbus.service.BusName(WATCHER, bus))
        keep.append(dbus.service.BusName(NOTIFICATIONS, bus))
        keep.append(Watcher(bus))
        keep.append(Notifications(bus, a.notices))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: (loop.quit(), False)[1])
    GLib.timeout_add_seconds(a.lifetime, lambda: (loop.quit(), False)[1])
    with open(a.ready, "w", encoding="utf-8") as f:
        f.write("ready\n")
    loop.run()


if __name__ == "__main__":
    main()
