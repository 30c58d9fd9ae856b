#!/usr/bin/python3
"""Two sprite files for the benchmarks, written with Pillow: 256-colour animated GIFs of 40
frames, a turning colour wheel in a disc on a transparent ground (255 colours and the
transparent index), 260 x 260 for the large sprites and 140 x 140 for the small ones.

    bench/sprite_gifs.py FOLDER    writes FOLDER/large.gif and FOLDER/small.gif
"""
import colorsys
import math
import os
import sys

from PIL import Image

FRAMES = 40


def palette():
    colours = [0, 0, 0]  # index 0: transparent
    for i in range(255):
        r, g, b = colorsys.hsv_to_rgb(i / 255.0, 0.9, 1.0)
        colours += [int(r * 255), int(g * 255), int(b * 255)]
    return colours


def wheel(side, frame):
    picture = Image.new("P", (side, side), 0)
    picture.putpalette(palette())
    pixels = picture.load()
    centre = (side - 1) / 2.0
    for y in range(side):
        for x in range(side):
            dx, dy = x - centre, y - centre
            if dx * dx + dy * dy <= centre * centre:
                turn = (math.atan2(dy, dx) / (2 * math.pi) + frame / FRAMES) % 1.0
                pixels[x, y] = 1 + int(turn * 254.999)
    return picture


def write(path, side):
    frames = [wheel(side, k) for k in range(FRAMES)]
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=50, loop=0,
                   transparency=0, disposal=2, optimize=False)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    write(os.path.join(sys.argv[1], "large.gif"), 260)
    write(os.path.join(sys.argv[1], "small.gif"), 140)
