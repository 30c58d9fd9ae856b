#!/bin/bash
# Decodes every sample AVI with orrelin-tool and checks it against ffmpeg, the oracle.
#   avi_ffmpeg.sh ORRELIN_TOOL [CORPUS_DIR]
# Besides the sample movies, these are made with ffmpeg here and decode through the codec
# library: a 16-bit MS Video 1 movie, a 24-bit uncompressed one, PNG frames with a palette and
# 8-bit ZMBV (palette frames, whose colours come with each frame), and MPEG-4 with B-frames
# (pictures stored out of their order, each handed out a frame late).
# Movies the reader opens must match ffmpeg pixel for pixel. Frames are 8-bit: a deep-colour
# movie's colours go through the colour cube onto the frame's palette (the built-in default
# palette), so ffmpeg's frames are mapped the same way before they are compared. A video
# chunk of no bytes is a frame that repeats the one before: the reader shows it again, while
# ffmpeg passes no frame for it, so only the frames of chunks with data are paired with
# ffmpeg's, in order, and each empty one must equal the frame before it. Movies the reader
# refuses without harm are named and passed over, except the ones made here, which must
# decode; an unclean run (exit code above 1, a sanitizer finding, a timeout) fails. Last, an
# MJPEG movie made here with junk for every payload must be called damaged at frame 0.
# Exit 0 when all is well, 1 on a mismatch or an unclean run, and also when ffmpeg, Pillow (to
# read the PNG files) or the corpus is missing: the test command installs them, so an oracle
# that cannot run is a failure, never a skip.
set -u
tool=${1:?usage: avi_ffmpeg.sh ORRELIN_TOOL [CORPUS_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${2:-$here/../corpus/avi}" 2> /dev/null && pwd) || corpus=""
compare="$here/compare_frames.py"

palette="$here/../../core/default_palette.cpp"

if ! command -v ffmpeg > /dev/null || ! command -v ffprobe > /dev/null || [ -z "$corpus" ] ||
    ! /usr/bin/python3 -c "import PIL" 2> /dev/null; then
    echo "avi_ffmpeg: FAIL: ffmpeg, python3-pil or the corpus (${2:-$here/../corpus/avi}) is missing"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The movies made here: moving test patterns.
generated="$work/made"
mkdir -p "$generated"
make_movie() {
    local name=$1 size=$2 frames=$3
    shift 3
    ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=size=$size:rate=10" -frames:v "$frames" \
        "$@" "$generated/$name"
}
make_movie msvideo1-16bit.avi 96x64 20 -g 5 -c:v msvideo1 &&
    make_movie dib-24bit.avi 90x50 16 -c:v rawvideo -pix_fmt bgr24 &&
    make_movie png-palette.avi 96x64 16 -c:v png -pix_fmt pal8 &&
    make_movie zmbv-8bit.avi 96x64 30 -g 10 -c:v zmbv -pix_fmt pal8 &&
    make_movie mpeg4-bframes.avi 96x64 30 -g 12 -bf 2 -c:v mpeg4 || {
    echo "avi_ffmpeg: ffmpeg cannot make the test movies"
    exit 1
}

# Deep colours of ffmpeg's frames in $2 through the colour cube of the default palette, when
# the movie $1's pictures are not palette indices (what the stream header says of its depth
# is no guide: ZMBV movies say 24 bits for palette pictures).
map_deep_colours() {
    local format
    format=$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of csv=p=0 "$1")
    /usr/bin/python3 - "$2" "$palette" "$here" "$format" << 'EOF'
import os, sys
sys.path.insert(0, sys.argv[3])
from PIL import Image
from compare_pictures import color_cube, load_default_palette

oracle, palette_file, format = sys.argv[1], sys.argv[2], sys.argv[4]
if format in ("pal8", "gray", "monob", "monow"):
    sys.exit(0)
palette = load_default_palette(palette_file)
cube = color_cube(palette)
for name in sorted(os.listdir(oracle)):
    path = os.path.join(oracle, name)
    image = Image.open(path).convert("RGB")
    image.putdata([palette[cube[(r >> 4) << 8 | (g >> 4) << 4 | b >> 4]]
                   for r, g, b in image.getdata()])
    image.save(path)
print("%s frames mapped through the colour cube" % format)
EOF
}
export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86

# Pairs our frames with ffmpeg's: links the frames of video chunks with data into $2 under the
# numbers ffmpeg gives them, and checks that every empty chunk's frame equals the one before.
pair_frames() {
    /usr/bin/python3 - "$1" "$2" "$3" << 'EOF'
import os, struct, sys
from PIL import Image, ImageChops

movie, ours, paired = sys.argv[1:4]
data = open(movie, "rb").read()

def chunks(start, end):
    while start + 8 <= end:
        cid, size = struct.unpack_from("<4sI", data, start)
        yield start, cid, size
        start += 8 + size + (size & 1)

video = None
sizes = []
for at, cid, size in chunks(12, len(data)):
    if cid == b"LIST" and data[at + 8:at + 12] == b"hdrl":
        n = 0
        for sat, sid, ssize in chunks(at + 12, at + 8 + size):
            if sid == b"LIST" and data[sat + 8:sat + 12] == b"strl":
                if data[sat + 20:sat + 24] == b"vids" and video is None:
                    video = b"%02d" % n
                n += 1
    if cid == b"LIST" and data[at + 8:at + 12] == b"movi":
        def walk(s, e):
            for cat, ccid, csize in chunks(s, e):
                if ccid == b"LIST":
                    walk(cat + 12, cat + 8 + csize)
                elif video is not None and ccid[:2] == video:
                    sizes.append(csize)
        walk(at + 12, at + 8 + size)

names = sorted(n for n in os.listdir(ours) if n.startswith("frame_"))
k = 0
bad = 0
for i, size in enumerate(sizes[:len(names)]):
    if size > 0:
        k += 1
        os.symlink(os.path.join(ours, names[i]), os.path.join(paired, "frame_%04d.png" % (k - 1)))
    elif i > 0:
        a = Image.open(os.path.join(ours, names[i])).convert("RGB")
        b = Image.open(os.path.join(ours, names[i - 1])).convert("RGB")
        if ImageChops.difference(a, b).getbbox() is not None:
            print("%s: an empty chunk's frame differs from the frame before" % names[i])
            bad += 1
print("%d frames with data, %d empty" % (k, len(sizes) - k))
sys.exit(1 if bad else 0)
EOF
}

failures=0
compared=0
while IFS= read -r -d '' file; do
    name=${file#"$corpus"/}
    name=${name#"$work"/}
    ours="$work/ours"
    paired="$work/paired"
    oracle="$work/oracle"
    rm -rf "$ours" "$paired" "$oracle"
    mkdir -p "$ours" "$paired" "$oracle"
    timeout 120 "$tool" frames "$file" "$ours" < /dev/null > /dev/null 2> "$work/err"
    status=$?
    if grep -q "Sanitizer" "$work/err" || [ $status -gt 1 ]; then
        echo "FAIL $name: exit $status"
        cat "$work/err"
        failures=$((failures + 1))
        continue
    fi
    if [ $status -ne 0 ] || [ -s "$work/err" ]; then
        case $file in
            "$generated"/*)
                echo "FAIL $name: refused ($(head -n 1 "$work/err"))"
                failures=$((failures + 1))
                ;;
            *) echo "ok   $name: refused ($(head -n 1 "$work/err"))" ;;
        esac
        continue
    fi
    # Passthrough: one picture per decoded packet, none made up to fill the frame rate.
    # Bit-exact decoding and conversion, as the reader's codec library decodes.
    ffmpeg -nostdin -loglevel error -flags bitexact -i "$file" -fps_mode passthrough \
        -sws_flags bicubic+bitexact+accurate_rnd -f image2 -pix_fmt rgb24 "$oracle/%04d.png"
    mapped=$(map_deep_colours "$file" "$oracle")
    if ! pairing=$(pair_frames "$file" "$ours" "$paired"); then
        echo "FAIL $name:"
        echo "$pairing"
        failures=$((failures + 1))
        continue
    fi
    if ! result=$("$compare" "$paired" "$oracle"); then
        echo "FAIL $name:"
        echo "$result"
        failures=$((failures + 1))
        continue
    fi
    # A far seek (through the index's key frames where the movie has them) must show what
    # playing through shows.
    frames=$(find "$ours" -name 'frame_*.png' | wc -l)
    seek=""
    if [ "$frames" -gt 14 ]; then
        first=$((frames - 3))
        rm -rf "$work/seek"
        mkdir -p "$work/seek"
        timeout 120 "$tool" frames "$file" "$work/seek" --first $first --count 3 < /dev/null \
            > /dev/null 2>&1
        for n in $(seq $first $((frames - 1))); do
            f=$(printf 'frame_%04d.png' "$n")
            if ! cmp -s "$ours/$f" "$work/seek/$f"; then
                seek="frame $n differs after a seek"
            fi
        done
        if [ -n "$seek" ]; then
            echo "FAIL $name: $seek"
            failures=$((failures + 1))
            continue
        fi
        seek="; seek to frame $first matches"
    fi
    echo "ok   $name: ${result##*$'\n'}; $pairing$seek${mapped:+; $mapped}"
    compared=$((compared + 1))
done < <(find "$generated" "$corpus" -type f -iname '*.avi' -print0 | sort -z)

# A movie whose frames the codec cannot decode is damaged, not sound: MJPEG with every video
# payload replaced by junk of its length. Both commands say so at frame 0 and exit 1.
damaged="$work/damaged"
mkdir -p "$damaged"
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=32x24:rate=10 -frames:v 4 -c:v mjpeg \
    "$damaged/mjpeg.avi" && /usr/bin/python3 - "$damaged/mjpeg.avi" "$damaged/junk.avi" << 'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"movi") + 4
while at + 8 <= len(data):
    cid, size = struct.unpack_from("<4sI", data, at)
    if cid == b"idx1":
        break
    if cid[:2] == b"00":
        data[at + 8:at + 8 + size] = bytes((0x5A + 7 * i) & 0xFF for i in range(size))
    at += 8 + size + (size & 1)
open(sys.argv[2], "wb").write(data)
EOF
for command in info frames; do
    arguments=("$damaged/junk.avi")
    [ $command = frames ] && arguments+=("$damaged/frames")
    timeout 120 "$tool" $command "${arguments[@]}" < /dev/null > /dev/null 2> "$work/err"
    status=$?
    if [ $status -eq 1 ] && grep -q "is damaged at frame 0 of 4" "$work/err"; then
        echo "ok   junk MJPEG payloads: $command says $(head -n 1 "$work/err")"
    else
        echo "FAIL junk MJPEG payloads: $command exits $status: $(head -n 1 "$work/err")"
        failures=$((failures + 1))
    fi
done

echo "avi_ffmpeg: $compared files matched ffmpeg, $failures failures"
[ $compared -gt 0 ] && [ $failures -eq 0 ]
