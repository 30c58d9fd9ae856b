#!/bin/bash
# The full-screen saver under Wine on a machine with two monitors of different sizes: it must
# cover the whole desktop, not only the primary monitor, with its black stage and sprites
# anywhere on it. Xvfb's Xinerama gives two heads, a 1280 x 1024 primary and a 1920 x 1080
# one, both at the origin (it cannot place them side by side); with XRandR off, Wine reports
# them as two monitors, so the primary screen is smaller than the desktop. Uncovered parts of
# the X screen stay white.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host_monitors
e2e_reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f
wineserver -w
e2e_xvfb 1280x1024x24 -screen 1 1920x1080x24 +xinerama -wr
key='HKCU\Software\Tessaline\Orrelin'
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 10 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 20 /f
wineserver -w

e2e_start /s
saver=$e2e_last
e2e_wait_window '^Screen Saver$' 30 || e2e_fail "no full-screen saver window appeared"
sleep 3
e2e_running "$saver" || e2e_fail "the saver ended before any input"
shot=$e2e_work/desktop.png
import -window root "$shot"
size=$(identify -format '%wx%h' "$shot")
[ "$size" = 1920x1080 ] || e2e_fail "the X screen is $size, not the 1920 x 1080 of both heads"

# Every corner of both monitors is the saver's black, none the white of the bare screen.
for corner in 0,0 1279,0 0,1023 1279,1023 1919,0 0,1079 1919,1079; do
    colour=$(convert "$shot" -format "%[pixel:p{$corner}]" info:)
    case "$colour" in
        black | "srgb(0,0,0)" | "rgb(0,0,0)") ;;
        *) e2e_fail "the corner $corner is $colour, not the saver's black" ;;
    esac
done
white=$(convert "$shot" -fill black +opaque white -fill white -opaque white -colorspace gray \
    -format '%[fx:int(mean*w*h+0.5)]' info:)
[ "$white" -eq 0 ] || e2e_fail "$white pixels of the bare screen show beside the saver"
# Sprites live on the whole stage: some are lit outside the primary monitor's 1280 x 1024.
outside=$(convert "$shot" -fill black -draw 'rectangle 0,0 1279,1023' -colorspace gray \
    -threshold 8% -format '%[fx:int(mean*w*h+0.5)]' info:)
echo "lit pixels outside the primary monitor: $outside"
[ "$outside" -ge 200 ] || e2e_fail "no sprites outside the primary monitor ($outside lit pixels)"

xdotool key space
e2e_wait_exit "$saver" 10 || e2e_fail "a key did not end the saver"
[ "$e2e_status" -eq 0 ] || e2e_fail "the saver ended with $e2e_status, expected 0"
echo "two monitors: the saver covers the whole desktop, sprites beyond the primary monitor"
