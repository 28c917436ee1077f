#!/usr/bin/python3
"""Reads the program's accessibility tree over AT-SPI, as a screen reader does.

usage: a11y_probe.py COMMAND [ARGS]
  tree                      prints the shown part of the tree, one node a line
  window ROLE NAME          waits up to 20 s for a shown window of that role and name
  unnamed                   prints every shown focusable node without a name; fails if any
  face TIME                 the main window's face is one text named TIME with no pictures
  node ROLE NAME [DESC]     a shown node of that role and name exists (with DESC in its
                            description)
  radio-group NAME          both radio buttons lie in a group named NAME
  menu-by-keys KEYS ITEM... presses KEYS (xdotool's names, one string); a menu whose item then
                            takes the focus holds these items
  quiet SECONDS             counts the name, description, value and text changes the program
                            reports during SECONDS; fails if there are any

The program is the application named "Tikoš" on the accessibility bus of the session bus in
DBUS_SESSION_BUS_ADDRESS.
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "Tikoš"


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APP:
            return app
    return None


def states(node):
    s = node.getState()
    return {name for name, state in (("showing", pyatspi.STATE_SHOWING),
                                      ("focusable", pyatspi.STATE_FOCUSABLE),
                                      ("focused", pyatspi.STATE_FOCUSED))
            if s.contains(state)}


def walk(node, depth=0, showing_only=True):
    """Yields (depth, node) for the node and its shown descendants."""
    if node is None:
        return
    if showing_only and depth > 1 and "showing" not in states(node):
        return
    yield depth, node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1, showing_only)


def shown_windows(app):
    return [w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
            if w is not None and "showing" in states(w)]


def describe(node):
    return f"{node.getRoleName()} '{node.name}' desc='{node.description}' {sorted(states(node))}"


def nodes(app):
    for window in shown_windows(app):
        yield from walk(window)


def wait(predicate, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        try:
            result = predicate()
            if result:
                return result
        except Exception:  # a node that goes while it is read: look again
            pass
        time.sleep(0.2)
    return None


def main(argv):
    command = argv[1]
    app = wait(application)
    if app is None:
        print("the program is not on the accessibility bus", file=sys.stderr)
        return 1
    if command == "tree":
        for window in shown_windows(app):
            for depth, node in walk(window):
                print("  " * depth + describe(node))
        return 0
    if command == "window":
        role, name = argv[2], argv[3]
        found = wait(lambda: [w for w in shown_windows(app)
                              if w.getRoleName() == role and w.name == name])
        if not found:
            print(f"no shown {role} named '{name}'; shown: "
                  + "; ".join(describe(w) for w in shown_windows(app)), file=sys.stderr)
            return 1
        return 0
    if command == "unnamed":
        bad = [describe(n) for _, n in nodes(app)
               if "focusable" in states(n) and not n.name.strip()]
        for b in bad:
            print(b)
        return 1 if bad else 0
    if command == "face":
        frames = [w for w in shown_windows(app) if w.getRoleName() == "frame" and w.name == APP]
        if not frames:
            print("no main window", file=sys.stderr)
            return 1
        all_nodes = [n for _, n in walk(frames[0])]
        pictures = [describe(n) for n in all_nodes if n.getRoleName() in ("image", "icon")]
        faces = [n for n in all_nodes if n.getRoleName() == "label" and n.name == argv[2]]
        if pictures or len(faces) != 1 or faces[0].childCount != 0:
            print(f"pictures: {pictures}; texts named '{argv[2]}': {len(faces)}", file=sys.stderr)
            for n in all_nodes:
                print("  " + describe(n), file=sys.stderr)
            return 1
        return 0
    if command == "node":
        role, name = argv[2], argv[3]
        desc = argv[4] if len(argv) > 4 else None
        found = [n for _, n in nodes(app) if n.getRoleName() == role and n.name == name
                 and (desc is None or desc in n.description)]
        if not found:
            print(f"no {role} '{name}'" + (f" with '{desc}'" if desc else "") + "; shown:",
                  file=sys.stderr)
            for _, n in nodes(app):
                print("  " + describe(n), file=sys.stderr)
            return 1
        return 0
    if command == "radio-group":
        radios = [n for _, n in nodes(app) if n.getRoleName() == "radio button"]
        parents = {(r.parent.getRoleName(), r.parent.name) for r in radios}
        if len(radios) != 2 or len(parents) != 1 or next(iter(parents))[1] != argv[2]:
            print(f"radio buttons {[describe(r) for r in radios]} in {parents}", file=sys.stderr)
            return 1
        return 0
    if command == "menu-by-keys":
        # A pop-up menu is no child of the application: a screen reader meets it by the focus
        # events of its items, and so does this look.
        keys, wanted = argv[2].split(), argv[3:]
        menus = []

        def listener(event):
            try:
                node = event.source
                if event.detail1 and node.getRoleName() == "menu item":
                    menu = node.parent
                    menus.append([menu.getChildAtIndex(i).name for i in range(menu.childCount)])
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused",
                                               "object:state-changed:selected")
        GLib.timeout_add(500, lambda: subprocess.run(["xdotool", "key", *keys]) and False)
        GLib.timeout_add(4000, pyatspi.Registry.stop)
        pyatspi.Registry.start()
        if not any(all(item in names for item in wanted) for names in menus):
            print(f"after {keys}: menus {menus}, not one with {wanted}", file=sys.stderr)
            return 1
        return 0
    if command == "quiet":
        seen = []
        kinds = ["object:property-change:accessible-name",
                 "object:property-change:accessible-description",
                 "object:property-change:accessible-value", "object:text-changed",
                 "object:value-changed"]

        def listener(event):
            try:
                if event.host_application.name == APP:
                    seen.append(f"{event.type} on {describe(event.source)}")
            except Exception:
                seen.append(f"{event.type}")

        pyatspi.Registry.registerEventListener(listener, *kinds)
        GLib.timeout_add(int(float(argv[2]) * 1000), pyatspi.Registry.stop)
        pyatspi.Registry.start()
        for s in seen:
            print(s)
        return 1 if seen else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
