#!/bin/bash
# Decodes every sample BMP, PCX and DCX file with orrelin-tool and checks it against Pillow.
#   bmp_pcx_pillow.sh ORRELIN_TOOL [CORPUS_DIR]
# Every file must run cleanly: an exit code of 0 or 1, never a sanitizer finding or a timeout
# (the malformed files of the bad/ and b/ folders included). A file that reads without a report
# must also run as a sprite on a stage (orrelin-tool stage) without one. Where Pillow decodes a file and
# the reader is meant to draw it, the frames must match pixel for pixel (compare_pictures.py
# says how deep colours and PCX palettes are expected).
#
# bmpsuite (bmp/pillow-bmpsuite/): every file of the good set g/ must draw without a report
# and match bmpsuite's reference picture (html/; palette colours within 3, since those pictures
# round some table entries differently; deep colours after the colour cube), and Pillow where
# Pillow decodes it. The questionable set q/ must match Pillow or be refused with a report;
# run-length files are compared with the reference instead (Pillow 9 misreads their moves
# and odd 4-bit literals), pixels left unset by a move passing. A q/ file Pillow cannot decode
# and without a reference must match ImageMagick (compare_pictures.py --imagemagick says how
# it is shown the 2-bit and alpha-bit-field variants it does not know). The bad set b/ must
# run cleanly.
#
# Known differences from Pillow elsewhere, by design of the reader (the comparer names them
# and moves on; they are not failures):
# - BMP information headers of sizes other than 12, 40, 52, 56, 64 (OS/2 2.x) 108 and 124
#   bytes, OS/2's own codings and embedded JPEG/PNG pixels are refused.
# - PCX pixel formats other than 1 bit x 1-4 planes, 4 x 1, 8 x 1 and 8 x 3 draw nothing
#   into the 8-bit canvas.
# - Deep-colour pixels go through the colour cube into the canvas's default palette, so they
#   are compared with Pillow's colours mapped the same way, not with Pillow's colours.
# - PCX palettes: Pillow shows 1-bit pictures as black and white and 8-bit pictures without
#   the end palette (or of a version other than 5) as grey levels; the reader keeps the
#   header's 16 colours, and takes the end palette for any depth. PCX pictures are therefore
#   compared by palette index.
# Known differences that are Pillow's own:
# - A BMP pixel offset that points into the colour table (mmap_error.bmp) is
#   taken as it is here; Pillow reads the pixels after the table instead.
# - BMP indices past the colour table are black here (the rest of the table is zero); Pillow
#   shows them in whatever it pads its palette with.
# - Pillow 9 unpacks 1-bit planar PCX lines with the planes packed at the width, ignoring a
#   larger bytes-per-line (p_4_planes.pcx); here plane k starts at k x bytes per line.
# - Pillow refuses truncated files (01r_00.pcx) and 2-bit CGA PCX files: no oracle there.
# Exit 0 when all is well, 1 on a mismatch or an unclean run, and also when Pillow, ImageMagick
# or the corpus is missing: the test command installs them, so an oracle that cannot run is a
# failure, never a skip.
set -u
tool=${1:?usage: bmp_pcx_pillow.sh ORRELIN_TOOL [CORPUS_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${2:-$here/../corpus}" 2> /dev/null && pwd) || corpus=""
compare="$here/compare_pictures.py"
palette="$here/../../core/default_palette.cpp"

if ! /usr/bin/python3 -c "import PIL" 2> /dev/null || ! convert -version 2> /dev/null |
    grep -q ImageMagick || [ -z "$corpus" ]; then
    echo "bmp_pcx_pillow: FAIL: Pillow, ImageMagick or the corpus (${2:-$here/../corpus}) is missing"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86

# The bmpsuite reference picture of a file, and whether pixels left unset may differ.
reference_for() {
    case $1 in
        pal1.bmp | pal1wb.bmp) echo pal1.png ;;
        pal1bg.bmp) echo pal1bg.png ;;
        pal4.bmp | pal4rle.bmp) echo pal4.png ;;
        pal4rletrns.bmp) echo "pal4.png --unset-ok" ;;
        pal8rletrns.bmp) echo "pal8.png --unset-ok" ;;
        pal8.bmp | pal8-0.bmp | pal8os2.bmp | pal8os2v2.bmp | pal8rle.bmp | pal8topdown.bmp | \
            pal8v4.bmp | pal8v5.bmp | pal8oversizepal.bmp) echo pal8.png ;;
        pal8nonsquare.bmp) echo pal8nonsquare-e.png ;;
        pal8w124.bmp | pal8w125.bmp | pal8w126.bmp) echo "${1%.bmp}.png" ;;
        rgb16.bmp) echo rgb16.png ;;
        rgb16-565.bmp | rgb16-565pal.bmp) echo rgb16-565.png ;;
        rgb24.bmp | rgb24pal.bmp | rgb32.bmp | rgb32bf.bmp | rgb32h52.bmp | rgb32-111110.bmp)
            echo rgb24.png ;;
    esac
}

