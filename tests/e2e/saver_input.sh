#!/bin/bash
# The saver through Wine: the full-screen mode opens its window and ends with status 0 when the
# mouse moves far enough, and again when the mouse wheel turns; an unknown mode ends at once
# with -1.
# Run by scripts/test.sh, which sets ORRELIN_SCR, ORRELIN_WINE and DISPLAY.
set -u
scr=${ORRELIN_SCR:?set by scripts/test.sh}
wine_run=${ORRELIN_WINE:?set by scripts/test.sh}
screen=1024x768x24

# Unknown mode: status -1, seen by the shell as 255.
ORRELIN_XVFB=$screen "$wine_run" "$scr" /x
status=$?
if [ "$status" -ne 255 ]; then
    echo "/x ended with $status, expected 255"
    exit 1
fi

# Full screen: wait for the window, then the input: the mouse moved across the screen, or its
# wheel turned (buttons 4 and 5 of X).
export ORRELIN_XVFB=""
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
orrelin_start_xvfb "$screen" || exit 1
saver=""
trap '[ -n "$saver" ] && kill "$saver" 2>/dev/null; wait "$saver" 2>/dev/null; orrelin_stop_xvfb' EXIT

# ends_on <what> <xdotool arguments...>
ends_on() {
    local what=$1
    shift
    xdotool mousemove 500 400
    "$wine_run" "$scr" /s &
    saver=$!
    for _ in $(seq 1 120); do
        if xdotool search --name '^Screen Saver$' >/dev/null 2>&1; then
            break
        fi
        sleep 0.25
    done
    if ! xdotool search --name '^Screen Saver$' >/dev/null 2>&1; then
        echo "no saver window appeared"
        exit 1
    fi
    sleep 1
    if ! kill -0 "$saver" 2>/dev/null; then
        echo "the saver ended before any input"
        exit 1
    fi
    xdotool "$@"
    for _ in $(seq 1 40); do
        kill -0 "$saver" 2>/dev/null || break
        sleep 0.25
    done
    if kill -0 "$saver" 2>/dev/null; then
        echo "the saver did not end on $what"
        exit 1
    fi
    wait "$saver"
    status=$?
    saver=""
    if [ "$status" -ne 0 ]; then
        echo "/s ended with $status after $what, expected 0"
        exit 1
    fi
}
ends_on "mouse movement" mousemove 10 10 sleep 0.2 mousemove 900 700
ends_on "the mouse wheel" click 5
echo "saver opened full screen and closed on mouse movement and on the mouse wheel"
