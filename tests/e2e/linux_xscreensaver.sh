#!/bin/bash
# orrelin under the real XScreenSaver daemon, as its users run it. A private ~/.xscreensaver
# lists one program per case, each with the options the settings program passes for some
# choices in orrelin.xml (an option at its default is left out), and the stored settings file
# holds other values for everything. `xscreensaver-command -select N` must make the screen show
# what the choices say, never what is stored (linux_picture.py reads the screenshots; one case
# shows GIFs chosen through the XML's file entries), and
# leave the stored file as it was; one case runs on the daemon's "best:" visual, a depth-32
# window. At the end `-deactivate` ends the hack within a second of the daemon signalling it,
# and no hack leaves a shared-memory segment behind. The daemon refuses to run hacks as root,
# so it runs as nobody, with the program and HOME copied where nobody can read them. With
# --installed it runs the installed hack instead, named as a user's ~/.xscreensaver names it
# ("orrelin --root"), so the daemon must find it in its own folder; only the defaults case runs.
#   linux_xscreensaver.sh [ORRELIN | --installed] [SCREENSHOT.png]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
orrelin=${1:-$linux_build/saver/x11/orrelin}
screenshot=${2:-}
xml=$linux_root/saver/x11/orrelin.xml
picture=$linux_root/tests/e2e/linux_picture.py
installed=0
[ "$orrelin" = --installed ] && installed=1
[ "$installed" = 1 ] || [ -x "$orrelin" ] ||
    linux_fail "no program at $orrelin (build the native preset first)"
linux_setup 1280x720x24 Xvfb xscreensaver xscreensaver-command setpriv import convert python3
[ "$(id -u)" -eq 0 ] || linux_skip "not root: cannot run the daemon as another user; skipped"
# Another daemon test as nobody (the package's, another checkout's) would own segments too.
linux_machine_lock xscreensaver-daemon

# The sprite files of the "files" case, made by an independent encoder: a green and a
# magenta square on a transparent ground, each in a 64-pixel GIF of two frames.
for entry in large:0,200,0 small:220,0,220; do
    convert -size 64x64 -dispose background -delay 20 \
        \( xc:none -fill "rgb(${entry#*:})" -draw 'rectangle 8,8 55,55' \) \
        \( xc:none -fill "rgb(${entry#*:})" -draw 'rectangle 10,8 57,55' \) \
        -loop 0 "$linux_work/${entry%%:*}.gif" || linux_fail "ImageMagick could not write a GIF"
done
chmod 644 "$linux_work"/*.gif

# name | visual | choices in the settings program | what the screen shows
cases=(
    "defaults|||large=3 small=5 colors=own animate=no fps=no moving=yes"
    "counts||large=10 small=21|large=10 small=20 colors=own animate=no fps=no"
    "animate||animate=yes|large=3 small=5 colors=own animate=yes fps=no"
    "colorize||colors=colorize|large=3 small=5 colors=red animate=no fps=no"
    "hue||colors=colorize hue=85|large=3 small=5 colors=green animate=no fps=no"
    "fps||showfps=yes|large=3 small=5 colors=own animate=no fps=yes"
    "slow||large=0 small=1|large=0 small=1 colors=own animate=no fps=no"
    "fast||large=0 small=1 speed=3|large=0 small=1 colors=own animate=no fps=no"
    "deep|best:||large=3 small=5 colors=own animate=no fps=no moving=yes"
    "files||largefile=$linux_work/large.gif smallfile=$linux_work/small.gif|large=3 small=5 colors=files animate=no fps=no moving=yes"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r _ _ choices _ <<<"$entry"
    echo "$choices"
done >"$linux_work/choices"
/usr/bin/python3 "$picture" commands "$xml" "$linux_work/choices" >"$linux_work/commands" ||
    linux_fail "the cases do not fit orrelin.xml"
mapfile -t commands <"$linux_work/commands"
if [ "$installed" = 1 ]; then
    cases=("${cases[0]}")
    hack=orrelin
else
    hack=$linux_work/orrelin
    cp "$orrelin" "$hack"
    chmod 755 "$hack"
fi
{
    printf 'mode:\t\tone\nselected:\t0\ntimeout:\t0:30:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\n'
    printf 'fade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\nprograms:\t\\\n'
    for i in "${!cases[@]}"; do
        IFS='|' read -r _ visual _ _ <<<"${cases[$i]}"
        printf '  %s "Orrelin" %s --root %s \\n\\\n' "$visual" "$hack" "${commands[$i]}"
    done
    echo
} >"$HOME/.xscreensaver"
stored=$HOME/.config/orrelin/settings
mkdir -p "$(dirname "$stored")"
printf 'sprite 1 count = 10\nsprite 2 count = 20\nspeed = 3\nanimate color = 1\nshift color = 0\nhue = 85\n' >"$stored"
chown -R nobody:nogroup "$HOME"
stored_before=$(stat -c '%s %Y' "$stored"; cat "$stored")

as_nobody() {
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME="$HOME" DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
        ASAN_OPTIONS="$ASAN_OPTIONS" UBSAN_OPTIONS="$UBSAN_OPTIONS" "$@" {linux_lock_fd}>&-
}

# Ended: gone, or a zombie left by the daemon's helper, which does not wait for it.
hack_ended() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -z "$state" ] || [[ "$state" == Z* ]]
}

# The newest hack once the daemon has started one other than $1; empty when none comes.
new_hack() {
    local pid _
    for _ in $(seq 100); do
        pid=$(pgrep -n -u nobody -f "^$hack --root")
        if [ -n "$pid" ] && [ "$pid" != "$1" ] && ! hack_ended "$pid"; then
            echo "$pid"
            return
        fi
        sleep 0.1
    done
}

as_nobody xscreensaver -no-splash -verbose >"$linux_work/daemon.log" 2>&1 &
linux_pids=($!)
sleep 2
failures=0
pid=""
hacks=()
declare -A rates
for i in "${!cases[@]}"; do
    IFS='|' read -r name visual _ expected <<<"${cases[$i]}"
    as_nobody xscreensaver-command -select $((i + 1)) >/dev/null ||
        linux_fail "the daemon did not answer -select $((i + 1))"
    pid=$(new_hack "$pid")
    [ -n "$pid" ] || { tail -n 20 "$linux_work/daemon.log"; linux_fail "$name: the daemon did not start the hack"; }
    hacks+=("$pid")
    # Past its set-up; on a slow machine, until it has drawn.
    sleep 1.2
    for _ in $(seq 30); do
        import -window root "$linux_work/drawn.png"
        [ "$(linux_lit_pixels "$linux_work/drawn.png")" -gt 0 ] && break
        sleep 0.3
    done
    shots=()
    for shot in 0 1 2; do
        [ "$shot" -gt 0 ] && sleep 0.6
        before=$(date +%s%3N)
        import -window root "$linux_work/$name-$shot.png"
        shots+=("$(((before + $(date +%s%3N)) / 2)):$linux_work/$name-$shot.png")
    done
    result=$(/usr/bin/python3 "$picture" check "$expected" "${shots[@]}")
    echo "$name ($visual--root ${commands[$i]}): $result"
    [[ "$result" == ok* ]] || failures=$((failures + 1))
    rates[$name]=$(sed -n 's/.*rate=\([0-9]*\).*/\1/p' <<<"$result")
