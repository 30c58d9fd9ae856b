#!/usr/bin/python3
"""Checks the frames orrelin-tool wrote for a BMP, PCX or DCX file (OURS/frame_NNNN.png,
frame n = page n) against Pillow's decoding of the same file.

    compare_pictures.py FILE OURS --default-palette core/default_palette.cpp [--status N]

The file's header decides what the reader is meant to produce, and where Pillow cannot be
the oracle (see bmp_pcx_pillow.sh for the list). Deep-colour pixels (16 and 24 bits, PCX
8 bits x 3 planes) are drawn through the colour cube into the tool's 8-bit canvas, whose
colours are the built-in default palette: the expected colour is the palette entry nearest
to Pillow's colour cut to its top four bits (squared distance, ties to the lower index).
PCX palette pictures are compared by index, since Pillow gives 1-bit and unpaletted 8-bit
pictures as black and white or grey levels while the reader keeps the header's colours.

With --imagemagick a BMP file is compared with ImageMagick's decoding instead (for files
Pillow cannot read); alpha is dropped on both sides, as the reader does not draw it.

Prints one line; exit 0 when the frames match or a known difference applies, 1 on a
mismatch, 2 when Pillow cannot decode the file (nothing to compare)."""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile

import PIL
from PIL import Image

# Pillow's reading and this reader's differ by design here; the reason is printed.
CONVERTIBLE_PCX = {(1, 1), (1, 2), (1, 3), (1, 4), (4, 1), (8, 1), (8, 3)}


def load_default_palette(path):
    with open(path) as f:
        text = f.read()
    triples = [tuple(int(v) for v in m) for m in re.findall(r"\{(\d+), (\d+), (\d+)\}", text)]
    if len(triples) != 256:
        sys.exit("default palette: %d entries in %s" % (len(triples), path))
    return triples


def color_cube(palette):
    cube = []
    for i in range(4096):
        want = (((i >> 8) & 15) * 16, ((i >> 4) & 15) * 16, (i & 15) * 16)
        best, best_distance = 0, None
        for index, c in enumerate(palette):
            d = (c[0] - want[0]) ** 2 + (c[1] - want[1]) ** 2 + (c[2] - want[2]) ** 2
            if best_distance is None or d < best_distance:
                best, best_distance = index, d
        cube.append(best)
    return cube


BMP_HEADER_SIZES = (12, 40, 52, 56, 64, 108, 124)  # 64: OS/2 2.x
# Depths each compression goes with: none, RLE8, RLE4, bit fields, alpha bit fields.
BMP_DEPTHS = {0: (1, 2, 4, 8, 16, 24, 32), 1: (8,), 2: (4,), 3: (16, 32), 6: (16, 32)}


def bmp_fields(data):
    """(header size, width, height, bits, compression) of a BMP file."""
    (header_size,) = struct.unpack_from("<I", data, 14)
    if header_size == 12:
        width, height, _, bits = struct.unpack_from("<HHHH", data, 18)
        return header_size, width, height, bits, 0
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    return header_size, width, height, bits, compression


def bmp_expectation(data):
    """('rgb' | 'cube' | None, reason) for a BMP file, as the reader reads it."""
    if len(data) < 30 or data[:2] != b"BM":
        return None, "rejected: not BM"
    (header_size,) = struct.unpack_from("<I", data, 14)
    if header_size not in BMP_HEADER_SIZES or len(data) < 14 + header_size:
        return None, "rejected: %d-byte information header" % header_size
    _, width, height, bits, compression = bmp_fields(data)
    if header_size == 64 and compression >= 3:
        return None, "rejected: OS/2 coding %d (Huffman or 24-bit run-length)" % compression
    if bits not in BMP_DEPTHS.get(compression, ()):
        return None, "rejected: %d bits with compression %d" % (bits, compression)
    if compression in (1, 2) and height < 0:
        return None, "rejected: run-length rows stored top down"
    (pixel_offset,) = struct.unpack_from("<I", data, 10)
    entry = 3 if header_size == 12 else 4
    if bits <= 8 and pixel_offset < 14 + header_size + entry * bmp_color_count(data):
        return None, "pixel offset %d inside the colour table: Pillow reads after it" % pixel_offset
    return ("rgb" if bits <= 8 else "cube"), ""


