#!/bin/bash
# orrelin under the real XScreenSaver daemon: a private ~/.xscreensaver lists "orrelin --root";
# `xscreensaver-command -activate` makes the screen show the sprites, `-deactivate` ends the
# hack within a second, and no shared-memory segment is left behind. The daemon refuses to
# run hacks as root, so it runs as nobody, with the program and HOME copied where nobody
# can read them. With --installed it runs the installed hack instead, named as a user's
# ~/.xscreensaver names it ("orrelin --root"), so the daemon must find it in its own folder.
#   linux_xscreensaver.sh [ORRELIN | --installed] [SCREENSHOT.png]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
orrelin=${1:-$linux_build/saver/x11/orrelin}
screenshot=${2:-}
[ "$orrelin" = --installed ] || [ -x "$orrelin" ] ||
    linux_fail "no program at $orrelin (build the native preset first)"
linux_setup 1280x720x24 Xvfb xscreensaver xscreensaver-command setpriv import convert
[ "$(id -u)" -eq 0 ] || linux_skip "not root: cannot run the daemon as another user; skipped"
# Another daemon test as nobody (the package's, another checkout's) would own segments too.
linux_machine_lock xscreensaver-daemon

if [ "$orrelin" = --installed ]; then
    hack=orrelin
else
    hack=$linux_work/orrelin
    cp "$orrelin" "$hack"
    chmod 755 "$hack"
fi
cat >"$HOME/.xscreensaver" <<CONFIG
mode:		one
selected:	0
timeout:	0:30:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
programs:	$hack --root \n
CONFIG
chown -R nobody:nogroup "$HOME"

as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME="$HOME" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
        ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="$UBSAN_OPTIONS" "$@" {linux_lock_fd}>&-
}

# The hack's pid once the daemon has started it; empty when it does not run.
hack_pid() {
    pgrep -u nobody -f "^$hack --root" | head -n 1
}

# Ended: gone, or a zombie left by the daemon's helper, which does not wait for it.
hack_ended() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -z "$state" ] || [[ "$state" == Z* ]]
}

as_nobody xscreensaver -no-splash -verbose >"$linux_work/daemon.log" 2>&1 &
linux_pids=($!)
sleep 2
as_nobody xscreensaver-command -activate >/dev/null || linux_fail "the daemon did not answer -activate"
pid=""
for _ in $(seq 50); do
    pid=$(hack_pid)
    [ -n "$pid" ] && break
    sleep 0.1
done
[ -n "$pid" ] || { tail -n 20 "$linux_work/daemon.log"; linux_fail "the daemon did not start the hack"; }
sleep 2
import -window root "$linux_work/active.png"
lit=$(linux_lit_pixels "$linux_work/active.png")
# The default 3 + 5 sprites cover some 60 000 pixels of the 921 600.
[ "$lit" -gt 5000 ] || linux_fail "the screen shows no sprites ($lit pixels lit)"
grep -q "forked \"$hack --root\"" "$linux_work/daemon.log" ||
    linux_fail "the daemon's log does not show the hack"
[ -n "$screenshot" ] && cp "$linux_work/active.png" "$screenshot"

started=$(date +%s%N)
as_nobody xscreensaver-command -deactivate >/dev/null
# Watched by the clock, not by a count of checks: each check starts a process of its own.
elapsed=0
until hack_ended "$pid" || [ "$elapsed" -gt 1000 ]; do
    sleep 0.01
    elapsed=$((($(date +%s%N) - started) / 1000000))
done
hack_ended "$pid" || linux_fail "the hack still runs a second after -deactivate"
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed" -le 1000 ] || linux_fail "the hack took $elapsed ms to end"
[ "$(linux_segments_of "$pid")" -eq 0 ] || { ipcs -m; linux_fail "shared memory left behind"; }
if ipcs -m | awk 'NR > 3 && $3 == "nobody"' | grep -q .; then
    ipcs -m
    linux_fail "a segment owned by nobody is left"
fi
as_nobody xscreensaver-command -exit >/dev/null 2>&1
echo "linux_xscreensaver: sprites shown ($lit pixels lit), hack ended $elapsed ms after -deactivate"
