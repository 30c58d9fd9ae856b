#!/bin/bash
# A sprite file of the user's under Wine, chosen from the keyboard as a user without a mouse
# would: in the settings dialog the large sprites' "Choose File..." button opens the system's
# open-file dialog; a file that cannot be read is refused with a message and the still stays
# built-in; a GIF made by ImageMagick shows in the still at once; OK stores its path and Cancel
# after "Built-in" stores nothing. The full-screen saver then shows the GIF's two colours in
# moving sprites and no gold knot; once the file is deleted it shows the built-in knots again,
# and no message box, ever.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup sprites
e2e_xvfb 1280x720x24
key='HKCU\Software\Tessaline\Orrelin'
title='^Orrelin Settings$'
saver_title='^Screen Saver$'
folder=$WINEPREFIX/drive_c/sprites
command -v /usr/bin/python3 >/dev/null || e2e_fail "python3 is missing"

# Two frames, a green and a magenta disc on a transparent ground, made by an independent
# encoder; and a file named as a GIF that is none.
rm -rf "$folder"
mkdir -p "$folder"
convert -size 64x64 -dispose background -delay 20 +antialias \
    \( xc:none -fill 'rgb(0,200,0)' -draw 'circle 32,32 32,8' \) \
    \( xc:none -fill 'rgb(220,0,220)' -draw 'circle 32,32 32,8' \) \
    -loop 0 "$folder/discs.gif" || e2e_fail "ImageMagick could not write the GIF"
printf 'GIF89a, but nothing a reader can show' >"$folder/broken.gif"

# colours <image>: "GREEN MAGENTA GOLD", how many pixels show each: the GIF's two colours and
# the built-in knots' gold (hues 10 - 50 of 255, as bright as the knots are).
colours() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image
picture = Image.open(sys.argv[1]).convert("RGB")
hsv = picture.convert("HSV")
green = magenta = gold = 0
for (r, g, b), (h, s, v) in zip(picture.getdata(), hsv.getdata()):
    if abs(r - 0) + abs(g - 200) + abs(b - 0) < 40:
        green += 1
    elif abs(r - 220) + abs(g - 0) + abs(b - 220) < 40:
        magenta += 1
    elif 10 <= h < 50 and s > 80 and v > 60:
        gold += 1
print(green, magenta, gold)
PY
}

press() {
    xdotool key --delay 120 "$@"
    sleep 0.4
}

# The dialog, its large count focused; $dialog the process.
open_dialog() {
    e2e_start /c
    dialog=$e2e_last
    e2e_wait_window "$title" 30 || e2e_fail "no window titled Orrelin Settings appeared"
    local window
    window=$(xdotool search --name "$title" | head -n 1)
    sleep 2
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool windowfocus --sync "$window" 2>/dev/null
}

# choose <Windows path>: Alt+F presses "Choose File...", the path is typed into the open-file
# dialog and Enter opens it.
choose() {
    press alt+f
    e2e_wait_window '^Choose a Sprite$' 20 || e2e_fail "Choose File... opened no open-file dialog"
    sleep 1
    xdotool type --delay 60 "$1"
    press Return
    for ((i = 0; i < 40; i++)); do
        [ "$(e2e_window_count '^Choose a Sprite$')" -eq 0 ] && break
        sleep 0.25
    done
}

stored_file() {
    wine reg query "$key" /v "sprite 1 file" 2>/dev/null | tr -d '\r' |
        awk '/REG_SZ/ { sub(/.*REG_SZ[ \t]+/, ""); print }'
}

# Still colours; the animation off, so the colours stay as the pictures have them.
e2e_reg delete "$key" /f
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 0 /f
e2e_reg add "$key" /v "shift color" /t REG_DWORD /d 1 /f
e2e_reg add "$key" /v hue /t REG_DWORD /d 0 /f
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 3 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 2 /f
wineserver -w

# --- Choosing in the dialog ---------------------------------------------------------------------
open_dialog
e2e_window_shot "$title" "$e2e_work/dialog-before.png"
read -r _ _ gold_before <<<"$(colours "$e2e_work/dialog-before.png")"
choose 'C:\sprites\broken.gif'
# The refusal: a message box over the dialog (its caption is the dialog's), Enter closes it.
for ((i = 0; i < 40; i++)); do
    [ "$(e2e_window_count "$title")" -ge 2 ] && break
    sleep 0.25
done
[ "$(e2e_window_count "$title")" -ge 2 ] || e2e_fail "a file that cannot be read was not refused"
press Return
sleep 1
[ "$(e2e_window_count "$title")" -eq 1 ] || e2e_fail "the refusal did not close with Enter"
e2e_window_shot "$title" "$e2e_work/dialog-refused.png"
read -r green magenta gold <<<"$(colours "$e2e_work/dialog-refused.png")"
echo "after the refused file: green $green, magenta $magenta, gold $gold (gold $gold_before before)"
[ "$gold" -ge $((gold_before / 2)) ] || e2e_fail "the refused file changed the built-in still"

