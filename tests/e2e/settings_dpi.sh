#!/bin/bash
# The settings dialog under Wine at 96, 120, 144, 192 and 240 DPI: its font scales, so the
# dialog grows with the DPI all the way (a bitmap font stops growing past 144 DPI, and the
# dialog with it). Keeps a screenshot at each DPI (see e2e_keep_screenshot), where nothing may
# be clipped.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup dpi
# Large enough for the 240 DPI dialog.
e2e_xvfb 2560x1600x24
title='^Orrelin Settings$'
desktop='HKCU\Control Panel\Desktop'

base_width=""
for dpi in 96 120 144 192 240; do
    e2e_reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f
    wineserver -w
    e2e_start /c
    dialog=$e2e_last
    e2e_wait_window "$title" 40 || e2e_fail "no dialog at $dpi DPI"
    window=$(xdotool search --name "$title" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "$dpi DPI: $WIDTH x $HEIGHT"
    [ -n "$base_width" ] || base_width=$WIDTH
    # The dialog's width in proportion to the DPI, within 8 % (the frame does not scale).
    expected=$((base_width * dpi / 96))
    [ $((WIDTH * 100)) -ge $((expected * 92)) ] && [ $((WIDTH * 100)) -le $((expected * 108)) ] ||
        e2e_fail "at $dpi DPI the dialog is $WIDTH wide, expected about $expected"
    # The pane shows the scene once the dialog is up; the screenshot waits for it.
    for ((i = 0; i < 80; i++)); do
        e2e_window_shot "$title" "$e2e_work/dialog.png" 2>/dev/null
        e2e_lit_pixels "$e2e_work/dialog.png" | awk '{ exit !($1 >= 1000) }' && break
        sleep 0.25
    done
    # The 144 DPI picture is the one the README shows; settings_dialog.sh keeps the 96 DPI one.
    if [ "$dpi" = 144 ]; then
        e2e_keep_screenshot "$e2e_work/dialog.png" screenshot_settings_144dpi.png
    else
        mkdir -p "$e2e_build/e2e/screenshots"
        convert "$e2e_work/dialog.png" "$e2e_build/e2e/screenshots/settings_${dpi}dpi.png"
    fi
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool key --window "$window" Escape
    e2e_wait_exit "$dialog" 15 || e2e_fail "Escape did not close the dialog at $dpi DPI"
done
e2e_reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f
echo "settings DPI: the dialog grows with the DPI from 96 to 240"
