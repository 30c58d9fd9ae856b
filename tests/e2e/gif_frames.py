#!/usr/bin/python3
"""The GIF oracle's helpers (see gif_pillow_ffmpeg.sh).

  gif_frames.py features GIF...         what the files hold, block by block: one word a feature
                                        found (version, table sizes, LZW code sizes, clears, a
                                        full table used without a clear, interlacing, offset and
                                        clipped frames, disposals, transparency, extensions)
  gif_frames.py pillow-made OUTDIR      writes the animations made with Pillow's encoder
  gif_frames.py compare GIF OURS ORACLE compares orrelin-tool's frames (OURS/frame_NNNN.png)
                                        with an oracle's: "pillow" (Pillow's composition of
                                        GIF), "ffmpeg:DIR" (DIR/NNNN.png from 1) or "suite:CONF"
                                        (a GIF test suite's description of the frames)
  gif_frames.py compare-list            the same for every line "KEY<TAB>GIF<TAB>OURS<TAB>ORACLE"
                                        of standard input: a line "KEY<TAB>STATUS<TAB>RESULT"
                                        each, STATUS the exit status compare would have

compare: every frame the oracle has must be there and match: where the oracle is transparent,
ours must be too; where it is opaque, ours must be opaque with the same colour, except where
ours is transparent and the oracle shows the file's background colour there (both oracles
fill a frame restored to the background with that colour when the frame has no transparent
colour, and ffmpeg fills what the first frame leaves uncovered with it; a browser, and the
reader, show those pixels transparent, in the background colour when drawn opaque). Both
must have as many frames. Exit 0 on a match, 1 on a difference (the first differing pixel of each frame is named),
2 when the oracle cannot decode the file."""
import configparser
import contextlib
import io
import os
import struct
import sys

from PIL import Image


def sub_blocks(data, pos):
    """The bytes of the data sub-blocks at pos, and the position after their terminator."""
    out = bytearray()
    while pos < len(data):
        n = data[pos]
        pos += 1
        if n == 0:
            break
        out += data[pos:pos + n]
        pos += n
    return bytes(out), pos


def lzw_codes(minimum, data):
    """(clear codes, whether codes went on after the table was full without a clear)."""
    clear = 1 << minimum
    size, next_code, previous = minimum + 1, clear + 2, None
    accumulator = bits = pos = clears = 0
    full_kept = False
    while True:
        while bits < size:
            if pos >= len(data):
                return clears, full_kept
            accumulator |= data[pos] << bits
            bits += 8
            pos += 1
        code = accumulator & ((1 << size) - 1)
        accumulator >>= size
        bits -= size
        if code == clear:
            clears += 1
            size, next_code, previous = minimum + 1, clear + 2, None
            continue
        if code == clear + 1:
            return clears, full_kept
        if previous is not None:
            if next_code < 4096:
                next_code += 1
                if next_code == 1 << size and size < 12:
                    size += 1
            else:
                full_kept = True
        previous = code


def features(path):
    """The features of a file; a file cut short or malformed has those found before."""
    found = set()
    try:
        walk_blocks(open(path, "rb").read(), found)
    except (IndexError, struct.error):
        found.add("damaged")
    return found


def walk_blocks(data, found):
    found.add(data[:6].decode("latin-1"))
    width, height, packed, background = struct.unpack_from("<HHBB", data, 6)
    pos = 13
    if packed & 0x80:
        found.add("global-table-%d" % (2 << (packed & 7)))
        pos += 3 * (2 << (packed & 7))
    control = None
    frames = 0
    while pos < len(data):
        introducer = data[pos]
        pos += 1
        if introducer == 0x21:
            label = data[pos]
            body, pos = sub_blocks(data, pos + 1)
            if label == 0xF9:
                control = body
            elif label == 0xFE:
                found.add("comment")
            elif label == 0xFF and body[:11] in (b"NETSCAPE2.0", b"ANIMEXTS1.0"):
                found.add("loop")
            else:
                found.add("other-extension")
            continue
        if introducer != 0x2C:
            break
        left, top, w, h, flags = struct.unpack_from("<HHHHB", data, pos)
        pos += 9
        frames += 1
        if flags & 0x80:
            found.add("local-table-%d" % (2 << (flags & 7)))
            pos += 3 * (2 << (flags & 7))
        if flags & 0x40:
            found.add("interlaced")
        if (left, top, w, h) != (0, 0, width, height):
            found.add("offset-frame")
        if left + w > width or top + h > height:
            found.add("clipped-frame")
        minimum = data[pos]
        found.add("code-size-%d" % minimum)
        pixels, pos = sub_blocks(data, pos + 1)
        clears, full_kept = lzw_codes(minimum, pixels)
        if clears > 1:
            found.add("clear-codes")
        if full_kept:
            found.add("full-table-without-clear")
        if control is not None and len(control) >= 4:
            found.add("disposal-%d" % ((control[0] >> 2) & 7))
            if control[0] & 1:
                found.add("transparency")
            delay = control[1] | control[2] << 8
            found.add("short-delay" if delay <= 1 else "delay")
        control = None
    if frames > 1:
        found.add("animation")


def background_color(path):
    data = open(path, "rb").read()
    packed, index = data[10], data[11]
    if not packed & 0x80 or index >= 2 << (packed & 7):
        return (0, 0, 0)
    return tuple(data[13 + 3 * index:16 + 3 * index])


