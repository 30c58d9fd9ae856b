#!/bin/bash
# The run command as the README promises it on a machine without a display: scripts/run.sh,
# scripts/run.sh /c and scripts/run.sh --preview each end with 0 and print a screenshot that
# shows the saver, the dialog or the preview; /c also lists what is stored. A preview of a
# window that does not exist keeps the saver's failure.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in wine wineserver Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed; skipped"; exit 77; }
done
# The run command takes the build under test (ORRELIN_WIN32_BUILD is <root>/win32).
if [ -n "${ORRELIN_WIN32_BUILD:-}" ]; then
    export ORRELIN_BUILD_ROOT=${ORRELIN_WIN32_BUILD%/win32}
fi
unset DISPLAY WINEPREFIX

fail() {
    echo "FAIL: $*"
    exit 1
}

# run <arguments...>: the command's status in $status, its output in $output.
run() {
    output=$("$root/scripts/run.sh" "$@" 2>&1)
    status=$?
    printf '%s\n' "$output" | grep -v '^\[[0-9]*/[0-9]*\]\|^ninja:' | sed 's/^/    /'
}

# The screenshot named on the last line, and how many of its pixels are not black.
lit_pixels() {
    local shot
    shot=$(printf '%s\n' "$output" | tail -n 1)
    [ -f "$shot" ] && [ "${shot%.png}" != "$shot" ] || fail "the last line is no screenshot: $shot"
    convert "$shot" -colorspace gray -threshold 8% -format '%[fx:round(mean*w*h)]' info:
}

echo "scripts/run.sh"
run
[ "$status" -eq 0 ] || fail "the full-screen run ended with $status"
lit=$(lit_pixels)
[ "$lit" -ge 2000 ] || fail "the full-screen screenshot shows almost nothing ($lit lit pixels)"

echo "scripts/run.sh /c"
run /c
[ "$status" -eq 0 ] || fail "the settings run ended with $status"
[[ "$output" == *"stored under"* || "$output" == *"nothing is stored"* ]] ||
    fail "the settings run did not say what is stored"
# The output ends with the store's listing; the screenshot is the line before "cancelled".
output=$(printf '%s\n' "$output" | grep -B1 '^the dialog was cancelled' | head -n 1)
lit=$(lit_pixels)
[ "$lit" -ge 100000 ] || fail "the settings screenshot shows no dialog ($lit lit pixels)"

echo "scripts/run.sh --preview"
run --preview
[ "$status" -eq 0 ] || fail "the preview run ended with $status"
lit=$(lit_pixels)
[ "$lit" -ge 20 ] || fail "the preview screenshot shows no sprites ($lit lit pixels)"

echo "scripts/run.sh /p 12345"
run /p 12345
[ "$status" -ne 0 ] || fail "a preview of no window ended with 0"
echo "run command: full screen, settings and preview end with 0; a failed saver keeps its status"
