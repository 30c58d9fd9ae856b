#!/bin/bash
# The screen-saver password of the Windows 95 family under Wine: with the prefix reporting
# Windows 98 for Orrelin.scr, the password switch on, and a test verifier library as
# PASSWORD.CPL beside the saver, a refused password keeps the saver running and an accepted
# one ends it, and a second close request right after a refusal is refused without asking.
# The password change (/a) returns 0 there.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host-win98
verifier=$e2e_programs/PASSWORD.CPL
[ -f "$verifier" ] || e2e_fail "no test verifier at $verifier (build the win32 preset first)"
cp "$verifier" "$e2e_work/PASSWORD.CPL"
e2e_xvfb 1024x768x24
title='^Screen Saver$'
answer=$e2e_work/verifier_answer.txt
calls=$e2e_work/verifier_calls.txt

e2e_reg add 'HKCU\Software\Wine\AppDefaults\Orrelin.scr' /v Version /d win98 /f
e2e_reg add 'HKCU\Control Panel\Desktop' /v ScreenSaveUsePassword /t REG_DWORD /d 1 /f
wineserver -w

asked() {
    [ -f "$calls" ] && grep -c "$1" "$calls" || echo 0
}

# The password change: MPR.DLL may lack the entry under Wine; either way the result is 0.
e2e_start /a 1234
e2e_wait_exit "$e2e_last" 15 || e2e_fail "/a did not end"
[ "$e2e_status" -eq 0 ] || e2e_fail "/a on Windows 98 ended with $e2e_status, expected 0"

echo refuse >"$answer"
xdotool mousemove 500 400
e2e_start /s
saver=$e2e_last
e2e_wait_window "$title" 30 || e2e_fail "no full-screen saver window appeared"
sleep 2
e2e_running "$saver" || e2e_fail "the saver ended before any input"

# Two keys in quick succession: the second comes within the pause after the refused dialog
# and is refused without asking again.
xdotool key --delay 20 space space
sleep 2
[ "$(asked refused)" -eq 1 ] || e2e_fail "two quick keys asked the verifier $(asked refused) times"
e2e_running "$saver" || e2e_fail "the saver ended although the password was refused"
# The scene keeps running: the picture still changes.
import -window root "$e2e_work/first.png"
sleep 0.5
import -window root "$e2e_work/second.png"
changed=$(compare -metric AE -fuzz 10% "$e2e_work/first.png" "$e2e_work/second.png" null: 2>&1)
[ "$changed" -ge 200 ] || e2e_fail "the sprites stopped after the refused password ($changed)"

echo accept >"$answer"
sleep 0.5
xdotool key space
e2e_wait_exit "$saver" 10 || e2e_fail "the saver did not end on an accepted password"
[ "$e2e_status" -eq 0 ] || e2e_fail "the saver ended with $e2e_status, expected 0"
[ "$(asked accepted)" -eq 1 ] || e2e_fail "the verifier was not asked once for the accepted close"
echo "password: refused $(asked refused) time(s), then accepted; the saver ended with 0"
