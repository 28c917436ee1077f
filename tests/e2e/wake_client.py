#!/usr/bin/python3
"""A caller of the wake helper on a test's private system bus, for what Tikoš never sends.

  wake_client.py hold-and-leave SECONDS_AHEAD STAY
                                                holds a wake, forges the bus daemon's word that
                                                it left (from a second connection: "forged"),
                                                stays STAY seconds, then ends without
                                                withdrawing it
  wake_client.py refusals                       past and far moments, each answer printed
  wake_client.py fuzz COUNT SEED                COUNT messages of random member, signature and
                                                body, from connections that come and go, most
                                                sent without waiting for the answer; prints the
                                                answers met, and checks the helper still answers
                                                an ordinary request
  wake_client.py timed hold SECONDS_AHEAD | timed withdraw
                                                one request (a hold answered "ended" asked once
                                                more, as Tikoš does: "ENDED,then,ANSWER"); prints
                                                its answer and how long it took in seconds
  wake_client.py flood-holds COUNT STAY         COUNT holds sent without expecting answers
  wake_client.py flood-questions CONNS STAY     CONNS connections that each ask for a hold (and
                                                five more at once), so that the helper asks polkit
                                                about each
  wake_client.py flood-junk COUNT KILOBYTES STAY
                                                COUNT large messages of junk
  (the floods print "sent" once all is sent, then stay STAY seconds on the bus)
  wake_client.py idle-race ROUNDS SEED          holds and withdraws, then waits about as long as
                                                the helper waits before its idle end, ROUNDS
                                                times; a hold answered "ended" is asked once
                                                more, as Tikoš does; prints the answers met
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


def send_only(bus, member, signature, args):
    msg = dbus.lowlevel.MethodCallMessage(NAME, PATH, NAME, member)
    msg.set_no_reply(True)
    if signature:
        msg.append(signature=signature, *args)
    bus.send_message(msg)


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
    elif what == "timed":
        start = time.monotonic()
        if sys.argv[2] == "hold":
            answer = call(bus, "Hold", "x", [int(time.time()) + int(sys.argv[3])])
            if answer == "cz.tikos.Wake.Error.Ended":
                answer += ",then," + call(bus, "Hold", "x", [int(time.time()) + int(sys.argv[3])])
        else:
            answer = call(bus, "Withdraw", "", [])
        print(answer, f"{time.monotonic() - start:.3f}")
    elif what == "flood-holds":
        for _ in range(int(sys.argv[2])):
            send_only(bus, "Hold", "x", [int(time.time()) + 3600])
        bus.flush()
        print("sent", flush=True)
        time.sleep(float(sys.argv[3]))
    elif what == "flood-questions":
        conns = [dbus.SystemBus(private=True) for _ in range(int(sys.argv[2]))]
        for c in conns:
            for _ in range(6):
                send_only(c, "Hold", "x", [int(time.time()) + 3600])
            c.flush()
        print("sent", flush=True)
        time.sleep(float(sys.argv[3]))
    elif what == "flood-junk":
        junk = dbus.ByteArray(b"\x5a" * (int(sys.argv[3]) << 10))
        for _ in range(int(sys.argv[2])):
            send_only(bus, "Hold", "ay", [junk])
            bus.flush()
        print("sent", flush=True)
        time.sleep(float(sys.argv[4]))
    elif what == "idle-race":
        rng = random.Random(int(sys.argv[3]))
        seen = {}
        for _ in range(int(sys.argv[2])):
            answer = call(bus, "Hold", "x", [int(time.time()) + 3600])
            if answer in ("cz.tikos.Wake.Error.Ended", "org.freedesktop.DBus.Error.NoReply"):
                answer += ", again " + call(bus, "Hold", "x", [int(time.time()) + 3600])
            seen["Hold " + answer] = seen.get("Hold " + answer, 0) + 1
            answer = "Withdraw " + call(bus, "Withdraw", "", [])
            seen[answer] = seen.get(answer, 0) + 1
            time.sleep(3.0 + rng.uniform(-0.04, 0.04))
        for k in sorted(seen):
            print(f"{seen[k]:6d} {k}")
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
        conn = bus
        end = time.monotonic() + 40
        for i in range(count):
            if time.monotonic() > end:
                break
            # Now and then a caller leaves with its requests still being answered.
            if rng.random() < 0.03:
                if conn is not bus:
                    conn.close()
                conn = dbus.SystemBus(private=True)
            # Mostly the helper's own two members, which the bus policy lets through.
            member = rng.choice(["Hold"] * 6 + ["Withdraw"] * 2 + ["hold", "Set", "Hold" * 50])
            sig = "".join(rng.choice("xxtisobdy") for _ in range(rng.randrange(0, 4)))
            args = [values[c]() for c in sig]
            iface = rng.choice([NAME] * 8 + ["org.freedesktop.DBus.Introspectable", "cz.tikos.Other"])
            if rng.random() < 0.8:
                msg = dbus.lowlevel.MethodCallMessage(NAME, PATH, iface, member)
                msg.set_no_reply(rng.random() < 0.5)
                if sig:
                    msg.append(signature=sig, *args)
                conn.send_message(msg)
                answer = "(not awaited)"
            else:
                answer = call(conn, member, sig, args, iface)
            seen[answer] = seen.get(answer, 0) + 1
        for k in sorted(seen):
            print(f"{seen[k]:6d} {k}")
        print("after", call(bus, "Withdraw", "", []))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
