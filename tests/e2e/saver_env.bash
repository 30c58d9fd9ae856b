# Shared by the host's end-to-end scripts (tests/e2e/host_*.sh); sourced, defines functions.
# Each script gets a private X screen and a private Wine prefix under the win32 build, and
# leaves neither running. Found from the environment of scripts/test.sh when it runs them
# (ORRELIN_WIN32_BUILD, ORRELIN_SCR), else from build/win32.

e2e_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$e2e_root/scripts/lib.sh"
e2e_build=${ORRELIN_WIN32_BUILD:-$e2e_root/build/win32}
e2e_scr=${ORRELIN_SCR:-$e2e_build/saver/win32/Orrelin.scr}
e2e_programs=$e2e_build/tests/win32/programs
e2e_xvfb_pid=""
e2e_pids=()

e2e_fail() {
    echo "FAIL: $*"
    exit 1
}

e2e_skip() {
    echo "$*"
    exit 77
}

# e2e_setup <prefix name>: checks the tools, makes (once) and selects the Wine prefix, and a
# work folder $e2e_work with a copy of the saver as $e2e_work/Orrelin.scr.
e2e_setup() {
    local name=$1 tool
    for tool in wine wineserver Xvfb xdotool import convert; do
        command -v "$tool" >/dev/null 2>&1 || e2e_skip "$tool is not installed; skipped"
    done
    [ -f "$e2e_scr" ] || e2e_fail "no saver at $e2e_scr (build the win32 preset first)"
    export WINEPREFIX=$e2e_build/e2e/$name/prefix
    export WINEARCH=win32
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    e2e_work=$e2e_build/e2e/$name/work
    rm -rf "$e2e_work"
    mkdir -p "$e2e_work"
    cp "$e2e_scr" "$e2e_work/Orrelin.scr"
    trap e2e_cleanup EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    if [ ! -f "$WINEPREFIX/.orrelin-e2e" ]; then
        echo "creating the Wine prefix $WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        DISPLAY= wineboot -i >/dev/null 2>&1
        wineserver -w
        # No window manager runs on the private screen: unmanaged windows close at once.
        local program
        for program in Orrelin.scr preview_host.exe; do
            wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed \
                /d N /f >/dev/null 2>&1
        done
        wineserver -w
        touch "$WINEPREFIX/.orrelin-e2e"
    fi
    if [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
        orrelin_wine_fonts "$WINEPREFIX" || e2e_fail "cannot put Wine's fonts into the prefix"
    fi
}

# e2e_palette_prefix: makes the selected prefix show an 8-bit display as a palette device does.
# Wine's default draws top-level windows through a surface mapped onto the 20 static colours
# only, whatever palette is realized (ClientSideGraphics off draws straight to the window), and
# its shared colour map leaves a gap in the middle of the system palette (a private one gives
# all 256 entries, the static colours at both ends).
e2e_palette_prefix() {
    [ -f "$WINEPREFIX/.orrelin-e2e-palette" ] && return 0
    local driver='HKCU\Software\Wine\X11 Driver'
    wine reg add "$driver" /v ClientSideGraphics /d N /f >/dev/null 2>&1
    wine reg add "$driver" /v PrivateColorMap /d Y /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.orrelin-e2e-palette"
}

# e2e_xvfb <WxHxD> [Xvfb arguments...]: a private X screen; exports DISPLAY.
e2e_xvfb() {
    local fifo number=""
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/orrelin-e2e-xvfb.XXXXXX")
    mkfifo "$fifo" || e2e_fail "cannot make a pipe for Xvfb"
    Xvfb -displayfd 8 -screen 0 "$1" "${@:2}" -nolisten tcp -noreset 8>"$fifo" >/dev/null 2>&1 &
    e2e_xvfb_pid=$!
    read -r -t 20 number <"$fifo"
    rm -f "$fifo"
    [ -n "$number" ] || e2e_fail "Xvfb did not start"
    export DISPLAY=:$number
}

e2e_cleanup() {
    local pid
    for pid in "${e2e_pids[@]+"${e2e_pids[@]}"}"; do
        kill "$pid" 2>/dev/null
    done
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    if [ -n "$e2e_xvfb_pid" ]; then
        kill "$e2e_xvfb_pid" 2>/dev/null
        wait "$e2e_xvfb_pid" 2>/dev/null
    fi
}

# e2e_reg <wine reg arguments...>: quietly, then waits for the registry to be written.
e2e_reg() {
    wine reg "$@" >/dev/null 2>&1
}

# e2e_value <key> <name>: the value's data as `wine reg query` prints it (0x... for numbers).
e2e_value() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { print $3 }'
}

# e2e_stored <name>: the saver's stored number as `wine reg query` prints it (0x...); the
# names contain blanks, so the value is found by its type.
e2e_stored() {
    wine reg query 'HKCU\Software\Tessaline\Orrelin' /v "$1" 2>/dev/null | tr -d '\r' |
        awk '/REG_DWORD/ { print $NF }'
}

# e2e_start <arguments...>: the saver in the background from the work folder; its process id
# in $e2e_last.
e2e_start() {
    (cd "$e2e_work" && exec wine Orrelin.scr "$@") &
    e2e_last=$!
    e2e_pids+=("$e2e_last")
}

# e2e_wait_window <title regex> [seconds]: true once a window with that title exists.
e2e_wait_window() {
    local i tries=$(( ${2:-20} * 4 ))
    for ((i = 0; i < tries; i++)); do
        xdotool search --name "$1" >/dev/null 2>&1 && return 0
        sleep 0.25
    done
    return 1
}

e2e_window_count() {
    xdotool search --name "$1" 2>/dev/null | wc -l
}

# e2e_wait_exit <pid> [seconds]: the exit status in $e2e_status; false when still running.
e2e_wait_exit() {
    local i tries=$(( ${2:-10} * 4 ))
    for ((i = 0; i < tries; i++)); do
        if ! kill -0 "$1" 2>/dev/null; then
            wait "$1"
            e2e_status=$?
            return 0
        fi
        sleep 0.25
    done
    return 1
}

e2e_running() {
    kill -0 "$1" 2>/dev/null
}

# e2e_window_shot <title regex> <image>: a screenshot of that window through its own colour
# map. On an 8-bit display Wine's windows have a colour map of their own that only a window
# manager would install, so the root window shows their pixels in the wrong colours.
e2e_window_shot() {
    local id
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && import -window "$id" "$2"
}

# e2e_sprite_colours <image>: how many distinct colours other than black it shows.
e2e_sprite_colours() {
    convert "$1" -fill black -fuzz 2% -opaque black -unique-colors -format '%[fx:w]' info: |
        awk '{ print $1 - 1 }'
}

# e2e_lit_pixels <image>: how many pixels are clearly not black.
e2e_lit_pixels() {
    convert "$1" -colorspace gray -threshold 8% -format '%[fx:int(mean*w*h+0.5)]' info:
}

# e2e_keep_screenshot <image> <name.png>: kept under the build's e2e/screenshots/, and, when
# ORRELIN_UPDATE_DOCS=1, as docs/<name.png> (a run's sprites sit elsewhere every time, so the
# committed pictures change only on purpose).
e2e_keep_screenshot() {
    mkdir -p "$e2e_build/e2e/screenshots"
    convert "$1" "$e2e_build/e2e/screenshots/$2"
    if [ "${ORRELIN_UPDATE_DOCS:-0}" = 1 ]; then
        convert "$1" "$e2e_root/docs/$2"
    fi
}
