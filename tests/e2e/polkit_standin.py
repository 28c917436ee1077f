#!/usr/bin/python3
"""A stand-in polkit authority on a test's private system bus.

  polkit_standin.py ANSWER_FILE LOG_FILE LIFETIME_SECONDS

CheckAuthorization answers yes when ANSWER_FILE holds "yes" (read at every call), else no. Each
call is logged as one JSON line: the subject's kind and details, the action and the flags. It
says "ready" in the log once it owns its name, and ends by itself after LIFETIME_SECONDS.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.PolicyKit1"
PATH = "/org/freedesktop/PolicyKit1/Authority"
IFACE = "org.freedesktop.PolicyKit1.Authority"


class Authority(dbus.service.Object):
    def __init__(self, bus, answer_file, log):
        super().__init__(bus, PATH)
        self.answer_file = answer_file
        self.log = log

    @dbus.service.method(IFACE, in_signature="(sa{sv})sa{ss}us", out_signature="(bba{ss})")
    def CheckAuthorization(self, subject, action, details, flags, cancellation):
        with open(self.answer_file) as f:
            yes = f.read().strip() == "yes"
        self.log.write(json.dumps({"kind": str(subject[0]),
                                   "subject": {str(k): str(v) for k, v in subject[1].items()},
                                   "action": str(action), "flags": int(flags),
                                   "answer": yes}) + "\n")
        self.log.flush()
        return (yes, False, {})


def main():
    answer_file, log_file, lifetime = sys.argv[1], sys.argv[2], int(sys.argv[3])
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    log = open(log_file, "a")
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    Authority(bus, answer_file, log)
    log.write("ready\n")
    log.flush()
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(lifetime, loop.quit)
    loop.run()
    del name


if __name__ == "__main__":
    main()
