#!/usr/bin/python3
"""What orrelin shows on a 1280x720 screen, read from screenshots, for the daemon test
(linux_xscreensaver.sh).

    linux_picture.py commands ORRELIN.xml CASES
        CASES has one line per run: settings such as "large=10 colors=colorize" (empty for
        every default). Prints for each the options the XScreenSaver settings program passes
        for them, as orrelin.xml describes them (an option at its default is left out), and
        fails unless every option of the XML is set to another value in some run.
    linux_picture.py check EXPECTED SHOT...
        EXPECTED as "large=3 small=5 colors=own animate=no fps=no" (colors: own, red, green,
        or files: the large sprites show linux_xscreensaver.sh's green GIF, the small ones its
        magenta one);
        SHOT as MILLISECONDS:PATH, the time each screenshot was taken. Prints one line,
        "ok ..." or "FAIL ...", with the rate a lone gem moves at ("rate=N", pixels a second
        along its faster axis); exit status 1 on a failure.

How the picture is read: the knots are gold and the gems blue, in their own colours; every
frame of the two animations covers 4929-8182 gold and 1282-1433 blue pixels. Sprites drawn
over each other hide some of each other's pixels, so n sprites of a kind cover between 0.55
and 1.02 times n such areas. Colour animation turns every hue: the hue histograms of the first
and last screenshot are then offset (found by correlation), static colours are not. The frame
rate is white text at the bottom left that stays where it is; sprites move on.
"""
import sys
import xml.etree.ElementTree as ET

from PIL import Image, ImageChops

KNOT = (4929, 8182)  # gold pixels of one knot, fewest and most over its frames
GEM = (1282, 1433)  # blue pixels of one gem
KNOT_ALL = (4967, 8252)  # every lit pixel of one knot
GEM_ALL = (1329, 1460)
HIDDEN = 0.55  # the share of a kind's pixels left at worst when sprites overlap
GOLD_HUES = range(10, 50)  # PIL's hue scale, 0-255 for the full circle
BLUE_HUES = range(140, 190)
ONE_HUE = {"red": list(range(248, 256)) + list(range(0, 8)), "green": range(75, 97)}
FPS_BOX = (0, 696, 260, 720)  # where the frame rate is written
# The sprite files of the daemon test: a 48-pixel square in a 64-pixel GIF, green for the large
# sprites, grown into their 130-pixel box (a 97-pixel square), magenta for the small ones, in
# their 70-pixel box (a 52-pixel square).
GREEN_SQUARE = (9000, 9800)
MAGENTA_SQUARE = (2600, 2900)
GREEN_HUES = range(80, 91)
MAGENTA_HUES = range(208, 219)


# ---- The command lines of the settings program ------------------------------------------


def xml_options(path):
    """Each option of the XML: id -> (default value, function value -> arguments)."""
    options = {}
    for node in ET.parse(path).getroot().iter():
        key = node.get("id")
        if node.tag == "number":
            default = node.get("default")
            arg = node.get("arg")
            options[key] = (default, lambda v, a=arg, d=default: [] if v == d else
                            a.replace("%", v).split())
        elif node.tag == "boolean":
            on, off = node.get("arg-set"), node.get("arg-unset")
            default = "no" if off is None else "yes"
            options[key] = (default, lambda v, on=on, off=off, d=default: [] if v == d else
                            ((on if v == "yes" else off) or "").split())
        elif node.tag == "file":
            arg = node.get("arg")
            options[key] = ("", lambda v, a=arg: [] if v == "" else a.replace("%", v).split())
        elif node.tag == "select":
            choices = {o.get("id"): (o.get("arg-set") or "").split() for o in node.iter("option")}
            first = next(iter(choices))
            options[key] = (first, lambda v, c=choices: c[v])
    return options


def commands(xml, cases_path):
    options = xml_options(xml)
    changed = set()
    for line in open(cases_path).read().splitlines():
        settings = dict(item.split("=", 1) for item in line.split())
        arguments = []
        for key, value in settings.items():
            if key not in options:
                sys.exit("FAIL: orrelin.xml has no option '%s'" % key)
            default, passed = options[key]
            if value != default:
                changed.add(key)
            arguments += passed(value)
        print(" ".join(arguments))
    untried = sorted(set(options) - changed)
    if untried:
        sys.exit("FAIL: no run sets these options of orrelin.xml: " + ", ".join(untried))


# ---- Reading a screenshot ---------------------------------------------------------------


class Shot:
    def __init__(self, entry):
        milliseconds, path = entry.split(":", 1)
        self.time = int(milliseconds) / 1000.0
        picture = Image.open(path).convert("RGB")
        hue, _, value = picture.convert("HSV").split()
        lit = value.point(lambda v: 255 if v > 24 else 0)
        self.hues = hue.histogram(mask=lit)
        self.lit = sum(self.hues)
        self.lit_mask = lit
        self.gold = sum(self.hues[h] for h in GOLD_HUES)
        self.blue = sum(self.hues[h] for h in BLUE_HUES)
        blue = hue.point(lambda h: 255 if h in BLUE_HUES else 0)
        box = Image.composite(blue, Image.new("L", blue.size), lit).getbbox()
        self.gem_centre = None if box is None else ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
        text = picture.crop(FPS_BOX)
        self.white = {i for i, p in enumerate(text.getdata()) if p == (255, 255, 255)}


