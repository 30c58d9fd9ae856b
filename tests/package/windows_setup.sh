#!/bin/bash
# The Windows setup program under Wine, in a prefix made new for each run. `/S` installs the
# build's Orrelin.scr into the system folder and an entry among the installed programs (name,
# version, publisher, icon, size, an uninstaller that exists); the installed saver runs `/s`
# and shows sprites until a key ends it; the uninstaller with `/S` removes the file, the entry
# and its own folder, and keeps the user's settings. A file in the way makes a silent install
# fail without leaving an entry. Clicked through, the last page opens the Screen Saver Settings
# with the installed file selected (through a stand-in for the display control panel's library,
# which Wine lacks), and the uninstaller removes the settings when asked to.
#   windows_setup.sh [PACKAGES_DIR]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/saver_env.bash"
packages=${1:-${ORRELIN_PACKAGES:-$e2e_root/build/packages}}
shopt -s nullglob
setups=("$packages"/Orrelin-*-setup.exe)
shopt -u nullglob
[ ${#setups[@]} -eq 1 ] ||
    e2e_fail "expected one Orrelin-*-setup.exe in $packages (scripts/package.sh makes it)"
setup=${setups[0]}
version=$(basename "$setup" -setup.exe)
version=${version#Orrelin-}
desk_cpl=$e2e_programs/desk.cpl
[ -f "$desk_cpl" ] || e2e_fail "no $desk_cpl (build the win32 preset first)"

# A fresh prefix every run: what the setup program finds there is a new machine's.
rm -rf "$e2e_build/e2e/package_setup"
e2e_setup package_setup
trap 'e2e_cleanup; rm -rf "$e2e_build/e2e/package_setup"' EXIT
e2e_xvfb 1024x768x24
system=$WINEPREFIX/drive_c/windows/system32
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orrelin'
settings='HKCU\Software\Tessaline\Orrelin'

# reg_data <key> <name>: the value's data, whole (strings may hold spaces).
reg_data() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

run_setup() {
    wine "$@" >/dev/null 2>&1
    local status=$?
    wineserver -w
    return "$status"
}

# Something that is not a file where the saver goes: the install fails and says so by its
# status, and leaves no entry behind.
mkdir "$system/Orrelin.scr"
run_setup "$setup" /S && e2e_fail "/S succeeded though the saver could not be written"
[ -z "$(reg_data "$entry" DisplayName)" ] || e2e_fail "a failed install left its entry"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Orrelin" ] || e2e_fail "a failed install left its folder"
rmdir "$system/Orrelin.scr"

run_setup "$setup" /S || e2e_fail "/S ended with status $?"
cmp -s "$system/Orrelin.scr" "$e2e_scr" ||
    e2e_fail "the system folder does not hold the build's Orrelin.scr"
for expected in "DisplayName|Orrelin" "DisplayVersion|$version" "Publisher|Tessaline" \
    'DisplayIcon|C:\windows\system32\Orrelin.scr,0'; do
    name=${expected%%|*}
    data=$(reg_data "$entry" "$name")
    [ "$data" = "${expected#*|}" ] || e2e_fail "the entry's $name is '$data', not '${expected#*|}'"
done
size=$(($(reg_data "$entry" EstimatedSize)))
[ "$size" -ge $(($(stat -c %s "$e2e_scr") / 1024)) ] ||
    e2e_fail "the entry's size, $size KB, is less than the saver's"
uninstaller=$(reg_data "$entry" UninstallString)
uninstaller=${uninstaller//\"/}
[ -f "$(winepath -u "$uninstaller" 2>/dev/null)" ] ||
    e2e_fail "the entry's uninstaller '$uninstaller' does not exist"
wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -q '|Orrelin$' ||
    e2e_fail "the installed programs do not list Orrelin"

# The installed saver, full screen; a key ends it with 0.
(exec wine 'C:\windows\system32\Orrelin.scr' /s) &
e2e_last=$!
e2e_pids+=("$e2e_last")
e2e_wait_window '^Screen Saver$' 30 || e2e_fail "the installed saver showed no window"
sleep 2
import -window root "$e2e_work/installed.png"
lit=$(e2e_lit_pixels "$e2e_work/installed.png")
[ "$lit" -ge 2000 ] || e2e_fail "the installed saver shows no sprites ($lit pixels lit)"
xdotool key space
e2e_wait_exit "$e2e_last" 15 || e2e_fail "the installed saver did not end on a key"
[ "$e2e_status" -eq 0 ] || e2e_fail "the installed saver ended with $e2e_status"

# The user's settings outlive a silent uninstall.
e2e_reg add "$settings" /v speed /t REG_DWORD /d 2 /f
run_setup "$uninstaller" /S || e2e_fail "the uninstaller's /S ended with status $?"
[ ! -e "$system/Orrelin.scr" ] || e2e_fail "the uninstaller left Orrelin.scr"
[ -z "$(reg_data "$entry" DisplayName)" ] || e2e_fail "the uninstaller left the entry"
[ ! -e "$WINEPREFIX/drive_c/Program Files/Orrelin" ] || e2e_fail "the uninstaller left its folder"
[ "$(reg_data "$settings" speed)" = 0x2 ] || e2e_fail "a silent uninstall removed the settings"

# click_through <title> <condition...>: Enter on the window's default button, once a second,
# until the condition holds and the window is gone (a minute at most).
click_through() {
    local title=$1 i
    shift
    e2e_wait_window "$title" 30 || e2e_fail "no window '$title'"
    for ((i = 0; i < 60; i++)); do
        "$@" && ! xdotool search --name "$title" >/dev/null 2>&1 && return 0
        xdotool key Return
        sleep 1
    done
    return 1
}

# Clicked through: Install, then Finish with the offer ticked, as it starts.
cp "$desk_cpl" "$system/desk.cpl"
asked=$system/install_screen_saver.txt
(exec wine "$setup") >/dev/null 2>&1 &
e2e_pids+=($!)
click_through "^Orrelin $version Setup\$" test -s "$asked" ||
    e2e_fail "Finish did not open the Screen Saver Settings"
selected=$(tr -d '\r\n' <"$asked")
[ "$selected" = 'C:\windows\system32\Orrelin.scr' ] ||
    e2e_fail "the Screen Saver Settings were opened for '$selected'"

# Clicked through: Uninstall, Yes to removing the settings, Close.
settings_gone() {
    [ -z "$(reg_data "$settings" speed)" ]
}
(exec wine "$uninstaller") >/dev/null 2>&1 &
e2e_pids+=($!)
click_through "^Orrelin $version Uninstall" settings_gone ||
    e2e_fail "the uninstaller did not remove the settings the user agreed to remove"
wineserver -w
[ ! -e "$system/Orrelin.scr" ] || e2e_fail "the uninstaller left Orrelin.scr"
echo "windows_setup: installed, run, uninstalled; the last page selects $selected"
