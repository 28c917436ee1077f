#!/usr/bin/python3
"""The contrast of a focus mark in a screenshot against the background beside it.

usage: focus_contrast.py MARKED UNMARKED X,Y,W,H BX,BY [RING]
  MARKED    a screenshot (PNG) of a window whose control in the box X,Y,W,H has the focus
  UNMARKED  the same window with the focus on another control
  X,Y,W,H   the control's box in the screenshots' pixels
  BX,BY     a point of the background beside the control, in MARKED
  RING      only the outer RING pixels of the box count (a field whose text is selected as it
            takes the focus changes inside too)

The mark is what changes in the box when the control takes the focus: its colour is the most
common one of the changed pixels in MARKED. Prints the contrast ratio (WCAG 2.1) of that colour
against the background; the exit status is 1 when it is below 3 or nothing changed.
"""
import collections
import subprocess
import sys


def pixels(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    w = int(size[0])
    return lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])


def luminance(c):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in c)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def main(argv):
    marked, unmarked = pixels(argv[1]), pixels(argv[2])
    x0, y0, w, h = (int(v) for v in argv[3].split(","))
    bx, by = (int(v) for v in argv[4].split(","))
    ring = int(argv[5]) if len(argv) > 5 else None
    changed = collections.Counter()
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if ring is not None and min(x - x0, y - y0, x0 + w - 1 - x, y0 + h - 1 - y) >= ring:
                continue
            if marked(x, y) != unmarked(x, y):
                changed[marked(x, y)] += 1
    if sum(changed.values()) < 20:
        print(f"no focus mark: {sum(changed.values())} pixels change")
        return 1
    mark = changed.most_common(1)[0][0]
    background = marked(bx, by)
    ratio = contrast(mark, background)
    print(f"mark #{bytes(mark).hex()} on #{bytes(background).hex()}: {ratio:.2f}:1 "
          f"({changed.most_common(1)[0][1]} of {sum(changed.values())} changed pixels)")
    return 0 if ratio >= 3 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
