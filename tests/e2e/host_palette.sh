#!/bin/bash
# The full-screen saver on an 8-bit palette display (Wine answers NUMCOLORS with -1 there):
# sprites appear in their many colours and move on black, a key ends the saver with 0, and with
# "animate color" the colours turn on the display while the background stays black.
# The prefix shows the display as a palette device does (see e2e_palette_prefix); screenshots
# are of the saver's window through its own colour map (see e2e_window_shot).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host-palette
e2e_palette_prefix
e2e_xvfb 1024x768x8
key='HKCU\Software\Tessaline\Orrelin'
title='^Screen Saver$'
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 3 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 5 /f
e2e_reg add "$key" /v hue /t REG_DWORD /d 0 /f

# shots <name> <seconds between>: the saver's window at $e2e_work/<name>1.png and <name>2.png.
shots() {
    e2e_window_shot "$title" "$e2e_work/${1}1.png" || e2e_fail "no screenshot of the saver"
    sleep "$2"
    e2e_window_shot "$title" "$e2e_work/${1}2.png" || e2e_fail "no screenshot of the saver"
}

# sprites_shown <image>: eight sprites in many colours on a black background.
sprites_shown() {
    local lit colours
    lit=$(e2e_lit_pixels "$1")
    colours=$(e2e_sprite_colours "$1")
    echo "$(basename "$1"): $lit lit pixels, $colours sprite colours"
    [ "$lit" -ge 500 ] || e2e_fail "too few lit pixels ($lit) for eight sprites in $1"
    [ "$lit" -le $((1024 * 768 / 10)) ] || e2e_fail "the background is not black ($lit) in $1"
    [ "$colours" -gt 150 ] || e2e_fail "only $colours sprite colours in $1: the palette is not used"
}

# new_colours <first> <second>: how many colours of the second image the first does not show.
new_colours() {
    local list
    list=$(mktemp)
    convert "$1" -unique-colors txt:- | awk 'NR > 1 { print $3 }' | sort -u >"$list"
    convert "$2" -unique-colors txt:- | awk 'NR > 1 { print $3 }' | sort -u | comm -13 "$list" -
    rm -f "$list"
}

run_saver() {
    wineserver -w
    xdotool mousemove 512 384
    e2e_start /s
    saver=$e2e_last
    e2e_wait_window "$title" 30 || e2e_fail "no full-screen saver window appeared"
    sleep 3
    e2e_running "$saver" || e2e_fail "the saver ended before any input"
}

end_saver() {
    xdotool key Escape
    e2e_wait_exit "$saver" 10 || e2e_fail "a key did not end the saver"
    [ "$e2e_status" -eq 0 ] || e2e_fail "the saver ended with $e2e_status, expected 0"
}

# Fixed colours: the sprites move, and their colours are the palette's.
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 0 /f
run_saver
shots still 0.5
sprites_shown "$e2e_work/still1.png"
sprites_shown "$e2e_work/still2.png"
changed=$(compare -metric AE -fuzz 10% "$e2e_work/still1.png" "$e2e_work/still2.png" null: 2>&1)
fresh=$(new_colours "$e2e_work/still1.png" "$e2e_work/still2.png" | wc -l)
echo "fixed colours: $changed pixels changed, $fresh colours new between the shots"
[ "$changed" -ge 200 ] || e2e_fail "the sprites did not move"
e2e_keep_screenshot "$e2e_work/still1.png" screenshot_palette8.png
end_saver

# Turning colours: the same sprites show other colours a few seconds later.
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 1 /f
run_saver
shots turning 3
sprites_shown "$e2e_work/turning1.png"
sprites_shown "$e2e_work/turning2.png"
turned=$(new_colours "$e2e_work/turning1.png" "$e2e_work/turning2.png" | wc -l)
echo "turning colours: $turned colours new between the shots"
[ "$turned" -gt $((fresh + 100)) ] || e2e_fail "the colours did not turn ($turned new colours)"
for corner in 0,0 1023,0 0,767 1023,767; do
    colour=$(convert "$e2e_work/turning2.png" -format "%[pixel:p{$corner}]" info:)
    case "$colour" in
        black | "srgb(0,0,0)" | "rgb(0,0,0)") ;;
        *) e2e_fail "the corner $corner is $colour, not black, while the colours turn" ;;
    esac
done
end_saver
echo "palette display: sprites move in the palette's colours, the colours turn, a key ends the saver"
