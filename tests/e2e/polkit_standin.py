#!/usr/bin/python3
"""A stand-in polkit authority on a test's private system bus.

  polkit_standin.py ANSWER_FILE LOG_FILE LIFETIME_SECONDS

CheckAuthorization answers by what ANSWER_FILE holds (read at every call):
  yes / no          that answer
  hang UID          never answers about a subject of that user (a polkit busy with that user's
                    questions), yes to everyone else
  chaos SEED        misbehaves at random: yes, no, no answer, a late answer, an error, an answer
                    of the wrong shape
Each call is logged as one JSON line: the subject's kind and details, the action and the flags.
It says "ready" in the log once it owns its name, and ends by itself after LIFETIME_SECONDS.
"""
import json
import random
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
        self.bus = bus
        self.answer_file = answer_file
        self.log = log
        self.rng = None

    def write(self, subject, action, flags, answer):
        self.log.write(json.dumps({"kind": str(subject[0]),
                                   "subject": {str(k): str(v) for k, v in subject[1].items()},
                                   "action": str(action), "flags": int(flags),
                                   "answer": answer}) + "\n")
        self.log.flush()

    @dbus.service.method(IFACE, in_signature="(sa{sv})sa{ss}us", out_signature="(bba{ss})",
                         async_callbacks=("ok", "err"), message_keyword="msg")
    def CheckAuthorization(self, subject, action, details, flags, cancellation, ok, err, msg):
        with open(self.answer_file) as f:
            what = f.read().split()
        if what[0] == "hang":
            try:
                uid = self.bus.get_unix_user(str(subject[1].get("name", "")))
            except dbus.exceptions.DBusException:
                uid = -1
            if uid == int(what[1]):
                self.write(subject, action, flags, "hang")
                return
            what = ["yes"]
        if what[0] == "chaos":
            if self.rng is None:
                self.rng = random.Random(int(what[1]))
            kind = self.rng.choice(["yes", "no", "hang", "late", "error", "shape"])
            self.write(subject, action, flags, kind)
            if kind in ("yes", "no"):
                ok((kind == "yes", False, {}))
            elif kind == "late":
                GLib.timeout_add(self.rng.randrange(0, 5000), lambda: ok((True, False, {})) and False)
            elif kind == "error":
                err(dbus.exceptions.DBusException("org.freedesktop.PolicyKit1.Error.Failed"))
            elif kind == "shape":
                # An answer of another type than the method's, sent by hand.
                reply = dbus.lowlevel.MethodReturnMessage(msg)
                reply.append("not", "this", signature="ss")
                self.bus.send_message(reply)
            return
        yes = what[0] == "yes"
        self.write(subject, action, flags, yes)
        ok((yes, False, {}))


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
