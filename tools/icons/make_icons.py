#!/usr/bin/env python3
"""Draws the application icon of PULSKAR-16: the sixteen step lights of its sequencer, a pattern lit
in the panel's red, on the dark face of the panel.

Writes resources/icons/pulskar16.svg (the scalable icon) and resources/icons/<N>x<N>/pulskar16.png
at the sizes of the hicolor theme, all from the one list of shapes below. The PNGs are drawn at
four times their size and scaled down, so small sizes stay sharp-edged but smooth.

    /usr/bin/python3 tools/icons/make_icons.py      (needs python3-pil)
"""

import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "icons"))

SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512]
UNIT = 256  # the shapes are laid out on a 256 x 256 square

FACE = "#1d1e22"
EDGE = "#3b3d44"
LIT = "#e3262d"
LIT_GLOW = "#ff6a5c"
UNLIT = "#4a4c53"

# The pattern the lights show, row by row: a kick on the beats and a few off-beat hits.
PATTERN = [1, 0, 0, 1,
           0, 0, 1, 0,
           1, 0, 1, 0,
           0, 1, 0, 1]


def shapes():
    """(kind, x, y, w, h, radius, fill) in the 256-unit square."""
    items = [("rect", 8, 8, 240, 240, 44, EDGE),
             ("rect", 16, 16, 224, 224, 38, FACE)]
    cell, gap, origin = 42, 10, 29  # four cells and three gaps, centred
    for i, lit in enumerate(PATTERN):
        x = origin + (i % 4) * (cell + gap)
        y = origin + (i // 4) * (cell + gap)
        items.append(("rect", x, y, cell, cell, 10, LIT if lit else UNLIT))
        if lit:
            items.append(("rect", x + 8, y + 8, cell - 16, 8, 4, LIT_GLOW))
    return items


def write_svg(path):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<svg xmlns="http://www.w3.org/2000/svg" width="{UNIT}" height="{UNIT}" viewBox="0 0 {UNIT} {UNIT}">',
             '  <title>PULSKAR-16</title>']
    for kind, x, y, w, h, r, fill in shapes():
        assert kind == "rect"
        lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}"/>')
    lines.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def write_png(path, size):
    scale = size * 4 / UNIT
    image = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for kind, x, y, w, h, r, fill in shapes():
        box = [x * scale, y * scale, (x + w) * scale - 1, (y + h) * scale - 1]
        draw.rounded_rectangle(box, radius=r * scale, fill=fill)
    image = image.resize((size, size), Image.LANCZOS)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # No time stamps or other changing chunks: the same shapes give the same bytes.
    image.save(path, optimize=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_svg(os.path.join(OUT, "pulskar16.svg"))
    for size in SIZES:
        write_png(os.path.join(OUT, f"{size}x{size}", "pulskar16.png"), size)
    print(f"wrote {OUT}/pulskar16.svg and {len(SIZES)} PNG sizes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
