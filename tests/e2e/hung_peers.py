#!/usr/bin/python3
"""Peers that never answer, for whole-program tests.

  hung_peers.py socket PATH [SECONDS]               a unix socket at PATH that takes every
                                                    connection and never writes (a hung bus)
  hung_peers.py mute-notifications LOG [SECONDS]    an org.freedesktop.Notifications server on
                                                    the session bus that takes every call and
                                                    never answers it

Each writes "ready" to stdout (socket) or a JSON line {"event": "ready"} to LOG once it is there,
logs each connection or call, and ends by itself after SECONDS (default 240) or on SIGTERM.
"""
import json
import os
import socket
import sys
import time


def hung_socket(path, seconds):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(64)
    server.settimeout(0.5)
    print("ready", flush=True)
    held = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            continue
        held.append(connection)  # kept open, never read, never written
        print("connection", len(held), flush=True)


def mute_notifications(log_path, seconds):
    import dbus
    import dbus.lowlevel
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = open(log_path, "a", encoding="utf-8")

    def write(**event):
        log.write(json.dumps(event) + "\n")
        log.flush()

    held = []

    def swallow(_connection, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage) and \
                message.get_path() == "/org/freedesktop/Notifications":
            held.append(message)
            write(event="call", member=message.get_member())
            return dbus.lowlevel.HANDLER_RESULT_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    bus.add_message_filter(swallow)
    name = dbus.service.BusName("org.freedesktop.Notifications", bus, do_not_queue=True)
    write(event="ready")
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(seconds, loop.quit)
    loop.run()
    del name


def main():
    command = sys.argv[1]
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 240
    if command == "socket":
        hung_socket(sys.argv[2], seconds)
    elif command == "mute-notifications":
        mute_notifications(sys.argv[2], seconds)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