def bmp_color_count(data):
    """Colour-table entries the reader takes: colours used, 0 meaning 2 ** bits, at most 256."""
    header_size, _, _, bits, _ = bmp_fields(data)
    used = 0 if header_size == 12 else struct.unpack_from("<I", data, 46)[0]
    if bits > 8:
        return 0
    count = min(used, 256) if used else 1 << bits
    (pixel_offset,) = struct.unpack_from("<I", data, 10)
    if header_size == 12 and pixel_offset >= 26:
        count = min(count, (pixel_offset - 26) // 3)  # a core table ends at the pixels
    return count


def bmp_color(data, index):
    """Colour-table entry index of a BMP file as (red, green, blue)."""
    (header_size,) = struct.unpack_from("<I", data, 14)
    entry = 3 if header_size == 12 else 4
    at = 14 + header_size + entry * index
    blue, green, red = data[at:at + 3]
    return (red, green, blue)


def pcx_palette(data, start, end):
    """The reader's palette of the PCX picture in data[start:end]: the end palette when its
    marker is there, else the header's 16 colours and zeros; None when it has none."""
    header = data[start:start + 128]
    bits, planes = header[3], header[65]
    palette = [(0, 0, 0)] * 256
    for i in range(16):
        palette[i] = tuple(header[16 + 3 * i:19 + 3 * i])
    tail = end - 769
    if tail >= 0 and data[tail] == 12:
        return [tuple(data[tail + 1 + 3 * i:tail + 4 + 3 * i]) for i in range(256)]
    return palette if bits * planes <= 8 else None


def pcx_expectation(data, start):
    header = data[start:start + 128]
    if len(header) < 128 or header[0] != 10 or header[2] != 1:
        return None, "rejected: not a run-length PCX header"
    bits, planes = header[3], header[65]
    if (bits, planes) not in CONVERTIBLE_PCX:
        return None, "%d bits x %d planes draw nothing into an 8-bit target" % (bits, planes)
    width = struct.unpack_from("<H", header, 8)[0] - struct.unpack_from("<H", header, 4)[0] + 1
    (bytes_per_line,) = struct.unpack_from("<H", header, 66)
    if (bits == 1 and planes > 1 and bytes_per_line != (width + 7) // 8
            and int(PIL.__version__.split(".")[0]) < 10):
        return None, "Pillow %s packs 1-bit planes at the width, not at bytes per line" % (
            PIL.__version__)
    return ("cube" if bits * planes > 8 else "index"), ""


def pillow_index(image):
    """Palette indices as Pillow decodes them: '1' gives 0/255, 'L' the byte, 'P' the index."""
    if image.mode == "1":
        return [1 if v else 0 for v in image.getdata()]
    if image.mode in ("L", "P"):
        return list(image.getdata())
    return None


def expected_pixels(kind, image, palette, default_palette, cube):
    if kind == "rgb":
        return list(image.convert("RGB").getdata())
    if kind == "cube":
        out_palette = palette if palette is not None else default_palette
        result = []
        for r, g, b in image.convert("RGB").getdata():
            result.append(out_palette[cube[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)]])
        return result
    indices = pillow_index(image)
    if indices is None:
        return None
    return [palette[i] for i in indices]


