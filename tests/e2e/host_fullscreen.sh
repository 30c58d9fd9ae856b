#!/bin/bash
# The full-screen saver under Wine on a 1920 x 1080 screen: moving sprites on a black
# background, one saver at a time, the 50-pixel mouse threshold, the hue stored on close, and a
# key, a mouse button or another application coming to the front ending it. Keeps the first
# screenshot (see e2e_keep_screenshot).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host
e2e_xvfb 1920x1080x24
key='HKCU\Software\Tessaline\Orrelin'
title='^Screen Saver$'

# The colours turn, so the stored hue shows that the close handling ran.
e2e_reg add "$key" /v "animate color" /t REG_DWORD /d 1 /f
e2e_reg add "$key" /v hue /t REG_DWORD /d 0 /f
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 3 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 5 /f
wineserver -w

xdotool mousemove 960 540
e2e_start /s
saver=$e2e_last
e2e_wait_window "$title" 30 || e2e_fail "no full-screen saver window appeared"
sleep 3
e2e_running "$saver" || e2e_fail "the saver ended before any input"
import -window root "$e2e_work/first.png"
sleep 0.5
import -window root "$e2e_work/second.png"

# Sprites are lit pixels on a black screen; between the shots only sprites change.
size=$(identify -format '%wx%h' "$e2e_work/first.png")
[ "$size" = 1920x1080 ] || e2e_fail "the screenshot is $size, not the 1920 x 1080 screen"
total=$((1920 * 1080))
lit_first=$(e2e_lit_pixels "$e2e_work/first.png")
lit_second=$(e2e_lit_pixels "$e2e_work/second.png")
changed=$(compare -metric AE -fuzz 10% "$e2e_work/first.png" "$e2e_work/second.png" null: 2>&1)
echo "lit pixels $lit_first and $lit_second, $changed changed between the shots"
for lit in "$lit_first" "$lit_second"; do
    [ "$lit" -ge 2000 ] || e2e_fail "too few lit pixels ($lit) for eight sprites"
    [ "$lit" -le $((total / 10)) ] || e2e_fail "the background is not black ($lit lit pixels)"
done
[ "$changed" -ge 500 ] || e2e_fail "the sprites did not move"
[ "$changed" -le $((total / 10)) ] || e2e_fail "more changed ($changed) than sprites cover"
for corner in 0,0 1919,0 0,1079 1919,1079; do
    colour=$(convert "$e2e_work/first.png" -format "%[pixel:p{$corner}]" info:)
    case "$colour" in
        black | "srgb(0,0,0)" | "rgb(0,0,0)") ;;
        *) e2e_fail "the corner $corner is $colour, not black" ;;
    esac
done
e2e_keep_screenshot "$e2e_work/first.png" screenshot_fullscreen.png

# A second full-screen start shows the running saver and leaves at once with 0.
e2e_start /s
second=$e2e_last
e2e_wait_exit "$second" 15 || e2e_fail "a second /s did not return"
[ "$e2e_status" -eq 0 ] || e2e_fail "a second /s ended with $e2e_status, expected 0"
[ "$(e2e_window_count "$title")" -eq 1 ] || e2e_fail "a second saver window appeared"
e2e_running "$saver" || e2e_fail "the second /s ended the running saver"

# 15 + 15 pixels from where the saver started: not enough.
xdotool mousemove 975 555
sleep 1.5
e2e_running "$saver" || e2e_fail "a 30-pixel mouse movement ended the saver"
# 30 + 30 pixels from the start: the saver ends with 0.
xdotool mousemove 990 570
e2e_wait_exit "$saver" 10 || e2e_fail "a 60-pixel mouse movement did not end the saver"
[ "$e2e_status" -eq 0 ] || e2e_fail "the saver ended with $e2e_status, expected 0"

hue=$(e2e_value "$key" hue)
echo "stored hue: $hue"
[ -n "$hue" ] || e2e_fail "no hue stored on close"
[ $((hue)) -gt 0 ] || e2e_fail "the stored hue $hue did not move on while the colours turned"

# A key, then a mouse button, each end a fresh saver with 0.
for input in "key space" "click 1"; do
    e2e_start /s
    saver=$e2e_last
    e2e_wait_window "$title" 30 || e2e_fail "no saver window for the $input run"
    sleep 2
    e2e_running "$saver" || e2e_fail "the saver ended before the $input"
    xdotool $input
    e2e_wait_exit "$saver" 10 || e2e_fail "xdotool $input did not end the saver"
    [ "$e2e_status" -eq 0 ] || e2e_fail "after xdotool $input the saver ended with $e2e_status"
done
# Another application coming to the front ends the saver with 0.
e2e_start /s
saver=$e2e_last
e2e_wait_window "$title" 30 || e2e_fail "no saver window for the application switch"
sleep 2
(cd "$e2e_work" && exec wine notepad) &
e2e_pids+=("$!")
e2e_wait_exit "$saver" 15 || e2e_fail "switching to another application did not end the saver"
[ "$e2e_status" -eq 0 ] || e2e_fail "after the switch the saver ended with $e2e_status"
echo "full-screen saver: sprites, single instance, mouse threshold, hue, key, button, switch"
