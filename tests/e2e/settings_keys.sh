#!/bin/bash
# The settings dialog and the About box driven from the keyboard under Wine, as a user without
# a mouse would: holding Down on either count ends at the lowest count; Tab to Cancel and Enter
# stores nothing; Tab reaches every button of the About box, and Enter presses the one that
# has the focus (the links start the registered browser or mail program, OK closes).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup keys
e2e_xvfb 1024x768x24
key='HKCU\Software\Tessaline\Orrelin'
title='^Orrelin Settings$'
about_title='^Orrelin Screen Saver$'
drive_c=$WINEPREFIX/drive_c

# The dialog is started and gets the keyboard; its first control (the large count) has the
# focus. Sets $dialog (the process) and $window (the X window).
open_dialog() {
    e2e_start /c
    dialog=$e2e_last
    e2e_wait_window "$title" 30 || e2e_fail "no window titled Orrelin Settings appeared"
    window=$(xdotool search --name "$title" | head -n 1)
    sleep 2
    xdotool windowactivate --sync "$window" 2>/dev/null
    xdotool windowfocus --sync "$window" 2>/dev/null
}

press() {
    xdotool key --delay 120 "$@"
    sleep 0.3
}

# Down held for six seconds: the keyboard repeats it well over a hundred times, more than
# the up-down control's own range of positions.
hold_down() {
    xdotool keydown Down
    sleep 6
    xdotool keyup Down
    sleep 0.5
}

# A stored number as `wine reg query` prints it (0x...); the names here contain blanks.
stored() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk '/REG_DWORD/ { print $NF }'
}

# Every value stored under the saver's key, one line each.
stored_values() {
    wine reg query "$key" 2>/dev/null | tr -d '\r' | grep REG_
}

# --- Holding Down on either count ---------------------------------------------------------------
e2e_reg delete "$key" /f
e2e_reg add "$key" /v "sprite 1 count" /t REG_DWORD /d 4 /f
e2e_reg add "$key" /v "sprite 2 count" /t REG_DWORD /d 9 /f
wineserver -w
open_dialog
hold_down
press Tab
hold_down
# Enter on a count edit is OK, which stores what the edits show.
press Return
e2e_wait_exit "$dialog" 15 || e2e_fail "Enter on the small count's edit did not close the dialog"
wineserver -w
large=$(stored "sprite 1 count")
small=$(stored "sprite 2 count")
echo "held Down on both counts: stored $large large and $small small sprites"
[ "$large" = 0x0 ] || e2e_fail "holding Down on the large count ended at '$large', expected 0x0"
[ "$small" = 0x0 ] || e2e_fail "holding Down on the small count ended at '$small', expected 0x0"

# --- Tab to Cancel, then Enter ------------------------------------------------------------------
e2e_reg delete "$key" /f
wineserver -w
open_dialog
# Large count, small count, the four sprite file buttons, speed, Animate Colors, Shift Color,
# Restore Default Colors, the hue bar, About, OK, Cancel: the dialog's reading order.
press Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
press Return
e2e_wait_exit "$dialog" 15 || e2e_fail "Enter on Cancel did not close the dialog"
[ "$e2e_status" -eq 1 ] || e2e_fail "Cancel ended the dialog with $e2e_status, expected 1"
wineserver -w
left=$(stored_values)
[ -z "$left" ] || e2e_fail "Enter on Cancel stored: $left"
echo "Tab to Cancel and Enter: nothing stored"

# --- The About box from the keyboard ------------------------------------------------------------
# A browser and a mail program that only write down what they were asked to open.
cmd='C:\windows\system32\cmd.exe'
e2e_reg add 'HKCR\HTTP\shell\open\command' /ve /d "\"$cmd\" /c >c:\\link.txt echo \"%1\"" /f
e2e_reg add 'HKCR\mailto\shell\open\command' /ve /d "\"$cmd\" /c >c:\\mail.txt echo %1" /f
wineserver -w
open_dialog
press Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
# From OK the focus goes on to the mail button, the two organisations, the maker's page and
# back to OK; Enter presses the one reached.
expected=("" "mail" "wikimediafoundation" "archive.org" "tessaline.example/orrelin")
for presses in 0 1 2 3 4; do
    rm -f "$drive_c/link.txt" "$drive_c/mail.txt"
    press Return
    e2e_wait_window "$about_title" 10 || e2e_fail "Enter on the About button opened no About box"
    sleep 1
    for ((i = 0; i < presses; i++)); do
        press Tab
    done
    if [ "$presses" -eq 0 ] && [ -z "${about_shot:-}" ]; then
        about_shot=$e2e_work/about.png
        e2e_window_shot "$about_title" "$about_shot"
    fi
    press Return
    for ((i = 0; i < 40; i++)); do
        [ "$(e2e_window_count "$about_title")" -eq 0 ] && break
        sleep 0.25
    done
    [ "$(e2e_window_count "$about_title")" -eq 0 ] ||
        e2e_fail "Enter after $presses Tab presses did not close the About box"
    sleep 1
    launched=$(cat "$drive_c/link.txt" "$drive_c/mail.txt" 2>/dev/null | tr -d '\r')
    echo "Tab x$presses, Enter: ${launched:-the box closed}"
    if [ -z "${expected[$presses]}" ]; then
        [ -z "$launched" ] || e2e_fail "OK in the About box started '$launched'"
    else
        case "$launched" in
            *"${expected[$presses]}"*) ;;
            *) e2e_fail "Tab x$presses reached no button opening ${expected[$presses]} ('$launched')" ;;
        esac
    fi
    e2e_running "$dialog" || e2e_fail "the settings dialog ended with the About box"
    # A started program takes the foreground, as it would for a user; a click on the
    # dialog's caption brings it back, the About button still focused.
    xdotool mousemove --window "$window" 120 10 click 1
    sleep 0.5
done
[ -n "${about_shot:-}" ] && e2e_keep_screenshot "$about_shot" screenshot_about.png
press Escape
e2e_wait_exit "$dialog" 15 || e2e_fail "Escape did not close the dialog"
echo "settings keys: Down ends at the lowest counts, Cancel stores nothing, Tab reaches every About button"
