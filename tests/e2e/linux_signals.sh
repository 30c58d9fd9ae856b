#!/bin/bash
# orrelin ends after SIGTERM (as after SIGINT, which takes the same way) even when its X server has stopped answering (here: the
# server is stopped, so the clean exit waits inside Xlib): the clean exit gets two seconds,
# a second signal ends the program at once. Each end has status 0, says on stderr that it
# did not clean up, and leaves no shared memory once the server runs again.
#   linux_signals.sh [ORRELIN]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
orrelin=${1:-$linux_build/saver/x11/orrelin}
[ -x "$orrelin" ] || linux_fail "no program at $orrelin (build the native preset first)"
linux_setup 1024x768x24 Xvfb
# A stopped server takes no signal but SIGKILL and SIGCONT: it must run again before it ends.
trap 'kill -CONT "$orrelin_xvfb_pid" 2>/dev/null; linux_cleanup' EXIT

# signals sent | ends within (ms) | what it says
cases=(
    "TERM|6000|the display did not answer"
    "TERM TERM|1500|a second signal"
)
failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r signals limit said <<<"$entry"
    "$orrelin" --window --animate 2>"$linux_work/stderr" &
    pid=$!
    linux_pids=("$pid")
    sleep 1
    kill -0 "$pid" 2>/dev/null || linux_fail "'$signals': the program did not start"
    kill -STOP "$orrelin_xvfb_pid"
    # Steps go on until the program's next wait for the server, then it hangs there.
    sleep 0.3
    for signal in $signals; do
        kill -"$signal" "$pid"
        sleep 0.1
    done
    linux_wait_exit "$pid" "$limit"
    status=$?
    kill -CONT "$orrelin_xvfb_pid"
    if [ "$status" -ne 0 ]; then
        echo "FAIL '$signals': expected exit 0 within $limit ms, got ${status/255/still running}"
        failures=$((failures + 1))
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    elif ! grep -q "orrelin: $said; ended without cleaning up" "$linux_work/stderr"; then
        echo "FAIL '$signals': stderr does not say '$said':"
        cat "$linux_work/stderr"
        failures=$((failures + 1))
    else
        echo "ok   '$signals'"
    fi
    # The server lets go of the segments once it runs again.
    for _ in $(seq 50); do
        [ "$(linux_segments_of "$pid")" -eq 0 ] && break
        sleep 0.1
    done
    [ "$(linux_segments_of "$pid")" -eq 0 ] || { echo "FAIL: shared memory left by '$signals'"; failures=$((failures + 1)); }
    linux_pids=()
done
[ "$failures" -eq 0 ] || linux_fail "$failures case(s)"
echo "linux_signals: every case ended in time"
