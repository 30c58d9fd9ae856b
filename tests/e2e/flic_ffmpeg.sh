#!/bin/bash
# Decodes every sample FLIC with orrelin-tool and checks it against ffmpeg, the oracle.
#   flic_ffmpeg.sh ORRELIN_TOOL [CORPUS_DIR]
# Files the reader decodes without a report must match ffmpeg frame by frame (FLI palettes to
# within 3, since ffmpeg scales 6-bit colours as (v << 2) | (v >> 4) where the reader shifts by
# 2). Files the reader reports on (the malformed fuzz findings) are only checked for a clean
# run: an exit code of 0 or 1, never a sanitizer finding or a timeout. ffmpeg's other known
# departures (the odd-width last-pixel word of line-delta chunks, literal chunks whose data is
# not exactly the 4-aligned frame, count-0 packets) do not occur in files that decode cleanly
# here; a file that hit them would show up as a mismatch to look at.
# Exit 0 when all is well, 1 on a mismatch or an unclean run, and also when ffmpeg, Pillow (to
# read the PNG files) or the corpus is missing: the test command installs them, so an oracle
# that cannot run is a failure, never a skip.
set -u
tool=${1:?usage: flic_ffmpeg.sh ORRELIN_TOOL [CORPUS_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${2:-$here/../corpus/flic}" 2> /dev/null && pwd) || corpus=""
compare="$here/compare_frames.py"

if ! command -v ffmpeg > /dev/null || [ -z "$corpus" ] ||
    ! /usr/bin/python3 -c "import PIL" 2> /dev/null; then
    echo "flic_ffmpeg: FAIL: ffmpeg, python3-pil or the corpus (${2:-$here/../corpus/flic}) is missing"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86

failures=0
compared=0
while IFS= read -r -d '' file; do
    name=${file#"$corpus"/}
    ours="$work/ours"
    oracle="$work/oracle"
    rm -rf "$ours" "$oracle"
    mkdir -p "$ours" "$oracle"
    timeout 120 "$tool" frames "$file" "$ours" < /dev/null > /dev/null 2> "$work/err"
    status=$?
    if grep -q "Sanitizer" "$work/err" || [ $status -gt 1 ]; then
        echo "FAIL $name: exit $status"
        cat "$work/err"
        failures=$((failures + 1))
        continue
    fi
    if [ $status -ne 0 ] || [ -s "$work/err" ]; then
        echo "ok   $name: reported and cut short ($(head -n 1 "$work/err"))"
        continue
    fi
    # Some files end a byte before their last chunk says; ffmpeg then drops the frame, so
    # it gets a copy with a zero byte appended.
    cp "$file" "$work/padded.flc"
    printf '\0' >> "$work/padded.flc"
    ffmpeg -nostdin -loglevel error -i "$work/padded.flc" -f image2 -pix_fmt rgb24 "$oracle/%04d.png"
    if result=$("$compare" --flic "$file" "$ours" "$oracle"); then
        echo "ok   $name: ${result##*$'\n'}"
        compared=$((compared + 1))
    else
        echo "FAIL $name:"
        echo "$result"
        failures=$((failures + 1))
    fi
done < <(find "$corpus" -type f \( -iname '*.fli' -o -iname '*.flc' \) -print0 | sort -z)

echo "flic_ffmpeg: $compared files matched ffmpeg, $failures failures"
[ $compared -gt 0 ] && [ $failures -eq 0 ]