def pillow_made(folder):
    """Animations from Pillow's encoder: local palettes of several sizes per frame, every
    disposal, transparency, delays of 0 and 10 ms, a loop count, a comment; interlaced (its
    default for pictures of 16 rows or more)."""
    def picture(size, colours, seed):
        image = Image.new("P", size)
        image.putpalette([(seed * 37 + i * 53 + k * 91) % 256 for i in range(colours)
                          for k in range(3)])
        image.putdata([(x * 3 + y * 5 + seed) % colours for y in range(size[1])
                       for x in range(size[0])])
        return image

    sizes = [2, 4, 8, 16, 32, 64, 128, 256]
    frames = [picture((40, 30), colours, k) for k, colours in enumerate(sizes)]
    frames[0].save(os.path.join(folder, "pil_tables.gif"), save_all=True,
                   append_images=frames[1:], optimize=False, duration=[0, 10, 20, 30, 40, 50, 60, 70],
                   loop=2, disposal=[0, 1, 2, 3, 1, 2, 0, 1], comment=b"made here with Pillow")

    # Transparent frames over each other: a hole punched by each one's colour 0.
    frames = []
    for k in range(6):
        image = picture((24, 20), 8, k)
        image.putdata([0 if (x + y + k) % 4 == 0 else (x + k) % 7 + 1 for y in range(20)
                       for x in range(24)])
        frames.append(image)
    frames[0].save(os.path.join(folder, "pil_transparent.gif"), save_all=True,
                   append_images=frames[1:], optimize=False, duration=100, loop=0,
                   transparency=0, disposal=[1, 1, 2, 1, 3, 1])


def load_rgba(path):
    return Image.open(path).convert("RGBA")


def pillow_frames(gif):
    image = Image.open(gif)
    frames = []
    for k in range(getattr(image, "n_frames", 1)):
        image.seek(k)
        frames.append(image.convert("RGBA"))
    return frames


def suite_frames(conf_path):
    config = configparser.ConfigParser()
    config.read(conf_path)
    folder = os.path.dirname(conf_path)
    width = int(config["config"]["width"])
    height = int(config["config"]["height"])
    frames = []
    for name in [n.strip() for n in config["config"].get("frames", "").split(",") if n.strip()]:
        data = open(os.path.join(folder, config[name]["pixels"]), "rb").read()
        frames.append(Image.frombytes("RGBA", (width, height), data))
    return frames


def first_difference(ours, oracle, background):
    """The first pixel where ours does not show what the oracle does, and how many pixels
    ours shows transparent where the oracle fills in the background colour."""
    filled = 0
    a, b = ours.load(), oracle.load()
    for y in range(ours.size[1]):
        for x in range(ours.size[0]):
            mine, theirs = a[x, y], b[x, y]
            if theirs[3] == 0:
                if mine[3] != 0:
                    return (x, y, mine, theirs), filled
            elif mine[3] == 0 and mine[:3] == theirs[:3] == background:
                filled += 1
            elif mine != theirs[:3] + (255,):
                return (x, y, mine, theirs), filled
    return None, filled


def compare_list(lines, out):
    for line in lines:
        key, gif, ours, oracle = line.rstrip("\n").split("\t")
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            status = compare(gif, ours, oracle)
        out.write("%s\t%d\t%s\n" % (key, status, said.getvalue().strip().replace("\n", "; ")))
    return 0


def compare(gif, ours_folder, oracle):
    names = sorted(n for n in os.listdir(ours_folder) if n.startswith("frame_"))
    ours = [load_rgba(os.path.join(ours_folder, n)) for n in names]
    try:
        if oracle == "pillow":
            theirs = pillow_frames(gif)
        elif oracle.startswith("ffmpeg:"):
            folder = oracle[7:]
            theirs = [load_rgba(os.path.join(folder, n)) for n in sorted(os.listdir(folder))]
        elif oracle.startswith("suite:"):
            theirs = suite_frames(oracle[6:])
        else:
            print("unknown oracle %s" % oracle)
            return 1
    except Exception as error:  # an oracle that cannot decode the file has nothing to say
        print("the oracle cannot decode it: %s" % error)
        return 2
    if not theirs:
        print("the oracle decodes no frame")
        return 2
    background = background_color(gif)
    problems = []
    filled = 0
    if len(ours) != len(theirs):
        problems.append("%d frames, the oracle %d" % (len(ours), len(theirs)))
    for k, (mine, their) in enumerate(zip(ours, theirs)):
        if mine.size != their.size:
            problems.append("frame %d: size %s, the oracle %s" % (k, mine.size, their.size))
            continue
        difference, count = first_difference(mine, their, background)
        filled += count
        if difference is not None:
            x, y, a, b = difference
            problems.append("frame %d: first difference at (%d, %d): %s, the oracle %s"
                            % (k, x, y, a, b))
    if problems:
        print("; ".join(problems))
        return 1
    print("%d frames match%s" % (len(theirs), ", %d pixels the oracle fills with the background"
                                 % filled if filled else ""))
    return 0


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "features":
        for path in sys.argv[2:]:
            print("%s %s" % (path, " ".join(sorted(features(path)))))
        return 0
    if command == "pillow-made":
        pillow_made(sys.argv[2])
        return 0
    if command == "compare" and len(sys.argv) == 5:
        return compare(*sys.argv[2:])
    if command == "compare-list":
        return compare_list(sys.stdin, sys.stdout)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