def within(count, number, area):
    """Whether count pixels fit `number` sprites of one kind, each covering `area`."""
    if number == 0:
        return count < area[0] // 2
    return HIDDEN * number * area[0] <= count <= 1.02 * number * area[1]


def hue_offset(first, last):
    """The turn of the hue circle that best lays the first histogram onto the last."""
    def overlap(offset):
        return sum(first.hues[h] * last.hues[(h + offset) % 256] for h in range(256))
    return max(range(-20, 60), key=overlap)


def gem_rate(shots):
    """Pixels a second along the faster axis: fastest over the intervals, since a bounce can
    only shorten a step along one of the axes."""
    rates = []
    for a, b in zip(shots, shots[1:]):
        if a.gem_centre and b.gem_centre and b.time > a.time:
            step = max(abs(b.gem_centre[0] - a.gem_centre[0]), abs(b.gem_centre[1] - a.gem_centre[1]))
            rates.append(step / (b.time - a.time))
    return max(rates) if rates else 0.0


def check(expected, entries):
    want = dict(item.split("=", 1) for item in expected.split())
    large, small = int(want["large"]), int(want["small"])
    shots = [Shot(entry) for entry in entries]
    problems = []
    for n, shot in enumerate(shots):
        if want["colors"] == "own":
            if not within(shot.gold, large, KNOT):
                problems.append("shot %d: %d gold pixels, not %d knots" % (n, shot.gold, large))
            if not within(shot.blue, small, GEM):
                problems.append("shot %d: %d blue pixels, not %d gems" % (n, shot.blue, small))
            if shot.lit and shot.gold + shot.blue < 0.9 * shot.lit:
                problems.append("shot %d: not the pictures' own colours" % n)
        elif want["colors"] == "files":
            green = sum(shot.hues[h] for h in GREEN_HUES)
            magenta = sum(shot.hues[h] for h in MAGENTA_HUES)
            if not within(green, large, GREEN_SQUARE):
                problems.append("shot %d: %d green pixels, not %d large GIFs" % (n, green, large))
            if not within(magenta, small, MAGENTA_SQUARE):
                problems.append("shot %d: %d magenta pixels, not %d small GIFs"
                                % (n, magenta, small))
            if shot.gold + shot.blue > 100 or green + magenta < 0.95 * shot.lit:
                problems.append("shot %d: not only the files' colours (%d gold, %d blue)"
                                % (n, shot.gold, shot.blue))
        else:
            inside = sum(shot.hues[h] for h in ONE_HUE[want["colors"]])
            if inside < 0.95 * shot.lit or shot.lit == 0:
                problems.append("shot %d: %d of %d pixels %s" % (n, inside, shot.lit, want["colors"]))
            low = HIDDEN * (large * KNOT_ALL[0] + small * GEM_ALL[0])
            high = 1.02 * (large * KNOT_ALL[1] + small * GEM_ALL[1])
            if not low <= shot.lit <= high:
                problems.append("shot %d: %d pixels lit, not %d knots and %d gems"
                                % (n, shot.lit, large, small))
    offset = hue_offset(shots[0], shots[-1])
    if want["animate"] == "yes" and offset < 3:
        problems.append("the hues did not turn (offset %d)" % offset)
    if want["animate"] == "no" and abs(offset) > 1:
        problems.append("the hues turned by %d" % offset)
    steady = set.intersection(*(shot.white for shot in shots))
    if want["fps"] == "yes" and len(steady) < 30:
        problems.append("no frame rate at the bottom left (%d steady white pixels)" % len(steady))
    if want["fps"] == "no" and steady:
        problems.append("%d steady white pixels at the bottom left" % len(steady))
    moved = ImageChops.difference(shots[0].lit_mask, shots[-1].lit_mask).histogram()[255]
    if want.get("moving") == "yes" and moved < 500:
        problems.append("nothing moves (%d pixels changed)" % moved)
    rate = gem_rate(shots)
    summary = "lit=%s gold=%s blue=%s hue-offset=%d steady-white=%d rate=%.0f" % (
        "/".join(str(s.lit) for s in shots), "/".join(str(s.gold) for s in shots),
        "/".join(str(s.blue) for s in shots), offset, len(steady), rate)
    if problems:
        print("FAIL %s: %s (%s)" % (expected, "; ".join(problems), summary))
        return 1
    print("ok %s (%s)" % (expected, summary))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "commands":
        commands(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3:]))
    else:
        sys.exit(__doc__)