# Compares one bmpsuite file with its reference picture; prints the result.
compare_reference() {
    local file=$1 ours=$2 reference extra
    read -r reference extra <<< "$(reference_for "$(basename "$file")")"
    [ -n "$reference" ] || return 2
    # shellcheck disable=SC2086
    /usr/bin/python3 "$compare" "$file" "$ours" --default-palette "$palette" --tolerance 3 \
        --reference "$suite/html/$reference" $extra
}

# Whatever reads cleanly must also run as a sprite on a stage without a report.
stage_runs_cleanly() {
    timeout 120 "$tool" stage "$1" --width 320 --height 240 --steps 3 "$work/stage.png" \
        < /dev/null > /dev/null 2> "$work/stage_err" && ! [ -s "$work/stage_err" ]
}

# A bmpsuite file of g/ or q/: "ok RESULT" or "FAIL RESULT" on one line.
check_suite_file() {
    local file=$1 ours=$2 status=$3 set=$4 result pillow
    if [ "$set" = q ] && [ $status -eq 1 ] && [ -s "$work/err" ]; then
        echo "ok refused: $(head -n 1 "$work/err")"
        return
    fi
    if [ $status -ne 0 ] || [ -s "$work/err" ]; then
        echo "FAIL exit $status, reported: $(head -n 1 "$work/err")"
        return
    fi
    pillow=$(/usr/bin/python3 "$compare" "$file" "$ours" --default-palette "$palette")
    local pillow_status=$?
    local rle=0
    /usr/bin/python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read()
sys.exit(0 if struct.unpack_from("<I", d, 14)[0] != 12 and
         struct.unpack_from("<I", d, 30)[0] in (1, 2) else 1)' "$file" && rle=1
    if result=$(compare_reference "$file" "$ours"); then
        if [ $rle -eq 1 ] || [ $pillow_status -ne 1 ]; then
            echo "ok $result"
        else
            echo "FAIL $result, but Pillow: $pillow"
        fi
        return
    elif [ $? -ne 2 ]; then
        echo "FAIL $result"
        return
    fi
    case $set:$pillow_status in
        q:0) echo "ok $pillow" ;;
        q:2)
            if result=$(/usr/bin/python3 "$compare" "$file" "$ours" --default-palette "$palette" \
                --imagemagick); then
                echo "ok $result"
            else
                echo "FAIL $pillow; $result"
            fi
            ;;
        *) echo "FAIL no reference picture; Pillow: $pillow" ;;
    esac
}

suite="$corpus/bmp/pillow-bmpsuite"
suite_good=0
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
    if [ $status -eq 0 ] && ! [ -s "$work/err" ] && ! stage_runs_cleanly "$file"; then
        echo "FAIL $name: orrelin-tool stage: $(head -n 1 "$work/stage_err")"
        failures=$((failures + 1))
        continue
    fi
    case $name in
        bmp/pillow-bmpsuite/[gq]/*)
            set=${name#bmp/pillow-bmpsuite/}
            set=${set%%/*}
            line=$(check_suite_file "$file" "$ours" $status "$set")
            case $line in
                ok\ refused*) known=$((known + 1)) ;;
                ok\ without*) no_oracle=$((no_oracle + 1)) ;;
                ok*)
                    matched=$((matched + 1))
                    [ "$set" = g ] && suite_good=$((suite_good + 1))
                    ;;
                *) failures=$((failures + 1)) ;;
            esac
            echo "${line%% *}$( [ "${line%% *}" = ok ] && echo "  " || echo " ") $name: ${line#* }"
            continue
            ;;
    esac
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

good_total=$(find "$suite/g" -type f -iname '*.bmp' 2> /dev/null | wc -l)
echo "bmp_pcx_pillow: bmpsuite g/: $suite_good of $good_total match the reference pictures"
echo "bmp_pcx_pillow: $matched match, $known known differences or refusals, $no_oracle" \
    "without oracle, $failures failures"
[ $failures -eq 0 ] && [ $suite_good -eq "$good_total" ]
