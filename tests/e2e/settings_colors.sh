#!/bin/bash
# The settings dialog's colours under Wine, driven from the keyboard as a user without a mouse
# would: Alt+C takes the focus to the hue bar, whose keys move the thumb and recolour the
# pictures and the pane at once (the scene keeps running in the pane all the while), and OK
# stores the hue the bar shows; then colour changes and a count change, and Escape (Cancel):
# the store is as it was when the dialog opened.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup colors
e2e_xvfb 1024x768x24
key='HKCU\Software\Tessaline\Orrelin'
title='^Orrelin Settings$'

# until_true <seconds> <command...>: polls the command until it succeeds; false at the end.
until_true() {
    local tries=$(($1 * 4)) i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        sleep 0.25
    done
    return 1
}

# The dialog is started and gets the keyboard. Sets $dialog (the process), $window (the X
# window) and its geometry ($X $Y $WIDTH $HEIGHT).
open_dialog() {
    e2e_start /c
    dialog=$e2e_last
    e2e_wait_window "$title" 40 || e2e_fail "no window titled Orrelin Settings appeared"
    window=$(xdotool search --name "$title" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    until_true 30 pane_lit || e2e_fail "the scene does not show in the pane"
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool windowfocus --sync "$window" 2>/dev/null
}

press() {
    xdotool key --delay 80 "$@"
}

# crop <name> <left% top% right% bottom%>: that part of the dialog now, as $e2e_work/<name>.png.
crop() {
    local x0=$((X + WIDTH * $2 / 100)) y0=$((Y + HEIGHT * $3 / 100))
    local w=$((WIDTH * ($4 - $2) / 100)) h=$((HEIGHT * ($5 - $3) / 100))
    import -window root -crop "${w}x${h}+${x0}+${y0}" +repage "$e2e_work/$1.png" 2>/dev/null
}
# Parts of the dialog, as fractions of its window at any DPI: the large pane, the two still
# pictures, and the hue bar with its thumb.
pane() { crop "$1" 3 8 58 66; }
pictures() { crop "$1" 62 10 96 30; }
hue_bar() { crop "$1" 6 89 57 93; }

# differing <a> <b>: how many pixels of two crops differ clearly.
differing() {
    compare -metric AE -fuzz 10% "$e2e_work/$1.png" "$e2e_work/$2.png" null: 2>&1 | cut -d' ' -f1
}
changed_from() { [ "$(differing "$1" "$2")" -ge "$3" ]; }
same_as() { [ "$(differing "$1" "$2")" -le "$3" ]; }

pane_lit() {
    pane lit
    [ "$(e2e_lit_pixels "$e2e_work/lit.png")" -ge 300 ]
}

# hue_shares <name>: how the coloured pixels of a crop fall into twelve hue sectors of 30
# degrees, as twelve shares that add up to 1. The pane's two kinds of sprites turn apart on the
# colour wheel, so their mean colour may barely move while every sprite changes colour.
hue_shares() {
    /usr/bin/python3 - "$e2e_work/$1.png" <<'EOF'
import colorsys
import sys
from PIL import Image
counts = [0] * 12
for r, g, b in Image.open(sys.argv[1]).convert("RGB").getdata():
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    if s > 0.25 and v > 0.15:
        counts[int(h * 12) % 12] += 1
n = max(sum(counts), 1)
print(*(f"{c / n:.4f}" for c in counts))
EOF
}

# The pane's sprites in hues clearly unlike those of $1 (earlier hue_shares): at least half of
# the coloured pixels lie in other sectors.
pane_recoloured() {
    pane now
    /usr/bin/python3 - "$1" "$(hue_shares now)" <<'EOF'
import sys
before, now = ([float(v) for v in a.split()] for a in sys.argv[1:3])
sys.exit(0 if sum(abs(a - b) for a, b in zip(before, now)) / 2 >= 0.5 else 1)
EOF
}

# --- The hue bar from the keyboard --------------------------------------------------------------
e2e_reg delete "$key" /f
e2e_reg add "$key" /v hue /t REG_DWORD /d 0 /f
e2e_reg add "$key" /v "shift color" /t REG_DWORD /d 1 /f
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 0 /f
wineserver -w
open_dialog
pictures pictures0
hue_bar bar0
pane pane0
colours0=$(hue_shares pane0)

# Five pages right: hue 80, a clearly other colour scheme everywhere, the thumb moved.
press alt+c Next Next Next Next Next
pictures_changed() { pictures now && changed_from now pictures0 2000; }
until_true 10 pictures_changed || e2e_fail "Page Down on the hue bar left the pictures' colours"
hue_bar bar80
changed_from bar80 bar0 20 || e2e_fail "Page Down on the hue bar left its thumb where it was"
until_true 10 pane_recoloured "$colours0" || e2e_fail "Page Down on the hue bar left the pane's colours"
echo "Page Down x5: thumb, pictures and pane recoloured ($(differing now pictures0) picture pixels)"

# End and Home: the thumb at either end; at 0 again the pictures are as they opened.
press End
bar_moved_on() { hue_bar now && changed_from now bar80 20; }
until_true 10 bar_moved_on || e2e_fail "End on the hue bar left its thumb where it was"
hue_bar bar255
press Home
back_at_start() { hue_bar now && same_as now bar0 20 && pictures now && same_as now pictures0 200; }
until_true 10 back_at_start || e2e_fail "Home did not bring the thumb and the colours back to 0"
press Left Left
sleep 0.5
hue_bar now
same_as now bar0 20 || e2e_fail "Left from 0 moved the thumb"
echo "End, Home and Left at 0: the thumb and the colours agree"

# Right five times and End, then OK: the hue the bar shows (255) is stored.
press Right Right Right Right Right End
at_end() { hue_bar now && same_as now bar255 20; }
until_true 10 at_end || e2e_fail "End after Right x5 does not show the thumb at the end"
e2e_running "$dialog" || e2e_fail "the dialog ended on its own"
press Return
e2e_wait_exit "$dialog" 15 || e2e_fail "Return did not close the dialog"
wineserver -w
hue=$(e2e_stored hue)
[ "$hue" = 0xff ] || e2e_fail "OK stored the hue '$hue' while the bar showed 255 (0xff)"
echo "Right x5 and End, then OK: the bar shows 255 and 0xff is stored"

# --- The pane after the About box covered it ----------------------------------------------------
# A step presents only what changed in the pane; an uncovered pane must be whole again at once
# (the box would leave tens of thousands of its grey pixels; a few come from sprite highlights).
grey_in_pane() {
    pane now
    convert "$e2e_work/now.png" -fuzz 6% -fill black +opaque 'rgb(240,240,240)' -colorspace gray         -threshold 50% -format '%[fx:int(mean*w*h+0.5)]' info:
}
open_dialog
press alt+o
e2e_wait_window '^Orrelin Screen Saver$' 15 || e2e_fail "Alt+O opened no About box"
pane_covered() { [ "$(grey_in_pane)" -ge 5000 ]; }
until_true 10 pane_covered || e2e_fail "the About box does not cover the pane: nothing to check"
press Escape
for ((i = 0; i < 40; i++)); do
    [ "$(e2e_window_count '^Orrelin Screen Saver$')" -eq 0 ] && break
    sleep 0.25
done
pane_whole() { [ "$(grey_in_pane)" -le 1000 ]; }
until_true 5 pane_whole || e2e_fail "the pane still shows the About box ($(grey_in_pane) pixels)"
press Escape
e2e_wait_exit "$dialog" 15 || e2e_fail "Escape did not close the dialog"
echo "the pane is whole again after the About box closed over it"

# --- Cancel after colour and count changes ------------------------------------------------------
e2e_reg delete "$key" /f
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 2 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 6 /f
e2e_reg add "$key" /v speed /t REG_DWORD /d 2 /f
e2e_reg add "$key" /v hue /t REG_DWORD /d 40 /f
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 0 /f
e2e_reg add "$key" /v "shift color" /t REG_DWORD /d 1 /f
wineserver -w
open_dialog
pictures pictures0
# Animate Colors on, Colorize, the hue a page on, then 4 large sprites, left with Tab: the
# scene is built again with the dialog's colours.
press alt+a alt+z alt+c Next alt+n ctrl+a 4 Tab
until_true 10 pictures_changed || e2e_fail "Colorize and Page Down left the pictures' colours"
until_true 20 pane_lit || e2e_fail "the rebuilt scene does not show in the pane"
press Escape
e2e_wait_exit "$dialog" 15 || e2e_fail "Escape did not close the dialog"
[ "$e2e_status" -eq 1 ] || e2e_fail "Cancel ended the dialog with $e2e_status, expected 1"
wineserver -w
for entry in "sprite 1 count|0x2" "sprite 2 count|0x6" "speed|0x2" "hue|0x28" \
    "animate color|0x0" "shift color|0x1"; do
    name=${entry%|*}
    expected=${entry#*|}
    value=$(e2e_stored "$name")
    [ "$value" = "$expected" ] || e2e_fail "\"$name\" is '$value' after Cancel, expected $expected"
done
echo "settings colours: the hue bar follows its keys on screen and in the store; Cancel stores nothing"
