#!/bin/bash
# The command line under Wine: the modes that end at once and their exit codes, and the
# settings mode's dialog.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
e2e_setup host
e2e_xvfb 1024x768x24

# arguments | exit status as the shell sees it (-1 is 255). Wine reports a system of the
# Windows NT family here, which has no screen-saver password: "a" is refused there.
cases=(
    "/x|255"
    "x|255"
    "/p 0|255"
    "/p|255"
    "/p 1234|255"
    "/l 0|255"
    "-P  4000000000|255"
    "/a 1234|255"
    "/?|255"
)
for entry in "${cases[@]}"; do
    arguments=${entry%|*}
    expected=${entry#*|}
    # shellcheck disable=SC2086 # the arguments are split as a command line would be
    e2e_start $arguments
    e2e_wait_exit "$e2e_last" 15 || e2e_fail "'$arguments' did not end"
    [ "$e2e_status" -eq "$expected" ] ||
        e2e_fail "'$arguments' ended with $e2e_status, expected $expected"
    echo "'$arguments' -> $e2e_status"
done

# Settings, with no arguments and with /c:<window>: the settings dialog; Return is its OK and
# ends the program with the dialog's result (1).
for arguments in "" "/c:1234"; do
    # shellcheck disable=SC2086
    e2e_start $arguments
    e2e_wait_window '^Orrelin Settings$' 20 || e2e_fail "'$arguments' showed no dialog titled Orrelin Settings"
    e2e_running "$e2e_last" || e2e_fail "'$arguments' ended while its dialog was up"
    sleep 1
    xdotool search --name '^Orrelin Settings$' windowactivate --sync 2>/dev/null
    xdotool key Return
    e2e_wait_exit "$e2e_last" 10 || e2e_fail "the dialog of '$arguments' did not close on Return"
    [ "$e2e_status" -eq 1 ] || e2e_fail "'$arguments' ended with $e2e_status, expected 1"
    echo "'$arguments' -> settings dialog, $e2e_status"
done
echo "modes: invalid lines end with -1, the settings show their dialog"
