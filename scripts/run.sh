#!/bin/bash
# The run command: builds Orrelin.scr and runs it as the full-screen saver through Wine.
#
#   scripts/run.sh [saver arguments]      (default: /s)
#
# With a $DISPLAY the saver runs there until input ends it. Without one, the saver runs for
# five seconds on a private 1920x1080x24 Xvfb screen, and the path of a screenshot (PNG) taken
# at the end is printed.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$orrelin_root" || exit 1

arguments=("$@")
[ ${#arguments[@]} -eq 0 ] && arguments=(/s)

orrelin_ensure_packages || exit 1
cmake --preset win32 >/dev/null || exit 1
cmake --build --preset win32 -j "$(orrelin_jobs)" --target orrelin_scr || exit 1

scr=$orrelin_root/build/win32/saver/win32/Orrelin.scr
prefix=$orrelin_root/build/win32/wineprefix
wine_run=("$orrelin_root/scripts/wine-run.sh" --prefix "$prefix")
"${wine_run[@]}" --setup-only || exit 1

if [ -n "${DISPLAY:-}" ]; then
    exec "${wine_run[@]}" "$scr" "${arguments[@]}"
fi

saver_pid=""
cleanup() {
    if [ -n "$saver_pid" ]; then
        kill "$saver_pid" 2>/dev/null
        wait "$saver_pid" 2>/dev/null
    fi
    orrelin_stop_xvfb
}
trap cleanup EXIT

orrelin_start_xvfb 1920x1080x24 || exit 1
"${wine_run[@]}" "$scr" "${arguments[@]}" &
saver_pid=$!
sleep 5

shots=$orrelin_root/build/win32/screenshots
mkdir -p "$shots"
shot=$shots/orrelin-$(date +%Y%m%d-%H%M%S).png
if ! import -window root "$shot"; then
    echo "the screenshot failed" >&2
    exit 1
fi
if ! kill -0 "$saver_pid" 2>/dev/null; then
    wait "$saver_pid"
    echo "note: the saver had already ended (status $?) when the screenshot was taken" >&2
fi
echo "$shot"
