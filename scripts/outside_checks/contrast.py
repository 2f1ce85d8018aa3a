#!/usr/bin/env python3
"""The contrast (WCAG 2.0) of what is drawn in a box of a screenshot against the box's ground.

usage: contrast.py PNG X Y W H [--min RATIO] [--ground RRGGBB] [--least-pixels N]

The ground is the commonest colour of the box (or --ground). The ink is the colour, among those
that cover at least N pixels of the box (default 4: a stray pixel is not the text), that stands
out most from the ground: the core of a text's strokes or of a drawn line, not its smoothed edge.
Prints "RATIO ink=#RRGGBB ground=#RRGGBB"; exits 1 below --min (default 4.5), 2 on bad input
and 3 when the box shows nothing but its ground.
"""
import sys
from collections import Counter

from PIL import Image


def luminance(rgb):
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def main(argv):
    args = list(argv[1:])
    opts = {"--min": "4.5", "--ground": None, "--least-pixels": "4"}
    for name in list(opts):
        if name in args:
            i = args.index(name)
            if i + 1 >= len(args):
                print("contrast.py: %s needs a value" % name, file=sys.stderr)
                return 2
            opts[name] = args[i + 1]
            del args[i:i + 2]
    if len(args) != 5:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        png = args[0]
        x, y, w, h = (int(float(v)) for v in args[1:5])
        least = int(opts["--least-pixels"])
        wanted = float(opts["--min"])
        img = Image.open(png).convert("RGB")
    except (OSError, ValueError) as e:
        print("contrast.py: %s" % e, file=sys.stderr)
        return 2
    box = (max(0, x), max(0, y), min(img.width, x + w), min(img.height, y + h))
    if box[2] <= box[0] or box[3] <= box[1]:
        print("contrast.py: the box lies outside the picture", file=sys.stderr)
        return 2
    counts = Counter(img.crop(box).getdata())
    if opts["--ground"]:
        g = opts["--ground"].lstrip("#")
        ground = tuple(int(g[i:i + 2], 16) for i in (0, 2, 4))
    else:
        ground = counts.most_common(1)[0][0]
    inks = [c for c, n in counts.items() if n >= least and c != ground]
    if not inks:
        print("1.00 ink=none ground=#%02X%02X%02X" % ground)
        return 3
    ink = max(inks, key=lambda c: ratio(c, ground))
    r = ratio(ink, ground)
    print("%.2f ink=#%02X%02X%02X ground=#%02X%02X%02X" % ((r,) + ink + ground))
    return 0 if r >= wanted else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