def first_difference(ours, expected, width):
    for i, (a, b) in enumerate(zip(ours, expected)):
        if a != b:
            return "(%d, %d): %s, expected %s" % (i % width, i // width, a, b)
    return None


def compare_with_reference(args, data):
    """A BMP file's one frame against a reference picture, deep colours through the cube."""
    kind, reason = bmp_expectation(data)
    if kind is None:
        print("refused by the reader's rules: %s" % reason)
        return 1
    path = os.path.join(args.ours, "frame_0000.png")
    if not os.path.exists(path):
        print("no frame from orrelin-tool")
        return 1
    ours = Image.open(path).convert("RGB")
    reference = Image.open(args.reference)
    if args.imagemagick:
        reference = full_scale_fields(reference, data)
    if ours.size != reference.size:
        print("size %s, reference %s" % (ours.size, reference.size))
        return 1
    default_palette = load_default_palette(args.default_palette)
    cube = color_cube(default_palette) if kind == "cube" else None
    expected = expected_pixels(kind, reference, None, default_palette, cube)
    ours_pixels = list(ours.getdata())
    if args.unset_ok:
        unset = bmp_color(data, 0)
        expected = [o if o == unset else e for o, e in zip(ours_pixels, expected)]
    if args.tolerance and kind == "rgb":
        expected = [o if all(abs(a - b) <= args.tolerance for a, b in zip(o, e)) else e
                    for o, e in zip(ours_pixels, expected)]
    difference = first_difference(ours_pixels, expected, ours.size[0])
    name = "ImageMagick" if args.imagemagick else "the reference " + os.path.basename(
        args.reference)
    if difference:
        print("%s (%s): first difference at %s" % (name, kind, difference))
        return 1
    print("matches %s (%s)" % (name, kind))
    return 0


def oracle_variant(data):
    """The same picture in a variant ImageMagick 6 reads: 2-bit indices widened to 4 bits,
    alpha bit fields (compression 6) given as plain bit fields; the data itself otherwise."""
    header_size, width, height, bits, compression = bmp_fields(data)
    if header_size == 12:
        return data
    out = bytearray(data)
    if compression == 6:
        struct.pack_into("<I", out, 30, 3)
        return bytes(out)
    if bits != 2 or compression != 0:
        return data
    (pixel_offset,) = struct.unpack_from("<I", data, 10)
    rows = abs(height)
    stride, wide = (2 * width + 31) // 32 * 4, (4 * width + 31) // 32 * 4
    pixels = bytearray()
    for r in range(rows):
        line = data[pixel_offset + r * stride:pixel_offset + (r + 1) * stride]
        codes = [(b >> s) & 3 for b in line for s in (6, 4, 2, 0)][:width]
        codes += [0] * (-len(codes) % 2)
        packed = bytes(codes[i] << 4 | codes[i + 1] for i in range(0, len(codes), 2))
        pixels += packed.ljust(wide, b"\0")
    out = out[:pixel_offset] + pixels
    struct.pack_into("<H", out, 28, 4)
    struct.pack_into("<I", out, 2, len(out))
    struct.pack_into("<I", out, 34, len(pixels))
    return bytes(out)


def imagemagick_picture(data, directory):
    """ImageMagick's decoding of a BMP file as a PNG path, or None with its refusal."""
    source = os.path.join(directory, "oracle.bmp")
    target = os.path.join(directory, "oracle.png")
    with open(source, "wb") as f:
        f.write(oracle_variant(data))
    run = subprocess.run(["convert", source, target], capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(target):
        return None, (run.stderr.strip().splitlines() or ["no picture"])[0][:80]
    return target, ""


def full_scale_fields(picture, data):
    """ImageMagick 6 shifts a bit field narrower than 8 bits to the top of the byte without
    filling the low bits, so a full field (red 3 of 3 in 2 bits) is 192, not 255: such
    channels are rescaled to full range from the field widths in the header."""
    _, _, _, bits, compression = bmp_fields(data)
    if bits not in (16, 32) or compression not in (3, 6):
        return picture
    widths = [bin(m).count("1") for m in struct.unpack_from("<3I", data, 54)]
    tables = []
    for w in widths:
        if 0 < w < 8:
            largest = (1 << w) - 1
            tables += [(c >> (8 - w)) * 255 // largest for c in range(256)]
        else:
            tables += list(range(256))
    return picture.convert("RGB").point(tables)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("ours")
    parser.add_argument("--default-palette", required=True)
    parser.add_argument("--reference", help="a picture to compare with instead of Pillow's")
    parser.add_argument("--imagemagick", action="store_true",
                        help="compare with ImageMagick's decoding (a BMP file Pillow cannot read)")
    parser.add_argument("--tolerance", type=int, default=0,
                        help="largest component difference from the reference's colours")
    parser.add_argument("--unset-ok", action="store_true",
                        help="pixels in colour 0 of the table (not set by the data) pass")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    extension = os.path.splitext(args.file)[1].lower()

    # Pages: (start, end) of each picture; a BMP or PCX file is one page.
    pages = [(0, len(data))]
    if extension == ".dcx":
        offsets = []
        for k in range(1024):
            if 4 + 4 * k + 4 > len(data):
                break
            (offset,) = struct.unpack_from("<I", data, 4 + 4 * k)
            if offset == 0:
                break
            offsets.append(offset)
        pages = [(o, offsets[k + 1] if k + 1 < len(offsets) else len(data))
                 for k, o in enumerate(offsets)]

    if args.imagemagick:
        with tempfile.TemporaryDirectory() as directory:
            args.reference, refusal = imagemagick_picture(data, directory)
            if args.reference is None:
                print("ImageMagick cannot decode: %s" % refusal)
                return 2
            return compare_with_reference(args, data)
    if args.reference:
        return compare_with_reference(args, data)
    if extension == ".bmp" and len(data) >= 34 and bmp_fields(data)[4] in (1, 2):
        # Pillow 9 misreads run-length moves and odd 4-bit literals.
        print("pillow is no oracle for run-length BMP files")
        return 2
    try:
        image = Image.open(args.file)
        image.load()
    except Exception as e:  # Pillow's own refusal: there is no oracle for this file
        print("pillow cannot decode: %s" % str(e).splitlines()[0][:80])
        return 2

    default_palette = load_default_palette(args.default_palette)
    cube = None
    compared = 0
    for number, (start, end) in enumerate(pages):
        if extension == ".bmp":
            kind, reason = bmp_expectation(data)
            palette = None
        else:
            kind, reason = pcx_expectation(data, start)
            palette = pcx_palette(data, start, end) if kind else None
        if kind is None:
            print("known difference: %s" % reason)
            return 0
        try:
            image.seek(number)
            image.load()
        except Exception as e:
            print("pillow cannot decode page %d: %s" % (number, str(e).splitlines()[0][:80]))
            return 2
        path = os.path.join(args.ours, "frame_%04d.png" % number)
        if not os.path.exists(path):
            print("page %d: no frame from orrelin-tool" % number)
            return 1
        ours_image = Image.open(path).convert("RGB")
        if ours_image.size != image.size:
            print("page %d: size %s, Pillow %s" % (number, ours_image.size, image.size))
            return 1
        if kind == "cube" and cube is None:
            cube = color_cube(default_palette)
        expected = expected_pixels(kind, image, palette, default_palette, cube)
        if expected is None:
            print("known difference: Pillow gives mode %s" % image.mode)
            return 0
        ours_pixels = list(ours_image.getdata())
        difference = first_difference(ours_pixels, expected, image.size[0])
        if difference and extension == ".bmp" and image.mode == "P":
            # Indices past the colour table are black here (the table is zero there) and
            # whatever Pillow pads its palette with there.
            count = bmp_color_count(data)
            indices = list(image.getdata())
            if all(i >= count for i, a, b in zip(indices, ours_pixels, expected) if a != b):
                print("known difference: indices past the %d-entry colour table" % count)
                return 0
        if difference:
            print("page %d (%s): first difference at %s" % (number, kind, difference))
            return 1
        compared += 1
    print("%d frame(s) match (%s)" % (compared, kind))
    return 0


if __name__ == "__main__":
    sys.exit(main())
