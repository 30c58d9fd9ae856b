#!/usr/bin/python3
"""Compares the frames orrelin-tool wrote (frame_NNNN.png, from 0) with an oracle's
(NNNN.png, from 1). Components may differ by at most --tolerance (the oracle scales 6-bit
palettes as (v << 2) | (v >> 4) where the reader shifts by 2). Exit 1 on a mismatch, with the
first differing pixel of each differing frame."""
import argparse
import os
import sys

from PIL import Image, ImageChops


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ours")
    parser.add_argument("oracle")
    parser.add_argument("--tolerance", type=int, default=0)
    parser.add_argument("--flic", help="the animation; an FLI file gets a tolerance of 3")
    parser.add_argument("--min-frames", type=int, default=1)
    args = parser.parse_args()
    if args.flic:
        with open(args.flic, "rb") as f:
            header = f.read(6)
        if len(header) == 6 and header[4:6] == b"\x11\xaf":
            args.tolerance = max(args.tolerance, 3)

    ours = sorted(n for n in os.listdir(args.ours) if n.startswith("frame_") and n.endswith(".png"))
    compared = 0
    bad = 0
    for name in ours:
        index = int(name[6:10])
        oracle_path = os.path.join(args.oracle, "%04d.png" % (index + 1))
        if not os.path.exists(oracle_path):
            break  # the oracle stopped early
        a = Image.open(os.path.join(args.ours, name)).convert("RGB")
        b = Image.open(oracle_path).convert("RGB")
        compared += 1
        if a.size != b.size:
            print("%s: size %s, oracle %s" % (name, a.size, b.size))
            bad += 1
            continue
        # Fast path: the largest difference of any component, whole frame at once.
        if max(high for _, high in ImageChops.difference(a, b).getextrema()) <= args.tolerance:
            continue
        pa, pb = a.load(), b.load()
        width, height = a.size
        for y in range(height):
            row_bad = None
            for x in range(width):
                ca, cb = pa[x, y], pb[x, y]
                if any(abs(ca[i] - cb[i]) > args.tolerance for i in range(3)):
                    row_bad = (x, ca, cb)
                    break
            if row_bad:
                print("%s: first difference at (%d, %d): %s, oracle %s" % (name, row_bad[0], y,
                                                                        row_bad[1], row_bad[2]))
                bad += 1
                break
    print("%d frames compared, %d differ" % (compared, bad))
    if compared < args.min_frames:
        print("too few frames compared")
        return 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
