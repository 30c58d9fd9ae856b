#!/bin/bash
# The settings dialog under Wine: `Orrelin.scr /c` shows "Orrelin Settings" with the scene
# running in its large pane and the two still pictures beside it; OK stores all six settings
# and ends the program with 1. Keeps a screenshot of the dialog (see e2e_keep_screenshot).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup dialog
e2e_xvfb 1024x768x24
key='HKCU\Software\Tessaline\Orrelin'
title='^Orrelin Settings$'

# A stored number as `wine reg query` prints it (0x...); the names here contain blanks.
stored() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk '/REG_DWORD/ { print $NF }'
}

# Stored values the dialog shows and OK writes back: counts that are not the defaults, a
# speed and a hue of their own, the colours turning in colorize mode.
e2e_reg delete "$key" /f
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 2 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 6 /f
e2e_reg add "$key" /v speed /t REG_DWORD /d 2 /f
e2e_reg add "$key" /v hue /t REG_DWORD /d 40 /f
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 1 /f
e2e_reg add "$key" /v "shift color" /t REG_DWORD /d 1 /f
wineserver -w

e2e_start /c
dialog=$e2e_last
e2e_wait_window "$title" 30 || e2e_fail "no window titled Orrelin Settings appeared"
window=$(xdotool search --name "$title" | head -n 1)
sleep 3
e2e_running "$dialog" || e2e_fail "the dialog ended on its own"

# The dialog sits in the middle of the screen.
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "dialog at $X,$Y, $WIDTH x $HEIGHT"
[ "$WIDTH" -ge 500 ] && [ "$HEIGHT" -ge 380 ] || e2e_fail "the dialog is only $WIDTH x $HEIGHT"
centre_x=$((X + WIDTH / 2))
centre_y=$((Y + HEIGHT / 2))
[ "$centre_x" -ge 492 ] && [ "$centre_x" -le 532 ] || e2e_fail "not centred across ($centre_x)"
[ "$centre_y" -ge 364 ] && [ "$centre_y" -le 404 ] || e2e_fail "not centred down ($centre_y)"

import -window root "$e2e_work/first.png"
sleep 0.5
import -window root "$e2e_work/second.png"
# The large pane is the top-left part of the client area: sprites move there between the
# shots, while the buttons on the right (below the still pictures, which change colour with
# the hue) stay as they were.
pane="$((WIDTH * 55 / 100))x$((HEIGHT * 60 / 100))+$X+$((Y + 24))"
right="$((WIDTH * 38 / 100))x$((HEIGHT * 50 / 100))+$((X + WIDTH * 60 / 100))+$((Y + HEIGHT * 42 / 100))"
for shot in first second; do
    convert "$e2e_work/$shot.png" -crop "$pane" +repage "$e2e_work/$shot-pane.png"
    convert "$e2e_work/$shot.png" -crop "$right" +repage "$e2e_work/$shot-right.png"
done
lit=$(e2e_lit_pixels "$e2e_work/first-pane.png")
moved=$(compare -metric AE -fuzz 10% "$e2e_work/first-pane.png" "$e2e_work/second-pane.png" \
    null: 2>&1)
still=$(compare -metric AE -fuzz 10% "$e2e_work/first-right.png" "$e2e_work/second-right.png" \
    null: 2>&1)
echo "pane: $lit lit pixels, $moved changed between the shots; $still changed beside it"
[ "$lit" -ge 1500 ] || e2e_fail "the large pane shows almost nothing ($lit lit pixels)"
[ "$moved" -ge 200 ] || e2e_fail "the scene in the large pane does not move"
[ "$still" -le 50 ] || e2e_fail "the buttons beside the pane changed ($still pixels)"
e2e_keep_screenshot "$e2e_work/first.png" screenshot_settings_96dpi.png

# OK is the bottom button on the right: Return presses it wherever the focus is.
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key --window "$window" Return
e2e_wait_exit "$dialog" 15 || e2e_fail "Return did not close the dialog"
[ "$e2e_status" -eq 1 ] || e2e_fail "the dialog ended with $e2e_status, expected 1"
wineserver -w

# Every setting came back as the dialog showed it; the hue moved on while the colours turned.
for entry in "sprite 1 count|0x2" "sprite 2 count|0x6" "speed|0x2" "animate color|0x1" \
    "shift color|0x1"; do
    name=${entry%|*}
    expected=${entry#*|}
    value=$(stored "$name")
    [ "$value" = "$expected" ] || e2e_fail "\"$name\" is '$value' after OK, expected $expected"
done
hue=$(stored hue)
echo "stored hue: $hue"
[ -n "$hue" ] && [ $((hue)) -gt 40 ] || e2e_fail "the hue '$hue' did not move on from 40"

# A second run: a count typed into the large-sprite edit (the first focus) is stored when
# Return closes the dialog before the edit was left.
e2e_start /c
dialog=$e2e_last
e2e_wait_window "$title" 30 || e2e_fail "no dialog for the second run"
window=$(xdotool search --name "$title" | head -n 1)
sleep 2
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key --window "$window" ctrl+a BackSpace 9
xdotool key --window "$window" Return
e2e_wait_exit "$dialog" 15 || e2e_fail "the second dialog did not close"
wineserver -w
large=$(stored "sprite 1 count")
small=$(stored "sprite 2 count")
echo "typed 9 large sprites: stored $large and $small"
[ "$large" = 0x9 ] || e2e_fail "the typed large count was stored as '$large', expected 0x9"
[ "$small" = 0x6 ] || e2e_fail "the small count changed to '$small'"
echo "settings dialog: live scene, centred, Return is OK, every setting stored"