choose 'C:\sprites\discs.gif'
sleep 1.5
[ "$(e2e_window_count "$title")" -eq 1 ] || e2e_fail "the GIF was refused"
e2e_window_shot "$title" "$e2e_work/dialog-chosen.png"
read -r green magenta gold <<<"$(colours "$e2e_work/dialog-chosen.png")"
echo "after choosing the GIF: green $green, magenta $magenta, gold $gold in the dialog"
# The still shows the first frame, the live pane both frames in three small discs.
[ "$green" -ge 2000 ] || e2e_fail "the still and the pane do not show the GIF's green ($green)"
[ "$gold" -lt $((gold_before / 4)) ] || e2e_fail "the dialog still shows gold knots ($gold)"
# Enter on a count is OK.
press alt+n
press Return
e2e_wait_exit "$dialog" 15 || e2e_fail "OK did not close the dialog"
wineserver -w
file=$(stored_file)
echo "stored: sprite 1 file = $file"
[ "$file" = 'C:\sprites\discs.gif' ] || e2e_fail "OK stored '$file', not the chosen GIF"

# "Built-in", then Cancel: the stored choice stays.
open_dialog
press alt+b
sleep 1
press Escape
e2e_wait_exit "$dialog" 15 || e2e_fail "Escape did not close the dialog"
wineserver -w
[ "$(stored_file)" = 'C:\sprites\discs.gif' ] || e2e_fail "Cancel after Built-in stored '$(stored_file)'"

# full_screen <name>: the saver full screen, two screenshots half a second apart, then ended
# by a key; $shot_colours and $shot_colours_later hold the shots' colours, $shot_changed the pixels that
# changed, $shot_windows the titles of every window shown.
full_screen() {
    xdotool mousemove 640 360
    e2e_start /s
    local saver=$e2e_last
    e2e_wait_window "$saver_title" 30 || e2e_fail "$1: no full-screen saver window appeared"
    sleep 3
    import -window root "$e2e_work/$1-first.png"
    sleep 0.5
    import -window root "$e2e_work/$1-second.png"
    shot_colours=$(colours "$e2e_work/$1-first.png")
    shot_colours_later=$(colours "$e2e_work/$1-second.png")
    shot_changed=$(compare -metric AE -fuzz 10% "$e2e_work/$1-first.png" \
        "$e2e_work/$1-second.png" null: 2>&1)
    shot_windows=$(for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
        xdotool getwindowname "$id"
    done | sort -u | tr '\n' '|')
    e2e_running "$saver" || e2e_fail "$1: the saver ended before any input"
    xdotool key space
    e2e_wait_exit "$saver" 10 || e2e_fail "$1: a key did not end the saver"
}

# --- The saver with the GIF ---------------------------------------------------------------------
full_screen gif
read -r green magenta gold <<<"$shot_colours"
read -r green_later magenta_later gold_later <<<"$shot_colours_later"
echo "full screen with the GIF: green $green/$green_later, magenta $magenta/$magenta_later, gold $gold/$gold_later, $shot_changed changed; windows: $shot_windows"
# Three sprites, each the 64-pixel GIF grown into the 130-pixel box: a disc of 97 pixels.
[ $((green + magenta)) -ge 12000 ] || e2e_fail "too few of the GIF's pixels ($green + $magenta)"
[ $((gold + gold_later)) -lt 400 ] || e2e_fail "gold knots show instead of the GIF"
# Its frames follow each other: both colours show over two shots 2.5 frame delays apart.
[ $((green + green_later)) -ge 1000 ] && [ $((magenta + magenta_later)) -ge 1000 ] ||
    e2e_fail "the GIF does not animate (one of its two colours never shows)"
[ "$shot_changed" -ge 500 ] || e2e_fail "the sprites did not move"

# --- The file gone --------------------------------------------------------------------------------
rm -f "$folder/discs.gif"
full_screen gone
read -r green magenta gold <<<"$shot_colours"
echo "full screen without the file: green $green, magenta $magenta, gold $gold, $shot_changed changed; windows: $shot_windows"
[ "$gold" -ge 5000 ] || e2e_fail "the built-in knots do not show ($gold gold pixels)"
[ $((green + magenta)) -lt 200 ] || e2e_fail "the deleted GIF still shows"
[ "$shot_changed" -ge 500 ] || e2e_fail "the sprites did not move"
[ "$shot_windows" = "Screen Saver|" ] || e2e_fail "windows besides the saver showed: $shot_windows"
[ "$(stored_file)" = 'C:\sprites\discs.gif' ] || e2e_fail "the run changed the stored choice"
echo "settings sprite files: a GIF chosen from the keyboard shows full screen, a broken or deleted one gives the built-in sprite, no message box full screen"
