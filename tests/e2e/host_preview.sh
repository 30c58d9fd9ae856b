#!/bin/bash
# The preview (/p <window>) under Wine: preview_host.exe stands in for the control panel's
# 152 x 112 preview monitor. The saver must put its "Preview" child window of the monitor's
# client size into it, keep running, draw the scaled stage with sprites, and end with 0 when
# the monitor closes. Keeps the captured picture (see e2e_keep_screenshot).
#
# Wine 8 does not bring one process's drawing in a child window of another process's window
# to the screen. A control child that paints itself grey tells whether this test bed does;
# where it does not, the pixels cannot be checked and only the rest is.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host
host=$e2e_programs/preview_host.exe
[ -f "$host" ] || e2e_fail "no preview host at $host (build the win32 preset first)"
cp "$host" "$e2e_work/preview_host.exe"
e2e_xvfb 1024x768x24

# run_monitor <saver file> <picture>: preview_host's status in $monitor_status.
run_monitor() {
    local saver picture
    saver=$(cd "$e2e_work" && winepath -w "$1" 2>/dev/null | tr -d '\r')
    picture=$(cd "$e2e_work" && winepath -w "$2" 2>/dev/null | tr -d '\r')
    (cd "$e2e_work" && exec wine preview_host.exe "$saver" "$picture" 3000) &
    local pid=$!
    e2e_pids+=("$pid")
    e2e_wait_exit "$pid" 60 || e2e_fail "preview_host did not finish"
    monitor_status=$e2e_status
}

run_monitor "$e2e_work/preview_host.exe" "$e2e_work/control.ppm"
case "$monitor_status" in
    0) pixels_visible=1 ;;
    4) pixels_visible=0 ;;
    *) e2e_fail "the control preview failed with status $monitor_status" ;;
esac

run_monitor "$e2e_work/Orrelin.scr" "$e2e_work/preview.ppm"
case "$monitor_status" in
    0)
        e2e_keep_screenshot "$e2e_work/preview.ppm" screenshot_preview.png
        echo "preview: the saver drew sprites into the monitor and ended with 0"
        ;;
    4)
        [ "$pixels_visible" -eq 0 ] ||
            e2e_fail "the control child's drawing shows, but the saver's preview is black"
        echo "preview: child window, run and exit checked; this Wine shows no other process's"
        echo "drawing in a child window (the control child stayed black), so no pixels to check"
        ;;
    3) e2e_fail "the saver made no Preview window inside the monitor" ;;
    5) e2e_fail "the saver did not end with 0 when the monitor closed" ;;
    *) e2e_fail "preview_host failed with status $monitor_status" ;;
esac
