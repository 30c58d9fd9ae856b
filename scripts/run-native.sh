#!/bin/bash
# The Linux run command: builds the native `orrelin` program and runs it in a window of its
# own (the Wine path, scripts/run.sh, stays the default run command).
#
#   scripts/run-native.sh [orrelin arguments]      (default: --window)
#
# With a $DISPLAY the program runs there until its window is closed (or Ctrl-C). Without one,
# it runs for five seconds on a private 1920x1080x24 Xvfb screen, and the path of a screenshot
# (PNG) taken at the end is printed.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$orrelin_root" || exit 1

arguments=("$@")
[ ${#arguments[@]} -eq 0 ] && arguments=(--window)

orrelin_ensure_packages || exit 1
cmake --preset native-release >/dev/null || exit 1
cmake --build --preset native-release -j "$(orrelin_jobs)" --target orrelin || exit 1
program=$orrelin_root/build/native-release/saver/x11/orrelin

if [ -n "${DISPLAY:-}" ]; then
    exec "$program" "${arguments[@]}"
fi

program_pid=""
cleanup() {
    orrelin_end_process "$program_pid"
    orrelin_stop_xvfb
}
trap cleanup EXIT

orrelin_start_xvfb 1920x1080x24 || exit 1
"$program" "${arguments[@]}" &
program_pid=$!
sleep 5

shots=$orrelin_root/build/native-release/screenshots
mkdir -p "$shots"
shot=$shots/orrelin-$(date +%Y%m%d-%H%M%S).png
if ! import -window root "$shot"; then
    echo "the screenshot failed" >&2
    exit 1
fi
if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid"
    echo "note: the program had already ended (status $?) when the screenshot was taken" >&2
fi
echo "$shot"
