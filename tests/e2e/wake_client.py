#!/usr/bin/python3
"""A caller of the wake helper on a test's private system bus, for what Tikoš never sends.

  wake_client.py hold-and-leave SECONDS_AHEAD STAY
                                                holds a wake, forges the bus daemon's word that
                                                it left (from a second connection: "forged"),
                                                stays STAY seconds, then ends without
                                                withdrawing it
  wake_client.py refusals                       past and far moments, each answer printed
  wake_client.py fuzz COUNT SEED                COUNT messages of random member, signature and
                                                body; prints the error names met, and checks the
                                                helper still answers an ordinary request
"""
import random
import sys
import time

import dbus

NAME = "cz.tikos.Wake"
PATH = "/cz/tikos/Wake"


def call(bus, member, signature, args, interface=NAME):
    msg = dbus.lowlevel.MethodCallMessage(NAME, PATH, interface, member)
    if signature:
        msg.append(signature=signature, *args)
    try:
        bus.send_message_with_reply_and_block(msg, 10000)
        return "ok"
    except dbus.exceptions.DBusException as e:
        return e.get_dbus_name()


def main():
    bus = dbus.SystemBus()
    what = sys.argv[1]
    if what == "hold-and-leave":
        print(call(bus, "Hold", "x", [int(time.time()) + int(sys.argv[2])]), flush=True)
        # Anyone may send a signal: only the bus daemon's word that a caller left counts.
        forger = dbus.SystemBus(private=True)
        me = bus.get_unique_name()
        lie = dbus.lowlevel.SignalMessage("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "NameOwnerChanged")
        lie.append(me, me, "", signature="sss")
        forger.send_message(lie)
        forger.flush()
        print("forged", flush=True)
        time.sleep(float(sys.argv[3]))
    elif what == "refusals":
        now = int(time.time())
        for label, moment in [("past", now - 10), ("now", now), ("far", now + 25 * 3600 + 60),
                              ("max", 2**63 - 1), ("min", -2**63)]:
            print(label, call(bus, "Hold", "x", [moment]))
    elif what == "fuzz":
        count, seed = int(sys.argv[2]), int(sys.argv[3])
        rng = random.Random(seed)
        values = {"x": lambda: rng.choice([rng.randrange(-2**63, 2**63), int(time.time()) + rng.randrange(-100, 200000)]),
                  "t": lambda: rng.randrange(0, 2**64), "i": lambda: rng.randrange(-2**31, 2**31),
                  "s": lambda: "".join(chr(rng.randrange(1, 0x2FF)) for _ in range(rng.randrange(0, 300))),
                  "o": lambda: "/" + "/".join("a" * rng.randrange(1, 5) for _ in range(rng.randrange(1, 4))),
                  "b": lambda: rng.random() < 0.5, "d": lambda: rng.random() * 1e12,
                  "y": lambda: rng.randrange(0, 256)}
        seen = {}
        for _ in range(count):
            # Mostly the helper's own two members, which the bus policy lets through.
            member = rng.choice(["Hold"] * 6 + ["Withdraw"] * 2 + ["hold", "Set", "Hold" * 50])
            sig = "".join(rng.choice("xxtisobdy") for _ in range(rng.randrange(0, 4)))
            args = [values[c]() for c in sig]
            iface = rng.choice([NAME] * 8 + ["org.freedesktop.DBus.Introspectable", "cz.tikos.Other"])
            answer = call(bus, member, sig, args, iface)
            seen[answer] = seen.get(answer, 0) + 1
        for k in sorted(seen):
            print(f"{seen[k]:6d} {k}")
        print("after", call(bus, "Withdraw", "", []))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
