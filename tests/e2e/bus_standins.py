#!/usr/bin/python3
"""Stand-ins for the desktop's bus services, for whole-program tests.

  --system ADDRESS   the login manager on that bus: SIGUSR1 sends PrepareForSleep(true),
                     SIGUSR2 PrepareForSleep(false); each Inhibit is answered with the writing
                     end of a new pipe and appended to --inhibitors FILE as
                     "held<TAB>what<TAB>who<TAB>why<TAB>mode", and "released<TAB>why" once every
                     copy of that end is closed
  --session ADDRESS  a tray host (StatusNotifierWatcher) and a notification server on that bus;
                     every notification is appended to --notices FILE as "summary<TAB>body"
  --ready FILE       written once every name is owned

Ends by itself after --lifetime seconds (default 240) or on SIGTERM.
"""
import argparse
import os
import signal
import sys

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

# The tray host and the notification server are those of the desktop stand-ins.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_stub import WATCHER, Notifications, Watcher  # noqa: E402

NOTIFICATIONS = Notifications.IFACE


class LoginManager(dbus.service.Object):
    def __init__(self, bus, path, inhibitors):
        super().__init__(bus, path)
        self.inhibitors = inhibitors

    @dbus.service.signal("org.freedesktop.login1.Manager", signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        self.log("held", what, who, why, mode)

        def hung_up(fd, _condition):
            self.log("released", why)
            os.close(fd)
            return False

        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP, hung_up)
        answer = dbus.types.UnixFd(write_end)  # a copy of its own: ours is closed now
        os.close(write_end)
        return answer

    def log(self, *fields):
        if self.inhibitors:
            with open(self.inhibitors, "a", encoding="utf-8") as f:
                f.write("\t".join(str(x) for x in fields) + "\n")


class NoLog:
    def write(self, **event):
        pass


class NoticeLog:
    """Every notification as one line "summary<TAB>body"."""

    def __init__(self, path):
        self.path = path

    def write(self, event, **fields):
        if event == "notify":
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(f"{fields['summary']}\t{fields['body']}\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--system")
    p.add_argument("--session")
    p.add_argument("--notices")
    p.add_argument("--inhibitors")
    p.add_argument("--ready", required=True)
    p.add_argument("--lifetime", type=int, default=240)
    a = p.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    loop = GLib.MainLoop()
    keep = []
    if a.system:
        bus = dbus.bus.BusConnection(a.system)
        keep.append(dbus.service.BusName("org.freedesktop.login1", bus))
        login = LoginManager(bus, "/org/freedesktop/login1", a.inhibitors)
        keep.append(login)
        for signo, start in ((signal.SIGUSR1, True), (signal.SIGUSR2, False)):
            GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signo,
                                 lambda s=start: (login.PrepareForSleep(s), True)[1])
    if a.session:
        bus = dbus.bus.BusConnection(a.session)
        keep.append(dbus.service.BusName(WATCHER, bus))
        keep.append(dbus.service.BusName(NOTIFICATIONS, bus))
        keep.append(Watcher(bus, NoLog()))
        keep.append(Notifications(bus, NoticeLog(a.notices)))
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: (loop.quit(), False)[1])
    GLib.timeout_add_seconds(a.lifetime, lambda: (loop.quit(), False)[1])
    with open(a.ready, "w", encoding="utf-8") as f:
        f.write("ready\n")
    loop.run()


if __name__ == "__main__":
    main()