done
[ -n "$screenshot" ] && cp "$linux_work/defaults-0.png" "$screenshot"
grep -q "forked \"$hack --root" "$linux_work/daemon.log" ||
    linux_fail "the daemon's log does not show the hack"
if [ "$installed" = 0 ] && ! grep -q "showing 10 large and 20 small" "$linux_work/daemon.log"; then
    echo "FAIL: the held counts were not reported"
    failures=$((failures + 1))
fi
# Three pixels a step against one: at least twice as fast, however busy the machine.
if [ "$installed" = 1 ]; then
    :
elif [ "${rates[fast]:-0}" -lt $((2 * ${rates[slow]:-0})) ] || [ "${rates[slow]:-0}" -eq 0 ]; then
    echo "FAIL: --speed 3 moves at ${rates[fast]:-?} pixels a second, the default at ${rates[slow]:-?}"
    failures=$((failures + 1))
fi
if [ "$(stat -c '%s %Y' "$stored"; cat "$stored")" != "$stored_before" ] ||
    [ "$(ls -A "$(dirname "$stored")")" != settings ]; then
    ls -lA "$(dirname "$stored")"
    echo "FAIL: a run under the daemon changed the stored settings"
    failures=$((failures + 1))
fi

as_nobody xscreensaver-command -deactivate >/dev/null
# The daemon's helper may take a second or two to pass the end on: the clock starts when it
# logs that it signals the hack.
for _ in $(seq 100); do
    grep -q "killing pid $pid " "$linux_work/daemon.log" && break
    sleep 0.1
done
started=$(date +%s%N)
grep -q "killing pid $pid " "$linux_work/daemon.log" || linux_fail "the daemon did not end the hack after -deactivate"
# Watched by the clock, not by a count of checks: each check starts a process of its own.
elapsed=0
until hack_ended "$pid" || [ "$elapsed" -gt 1000 ]; do
    sleep 0.01
    elapsed=$((($(date +%s%N) - started) / 1000000))
done
hack_ended "$pid" || linux_fail "the hack still runs a second after the daemon signalled it"
elapsed=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed" -le 1000 ] || linux_fail "the hack took $elapsed ms to end"
# Every hack's segments, the ones the daemon ended at each -select too, are gone (the server
# lets go of them as soon as it sees the hack's connection close).
for started_hack in "${hacks[@]}"; do
    for _ in $(seq 20); do
        [ "$(linux_segments_of "$started_hack")" -eq 0 ] && break
        sleep 0.1
    done
    [ "$(linux_segments_of "$started_hack")" -eq 0 ] ||
        { ipcs -mp; linux_fail "shared memory of hack $started_hack left behind"; }
done
as_nobody xscreensaver-command -exit >/dev/null 2>&1
[ "$failures" -eq 0 ] || linux_fail "$failures check(s)"
echo "linux_xscreensaver: every case shows its choices, the stored file is untouched, hack ended $elapsed ms after the daemon signalled it"
