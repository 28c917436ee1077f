#!/usr/bin/env python3
"""How closely the clock face in a screenshot of the main window shows its pictures pixel for pixel.

usage: picture_match.py SHOT RATIO PICTURE_DIR BOX...
  SHOT         the main window's screenshot (PNG), its client area only
  RATIO        the device pixel ratio the window is shown at
  PICTURE_DIR  the folder of the clock-face pictures (N.png, N@2x.png, ...)
  BOX          left,top,width,height,picture in layout pixels of the clock's area, which is the
               bottom 114 layout pixels of the window

For each box it prints the share of the box's pixels (a margin of two device pixels left out, where
the toolkit's rounding of fractional positions may fall) that differ from the picture drawn for the
ratio, at the best of the positions within a device pixel of where the box should be. The exit
status is 1 when a share exceeds 0.5 %: then the screen shows the picture interpolated rather than
drawn pixel for pixel.
"""
import subprocess
import sys


def rgb(path):
    """Width, height and the raw RGB bytes of an image, read through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def suffix(ratio):
    if ratio == 1:
        return ""
    return "@%sx" % ("%g" % ratio)


def main():
    shot, ratio, folder = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    sw, sh, s = rgb(shot)
    origin_y = sh - 114 * ratio
    worst = 0.0
    for box in sys.argv[4:]:
        left, top, width, height, number = (int(v) for v in box.split(","))
        pw, ph, p = rgb("%s/%d%s.png" % (folder, number, suffix(ratio)))
        # The part of the picture the box shows, less the margin.
        w = min(pw, int(width * ratio)) - 2
        h = min(ph, int(height * ratio)) - 2
        x0, y0 = round(left * ratio), round(origin_y + top * ratio)
        best = 1.0
        for dy in range(-1, 2):
            for dx in range(-1, 2):
                differ = 0
                for y in range(2, h):
                    sy = y0 + dy + y
                    if not 0 <= sy < sh:
                        differ += w - 2
                        continue
                    for x in range(2, w):
                        sx = x0 + dx + x
                        a = (sy * sw + sx) * 3
                        b = (y * pw + x) * 3
                        if not 0 <= sx < sw or max(abs(s[a + i] - p[b + i]) for i in range(3)) > 8:
                            differ += 1
                best = min(best, differ / ((w - 2) * (h - 2)))
        print("box %s: %.2f %% of its pixels differ from picture %d%s" %
              (box, 100 * best, number, suffix(ratio)))
        worst = max(worst, best)
    return 0 if worst <= 0.005 else 1


if __name__ == "__main__":
    sys.exit(main())
