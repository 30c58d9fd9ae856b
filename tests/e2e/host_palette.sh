#!/bin/bash
# The full-screen saver on an 8-bit palette display (Wine answers NUMCOLORS with -1 there):
# sprites appear and move on black, and a key ends the saver with 0.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host
e2e_xvfb 1024x768x8
key='HKCU\Software\Tessaline\Orrelin'
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 3 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 5 /f
wineserver -w

xdotool mousemove 512 384
e2e_start /s
saver=$e2e_last
e2e_wait_window '^Screen Saver$' 30 || e2e_fail "no full-screen saver window appeared"
sleep 3
e2e_running "$saver" || e2e_fail "the saver ended before any input"
import -window root "$e2e_work/first.png"
sleep 0.5
import -window root "$e2e_work/second.png"
lit=$(e2e_lit_pixels "$e2e_work/first.png")
changed=$(compare -metric AE -fuzz 10% "$e2e_work/first.png" "$e2e_work/second.png" null: 2>&1)
echo "palette display: $lit lit pixels, $changed changed between the shots"
[ "$lit" -ge 500 ] || e2e_fail "too few lit pixels ($lit) for eight sprites"
[ "$lit" -le $((1024 * 768 / 10)) ] || e2e_fail "the background is not black ($lit lit pixels)"
[ "$changed" -ge 200 ] || e2e_fail "the sprites did not move"

xdotool key Escape
e2e_wait_exit "$saver" 10 || e2e_fail "a key did not end the saver"
[ "$e2e_status" -eq 0 ] || e2e_fail "the saver ended with $e2e_status, expected 0"
echo "palette display: sprites move, a key ends the saver"
