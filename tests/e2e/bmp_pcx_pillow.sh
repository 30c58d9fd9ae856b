#!/bin/bash
# Decodes every sample BMP, PCX and DCX file with orrelin-tool and checks it against Pillow.
#   bmp_pcx_pillow.sh ORRELIN_TOOL [CORPUS_DIR]
# Every file must run cleanly: an exit code of 0 or 1, never a sanitizer finding or a timeout
# (the malformed files of the bad/ and b/ folders included). Where Pillow decodes a file and
# the reader is meant to draw it, the frames must match pixel for pixel (compare_pictures.py
# says how deep colours and PCX palettes are expected).
#
# Known differences from Pillow, by design of the reader (the comparer names them and moves
# on; they are not failures):
# - BMP information headers other than 40 bytes (core, OS/2 2.x, v4, v5) are rejected.
# - BMP rows are always read as uncompressed, bottom row first: RLE4/RLE8, embedded JPEG/PNG
#   and top-down (negative height) bitmaps are not drawn as Pillow draws them; 16-bit
#   bit-field masks other than 5-5-5 are read as 5-5-5.
# - 2- and 32-bit BMPs, and PCX pixel formats other than 1 bit x 1-4 planes, 4 x 1, 8 x 1 and
#   8 x 3, draw nothing into the 8-bit canvas.
# - Deep-colour pixels go through the colour cube into the canvas's default palette, so they
#   are compared with Pillow's colours mapped the same way, not with Pillow's colours.
# - PCX palettes: Pillow shows 1-bit pictures as black and white and 8-bit pictures without
#   the end palette (or of a version other than 5) as grey levels; the reader keeps the
#   header's 16 colours, and takes the end palette for any depth. PCX pictures are therefore
#   compared by palette index.
# Known differences that are Pillow's own:
# - A BMP pixel offset that points into the colour table (mmap_error.bmp) is taken as it is
#   here; Pillow reads the pixels after the table instead.
# - BMP indices past the colour table are black here (the rest of the table is zero); Pillow
#   shows them in whatever it pads its palette with.
# - Pillow 9 unpacks 1-bit planar PCX lines with the planes packed at the width, ignoring a
#   larger bytes-per-line (p_4_planes.pcx); here plane k starts at k x bytes per line.
# - Pillow refuses truncated files (01r_00.pcx) and 2-bit CGA PCX files: no oracle there.
# Exit 0 when all is well, 1 on a mismatch or an unclean run, 77 when Pillow or the corpus is
# missing.
set -u
tool=${1:?usage: bmp_pcx_pillow.sh ORRELIN_TOOL [CORPUS_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${2:-$here/../../../shared/corpus}" 2> /dev/null && pwd) || corpus=""
compare="$here/compare_pictures.py"
palette="$here/../../core/default_palette.cpp"

if ! /usr/bin/python3 -c "import PIL" 2> /dev/null || [ -z "$corpus" ]; then
    echo "bmp_pcx_pillow: Pillow or the corpus ($corpus) is missing; skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86

failures=0
matched=0
known=0
no_oracle=0
while IFS= read -r -d '' file; do
    name=${file#"$corpus"/}
    ours="$work/ours"
    rm -rf "$ours"
    mkdir -p "$ours"
    timeout 120 "$tool" frames "$file" "$ours" < /dev/null > /dev/null 2> "$work/err"
    status=$?
    if grep -q "Sanitizer" "$work/err" || [ $status -gt 1 ]; then
        echo "FAIL $name: exit $status"
        cat "$work/err"
        failures=$((failures + 1))
        continue
    fi
    note=""
    if [ -s "$work/err" ]; then
        note=" [reported: $(head -n 1 "$work/err")]"
    fi
    result=$(/usr/bin/python3 "$compare" "$file" "$ours" --default-palette "$palette")
    case $? in
        0)
            case $result in
                known*) known=$((known + 1)) ;;
                *) matched=$((matched + 1)) ;;
            esac
            echo "ok   $name: $result$note"
            ;;
        2)
            no_oracle=$((no_oracle + 1))
            echo "ok   $name: $result$note"
            ;;
        *)
            echo "FAIL $name: $result$note"
            failures=$((failures + 1))
            ;;
    esac
done < <(find "$corpus/bmp" "$corpus/pcx" "$corpus/dcx" -type f \
    \( -iname '*.bmp' -o -iname '*.pcx' -o -iname '*.dcx' \) -print0 | sort -z)

echo "bmp_pcx_pillow: $matched match Pillow, $known known differences, $no_oracle without" \
    "oracle, $failures failures"
[ $failures -eq 0 ]
