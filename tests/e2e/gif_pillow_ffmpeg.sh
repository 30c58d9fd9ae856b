#!/bin/bash
# Decodes GIF files made here by independent encoders, and the sample corpus's GIF files, with
# orrelin-tool and checks every frame against an oracle.
#   gif_pillow_ffmpeg.sh ORRELIN_TOOL [CORPUS_DIR]
#
# Made here: with ImageMagick (GIF87a, an animation of offset frames with every disposal,
# transparency, delays of 0 and 1 hundredth, a loop count and a comment; a frame reaching past
# the screen; an interlaced 256-colour picture with clear codes), gifsicle (tables of 2 to 256
# colours, so every LZW minimum code size from 2 to 8, offset frames, every disposal, a comment
# and an application extension of its own; an optimised animation of transparent offset
# frames), Pillow (a local table of another size for every frame, every disposal, transparent
# frames over each other) and ffmpeg (a moving test pattern, frames of changed pixels only
# over transparency). What those files hold is read from their blocks (gif_frames.py features),
# and the script fails when a feature of the reader's list is missing from them: GIF87a and
# GIF89a, global and local tables of several sizes, every code size from 2 to 8, clear codes,
# interlacing, offset and clipped frames, every disposal, transparency, short and other delays,
# the loop extension, comments and other extensions. A full code table used on without a clear
# is what no encoder here writes: the test suite's 4095-codes.gif has it, and the script checks
# that it does.
#
# Every frame of a file made here must match both Pillow's composition and ffmpeg's (see
# gif_frames.py compare for how transparency and the background are compared), with one known
# difference, Pillow's own: it grows the screen to hold a frame that reaches past it, so such a
# file is compared with ffmpeg alone. Each file must also run as a sprite on a stage
# (orrelin-tool stage) without a report.
#
# The corpus (gif/): the GIF test suite's tests that its TESTS file lists must show the frames
# its descriptions give; a test it describes without frames (bad codes, a code size past 12,
# colour values past the table, screens of no pixels or too many) must be refused or reported,
# and plain-text.gif shows its picture without the text (which a browser does not draw either).
# Known differences, by design of the framework: max-width.gif and max-height.gif (65535
# pixels in a row or a column) are refused, as no bitmap may be more than 32768 pixels wide
# or high; high-color.gif puts 1024 colours on one screen, of which an 8-bit palette shows 256,
# the others in the nearest of them (it is only checked to run cleanly). The tests TESTS
# leaves out (marked "#": pictures without a delay between them joined into one frame, frames
# of no pixels whose colour table is cut off) and the corpus's other GIF files must match
# Pillow's composition or ffmpeg's (each picture its own frame, as browsers show them); Pillow
# fills what the first frame leaves uncovered with colour 0 where no transparent colour is
# given, ffmpeg with the background colour, as the comparison allows. The malformed ones, and
# those neither oracle decodes, must run cleanly.
#
# Every run must be clean: exit code 0 or 1, no sanitizer finding, no timeout. Exit 0 when all
# is well, 1 on a mismatch, a missing feature or an unclean run, and also when ImageMagick,
# gifsicle, ffmpeg, Pillow or the corpus is missing: the test command installs them, so an
# oracle that cannot run is a failure, never a skip.
set -u
tool=${1:?usage: gif_pillow_ffmpeg.sh ORRELIN_TOOL [CORPUS_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${2:-$here/../corpus}/gif" 2> /dev/null && pwd) || corpus=""
frames_py="$here/gif_frames.py"

if ! convert -version 2> /dev/null | grep -q ImageMagick || ! command -v gifsicle > /dev/null ||
    ! command -v ffmpeg > /dev/null || ! /usr/bin/python3 -c "import PIL" 2> /dev/null ||
    [ -z "$corpus" ]; then
    echo "gif_pillow_ffmpeg: FAIL: ImageMagick, gifsicle, ffmpeg, Pillow or the corpus" \
        "(${2:-$here/../corpus}/gif) is missing"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86
made="$work/made"
mkdir -p "$made"
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# ---- Files made here ------------------------------------------------------------------------

make_imagemagick() {
    local src="$work/im"
    mkdir -p "$src"
    convert -size 40x30 gradient:red-blue -colors 16 +dither GIF87:"$made/im_87a.gif" &&
        convert -size 40x30 xc:none -fill red -draw "circle 20,15 20,5" "$src/f1.png" &&
        convert -size 16x12 xc:none -fill blue -draw "rectangle 2,2 13,9" "$src/f2.png" &&
        convert -size 12x10 xc:yellow "$src/f3.png" &&
        convert -comment "made here with ImageMagick" -loop 0 -delay 0 -dispose None \
            -page +0+0 "$src/f1.png" -delay 1 -dispose Background -page +4+3 "$src/f2.png" \
            -delay 12 -dispose Previous -page +20+15 "$src/f3.png" -dispose None \
            -page +10+10 "$src/f2.png" -page +25+2 "$src/f3.png" "$made/im_animation.gif" &&
        convert -size 48x36 gradient:yellow-navy -colors 16 +dither "$src/strip.gif" &&
        convert -page 30x20+20+12 "$src/strip.gif" "$made/im_clipped.gif" &&
        convert -size 96x96 -seed 7 plasma:fractal +noise Random -colors 256 \
            -interlace GIF "$made/im_interlaced.gif"
}

make_gifsicle() {
    local src="$work/gs" n
    mkdir -p "$src"
    convert -size 48x36 -seed 5 plasma:fractal "$src/picture.png" || return 1
    for n in 2 4 8 16 32 64 128 256; do
        convert "$src/picture.png" -colors $n +dither "$src/colors_$n.gif" || return 1
    done
    convert "$src/picture.png" -crop 20x14+5+5 +repage -colors 16 "$src/part.gif" &&
        gifsicle --loopcount=2 --delay 0 "$src/colors_2.gif" --delay 1 "$src/colors_4.gif" \
            --delay 7 -D background "$src/colors_8.gif" -D previous --position 8,6 \
            "$src/part.gif" -D none "$src/colors_32.gif" --comment "made here with gifsicle" \
            --app-extension "ORRELINTEST1" "data" "$src/colors_64.gif" -i "$src/colors_128.gif" \
            "$src/colors_256.gif" > "$made/gs_tables.gif" 2> /dev/null &&
        convert -delay 5 -dispose None "$work/im/f1.png" -dispose Background "$work/im/f2.png" \
            -dispose Previous "$work/im/f1.png" -dispose None "$work/im/f2.png" -loop 0 \
            "$src/animation.gif" &&
        gifsicle -O3 --transparent '#000000' "$src/animation.gif" > "$made/gs_optimized.gif" \
            2> /dev/null
}

make_ffmpeg() {
    timeout 120 ffmpeg -nostdin -loglevel error -f lavfi \
        -i testsrc=size=64x48:rate=10:duration=1.2 \
        -filter_complex "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$made/ff_testsrc.gif"
}

if ! make_imagemagick || ! make_gifsicle || ! /usr/bin/python3 "$frames_py" pillow-made "$made" ||
    ! make_ffmpeg; then
    echo "gif_pillow_ffmpeg: FAIL: the encoders cannot make the test files"
    exit 1
fi

# The reader's features, each in a file made here.
required="GIF87a GIF89a animation global-table-2 global-table-16 global-table-256 local-table-4
    local-table-16 local-table-256 code-size-2 code-size-3 code-size-4 code-size-5 code-size-6
    code-size-7 code-size-8 clear-codes interlaced offset-frame clipped-frame disposal-0
    disposal-1 disposal-2 disposal-3 transparency short-delay delay loop comment
    other-extension"
found=$(/usr/bin/python3 "$frames_py" features "$made"/*.gif | cut -d' ' -f2- | tr ' ' '\n' |
    sort -u)
for feature in $required; do
    grep -qx "$feature" <<< "$found" || fail "no file made here has $feature"
done
/usr/bin/python3 "$frames_py" features "$corpus/gif-test-suite/4095-codes.gif" |
    grep -q full-table-without-clear ||
    fail "4095-codes.gif has no full code table used without a clear"

# orrelin-tool frames FILE into $work/ours; prints nothing, sets status and err.
run_frames() {
    rm -rf "$work/ours"
    timeout 120 "$tool" frames "$1" "$work/ours" < /dev/null > /dev/null 2> "$work/err"
    status=$?
    if grep -q Sanitizer "$work/err" || [ $status -gt 1 ]; then
        return 1
    fi
    return 0
}

# ffmpeg's frames of FILE, one a picture, in $work/ffmpeg.
ffmpeg_frames() {
    rm -rf "$work/ffmpeg"
    mkdir -p "$work/ffmpeg"
    timeout 120 ffmpeg -nostdin -loglevel error -i "$1" -fps_mode passthrough -pix_fmt rgba \
        "$work/ffmpeg/%04d.png"
}

compared=0
for file in "$made"/*.gif; do
    name=$(basename "$file")
    if ! run_frames "$file" || [ $status -ne 0 ] || [ -s "$work/err" ]; then
        fail "$name: exit $status: $(head -n 3 "$work/err")"
        continue
    fi
    oracles="pillow ffmpeg"
    [ "$name" = im_clipped.gif ] && oracles=ffmpeg  # Pillow grows the screen to the frame
    for oracle in $oracles; do
        argument=pillow
        if [ $oracle = ffmpeg ]; then
            ffmpeg_frames "$file" || {
                fail "$name: ffmpeg cannot decode it"
                continue
            }
            argument="ffmpeg:$work/ffmpeg"
        fi
        if result=$(/usr/bin/python3 "$frames_py" compare "$file" "$work/ours" "$argument"); then
            echo "ok   $name ($oracle): $result"
            compared=$((compared + 1))
        else
            fail "$name ($oracle): $result"
        fi
    done
    if ! timeout 120 "$tool" stage "$file" --width 160 --height 120 --steps 20 "$work/stage.png" \
        < /dev/null > /dev/null 2> "$work/stage_err" || [ -s "$work/stage_err" ]; then
        fail "$name: orrelin-tool stage: $(head -n 1 "$work/stage_err")"
    fi
done

# ---- The corpus ----------------------------------------------------------------------------

suite="$corpus/gif-test-suite"
listed=$(grep -v '^#' "$suite/TESTS")
# Suite tests of damage or of sizes the framework does not take, with what the reader must do
# with them; plain-text.gif, which the suite describes without frames.
expected_outcome() {
    case $1 in
        plain-text) echo shown ;;
        max-width | max-height) echo refused ;;
        invalid-code | invalid-colors | overflow-codes | overflow-codes-max | max-size | \
            zero-width | zero-height | zero-size) echo reported ;;
    esac
}

# A suite test whose description gives its frames.
described() {
    [ "${1%/*}" = "$suite" ] && [ -f "${1%.gif}.conf" ] &&
        grep -qx "$(basename "$1" .gif)" <<< "$listed"
}

# Every corpus file is decoded first, four at a time (each run is mostly the sanitizers'
# start); the comparisons then run in one go: with the suite's description where it has one,
# else with Pillow, and where Pillow differs or cannot decode the file, with ffmpeg.
declare -A statuses said_first verdicts results
corpus_files=()
while IFS= read -r -d '' file; do
    corpus_files+=("$file")
done < <(find "$corpus" -type f -iname '*.gif' -print0 | sort -z)
decode_one() {
    timeout 120 "$tool" frames "$2" "$work/ours_$1" < /dev/null > /dev/null 2> "$work/err_$1"
    echo $? > "$work/status_$1"
}
export -f decode_one
export tool work
for k in "${!corpus_files[@]}"; do
    printf '%s\0%s\0' "$k" "${corpus_files[$k]}"
done | xargs -0 -n 2 -P 4 bash -c 'decode_one "$@"' decode_one
jobs="$work/jobs"
: > "$jobs"
for k in "${!corpus_files[@]}"; do
    file=${corpus_files[$k]}
    status=$(cat "$work/status_$k" 2> /dev/null || echo missing)
    if [ "$status" = missing ] || [ "$status" -gt 1 ] || grep -q Sanitizer "$work/err_$k"; then
        fail "${file#"$corpus"/}: exit $status: $(head -n 3 "$work/err_$k")"
        statuses[$k]=unclean
        continue
    fi
    statuses[$k]=$status
    said_first[$k]=$(head -n 1 "$work/err_$k")
    mkdir -p "$work/ours_$k"
    oracle=pillow
    described "$file" && oracle="suite:${file%.gif}.conf"
    printf '%s\t%s\t%s\t%s\n' "$k" "$file" "$work/ours_$k" "$oracle" >> "$jobs"
done
while IFS=$'\t' read -r key verdict result; do
    verdicts[$key]=$verdict
    results[$key]=$result
done < <(/usr/bin/python3 "$frames_py" compare-list < "$jobs")
: > "$jobs"
for key in "${!verdicts[@]}"; do
    file=${corpus_files[$key]}
    if [ "${verdicts[$key]}" = 0 ] || described "$file"; then
        continue
    fi
    mkdir -p "$work/ffmpeg_$key"
    timeout 120 ffmpeg -nostdin -loglevel quiet -i "$file" -fps_mode passthrough -pix_fmt rgba \
        "$work/ffmpeg_$key/%04d.png" 2> /dev/null
    if [ -n "$(ls "$work/ffmpeg_$key")" ]; then
        printf '%s\t%s\t%s\t%s\n' "$key" "$file" "$work/ours_$key" \
            "ffmpeg:$work/ffmpeg_$key" >> "$jobs"
    fi
done
while IFS=$'\t' read -r key verdict result; do
    if [ "$verdict" = 0 ]; then
        results[$key]="ffmpeg: $result"
    else
        results[$key]="Pillow: ${results[$key]}; ffmpeg: $result"
    fi
    # A mismatch of either oracle counts when neither matches.
    [ "$verdict" = 0 ] || [ "${verdicts[$key]}" = 2 ] && verdicts[$key]=$verdict
done < <(/usr/bin/python3 "$frames_py" compare-list < "$jobs")

suite_matched=0
others=0
for k in "${!corpus_files[@]}"; do
    [ "${statuses[$k]}" = unclean ] && continue
    file=${corpus_files[$k]}
    name=${file#"$corpus"/}
    status=${statuses[$k]}
    said=${said_first[$k]}
    verdict=${verdicts[$k]}
    result=${results[$k]}
    if [ "${file%/*}" != "$suite" ]; then
        others=$((others + 1))
        note=""
        [ -n "$said" ] && note=" [reported: $said]"
        case $verdict:$name in
            0:*) echo "ok   $name: $result$note" ;;
            2:* | *:gdk-pixbuf/fail/* | *:gdk-pixbuf/randomly-modified/*)
                echo "ok   $name: runs cleanly; $result$note" ;;
            *) fail "$name: $result$note" ;;
        esac
        continue
    fi
    test=$(basename "$file" .gif)
    if [ "$test" = high-color ]; then
        echo "ok   $name: runs cleanly (1024 colours on one screen)"
        continue
    fi
    outcome=$(expected_outcome "$test")
    listed_test=1
    grep -qx "$test" <<< "$listed" || listed_test=0
    if [ $listed_test -eq 0 ] && [ -z "$outcome" ]; then
        case $verdict in
            0) echo "ok   $name (left out of TESTS): $result" ;;
            2) echo "ok   $name (left out of TESTS): runs cleanly; $result" ;;
            *) fail "$name (left out of TESTS): $result" ;;
        esac
        continue
    fi
    [ $listed_test -eq 1 ] || suite_matched=$((suite_matched - 1))  # counted among the listed
    case $outcome in
        refused | reported)
            if [ -n "$said" ] && { [ $outcome = reported ] || [ "$status" -eq 1 ]; }; then
                echo "ok   $name: $outcome: $said"
                suite_matched=$((suite_matched + 1))
            else
                fail "$name: not $outcome (exit $status)"
            fi
            ;;
        shown)
            if [ "$status" -eq 0 ] && [ -z "$said" ] && [ -f "$work/ours_$k/frame_0000.png" ]; then
                echo "ok   $name: shown"
                suite_matched=$((suite_matched + 1))
            else
                fail "$name: not shown cleanly (exit $status): $said"
            fi
            ;;
        *)
            if [ "$status" -ne 0 ] || [ -n "$said" ]; then
                fail "$name: exit $status: $said"
            elif [ "$verdict" = 0 ]; then
                echo "ok   $name: $result"
                suite_matched=$((suite_matched + 1))
            else
                fail "$name: $result"
            fi
            ;;
    esac
done

suite_total=$(grep -vc '^#' "$suite/TESTS")
echo "gif_pillow_ffmpeg: $compared comparisons of files made here," \
    "$suite_matched of $suite_total listed suite tests as described, $others other corpus" \
    "files, $failures failures"
[ $failures -eq 0 ] && [ "$suite_matched" -eq "$suite_total" ]
