#!/bin/bash
# Runs a Windows program under Wine in a private prefix, the way the win32 tests and the run
# command need it:
#   wine-run.sh [--prefix DIR] [--xvfb WxHxD] [--null-audio] program.exe [arguments...]
#   wine-run.sh [--prefix DIR] --setup-only
# --prefix   the Wine prefix (default: $ORRELIN_WINEPREFIX, else build/win32/wineprefix);
#            made once with a quiet `wineboot -i`, with Wine's own fonts copied in.
# --null-audio  give Wine one sound device that discards what it plays (the tests' machines
#            may have no sound card).
# --xvfb     run on a private Xvfb screen of that geometry; the environment variable
#            ORRELIN_XVFB overrides it. Without either, $DISPLAY is used, and a private
#            1024x768x24 screen when there is no $DISPLAY.
# Runs sharing a prefix take turns (a lock), and each ends with the prefix's wineserver, so the
# next run starts clean on its own display.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib.sh"
prefix=${ORRELIN_WINEPREFIX:-$root/build/win32/wineprefix}
screen=""
setup_only=0
null_audio=0
while [ $# -gt 0 ]; do
    case "$1" in
        --prefix) prefix=$2; shift 2 ;;
        --xvfb) screen=$2; shift 2 ;;
        --setup-only) setup_only=1; shift ;;
        --null-audio) null_audio=1; shift ;;
        --) shift; break ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ] && [ "$setup_only" -eq 0 ]; then
    echo "usage: wine-run.sh [--prefix DIR] [--xvfb WxHxD] program [arguments...]" >&2
    exit 2
fi
screen=${ORRELIN_XVFB:-$screen}
if [ -z "$screen" ] && { [ -z "${DISPLAY:-}" ] || [ "$setup_only" -eq 1 ]; }; then
    screen=1024x768x24
fi

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEARCH=win32
# No downloads of the .NET and browser runtimes; nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
mkdir -p "$(dirname "$prefix")"

exec 9>"$prefix.lock"
flock 9
# A run killed outright (a ctest timeout) leaves its wineserver behind, bound to a display
# that is gone; with the lock held, nothing else of ours is using the prefix.
if [ -d "$prefix" ]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
fi

xvfb_pid=""
program_pid=""
cleanup() {
    trap - EXIT INT TERM
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null
    fi
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if [ -n "$screen" ]; then
    # Xvfb picks a free display number and writes it to the pipe.
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/orrelin-xvfb.XXXXXX")
    mkfifo "$fifo"
    Xvfb -displayfd 8 -screen 0 "$screen" -nolisten tcp -noreset 8>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 20 number <"$fifo"
    rm -f "$fifo"
    if [ -z "${number:-}" ]; then
        echo "wine-run.sh: Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=:$number
fi

# One-time set-up of the prefix. The test programs' windows are left unmanaged: with no window
# manager on Xvfb, Wine would wait two seconds for one at every window's destruction.
setup_stamp=$prefix/.orrelin-setup-1
if [ ! -f "$setup_stamp" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w 2>/dev/null
    wine reg add 'HKCU\Software\Wine\AppDefaults\orrelin_win32_tests.exe\X11 Driver' \
        /v Managed /d N /f >/dev/null 2>&1
    wineserver -w 2>/dev/null
    touch "$setup_stamp"
fi
# Checked on every run, so prefixes made before the fonts were part of the set-up get them too.
if [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
    orrelin_wine_fonts "$prefix" || exit 1
fi

if [ "$setup_only" -eq 1 ]; then
    exit 0
fi

if [ "$null_audio" -eq 1 ] && [ -f /usr/share/alsa/alsa.conf ]; then
    export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$root/scripts/alsa-null.conf
fi

wine "$@" &
program_pid=$!
wait "$program_pid"
status=$?
program_pid=""
exit "$status"
