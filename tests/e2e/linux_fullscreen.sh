#!/bin/bash
# orrelin --fullscreen follows the saver's exit rules: it ends with status 0 on a key, a mouse
# button or a pointer movement of more than 50 pixels (measured from where the pointer was at
# the start, so two small moves add up), and keeps running after a 30-pixel one.
#   linux_fullscreen.sh [ORRELIN]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
orrelin=${1:-$linux_build/saver/x11/orrelin}
[ -x "$orrelin" ] || linux_fail "no program at $orrelin (build the native preset first)"
linux_setup 1024x768x24 Xvfb xdotool

# input | ends
cases=(
    "key space|yes"
    "click 1|yes"
    "mousemove_relative -- 60 0|yes"
    "mousemove_relative -- 0 -55|yes"
    "mousemove_relative -- 30 0|no"
    "mousemove_relative -- 20 20|no"
    "mousemove_relative -- 30 0;mousemove_relative -- 30 0|yes"
)
failures=0
for entry in "${cases[@]}"; do
    input=${entry%|*}
    ends=${entry#*|}
    xdotool mousemove 500 400
    "$orrelin" --fullscreen 2>"$linux_work/stderr" &
    pid=$!
    linux_pids=("$pid")
    sleep 1.5
    IFS=';' read -ra steps <<<"$input"
    for step in "${steps[@]}"; do
        # shellcheck disable=SC2086
        xdotool $step
        sleep 0.2
    done
    linux_wait_exit "$pid" 1500
    status=$?
    if [ "$ends" = yes ] && [ "$status" -ne 0 ]; then
        echo "FAIL '$input': expected exit 0, got ${status/255/still running}"
        failures=$((failures + 1))
    elif [ "$ends" = no ] && [ "$status" -ne 255 ]; then
        echo "FAIL '$input': ended (status $status) though the input was too small"
        failures=$((failures + 1))
    else
        echo "ok   '$input'"
    fi
    if [ "$status" -eq 255 ]; then
        kill -TERM "$pid"
        linux_wait_exit "$pid" 1000 || { echo "FAIL: SIGTERM did not end it with 0"; failures=$((failures + 1)); }
    fi
    [ "$(linux_segments_of "$pid")" -eq 0 ] || { echo "FAIL: shared memory left by '$input'"; failures=$((failures + 1)); }
    linux_pids=()
done
[ "$failures" -eq 0 ] || linux_fail "$failures case(s)"
echo "linux_fullscreen: all cases passed"
