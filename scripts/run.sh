#!/bin/bash
# The run command: builds Orrelin.scr and runs it through Wine.
#
#   scripts/run.sh                  the full-screen saver (/s)
#   scripts/run.sh /c               the settings dialog
#   scripts/run.sh --preview        the preview, in the test host's stand-in preview monitor
#   scripts/run.sh SAVER-ARGUMENTS  any other saver command line, passed on as it is
#
# With a $DISPLAY the saver runs there until input (or the dialog's buttons) ends it. Without
# one it runs for five seconds on a private 1920x1080x24 Xvfb screen, and the path of a
# screenshot (PNG) taken at the end is printed. The exit status is the saver's, except that
# the settings dialog's own result (1 after OK and after Cancel) counts as success.
#
# ORRELIN_BUILD_ROOT=DIR builds in DIR/<preset> instead of build/<preset>, as scripts/test.sh.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$orrelin_root" || exit 1

mode=saver
arguments=()
while [ $# -gt 0 ]; do
    case "$1" in
        --preview) mode=preview; shift ;;
        -h | --help) orrelin_usage; exit 0 ;;
        --) shift; arguments+=("$@"); break ;;
        *) arguments+=("$1"); shift ;;
    esac
done
[ ${#arguments[@]} -eq 0 ] && arguments=(/s)
if [ "$mode" = saver ]; then
    case "${arguments[0]}" in
        /c | /C | /c:* | /C:* | -c | -C) mode=settings ;;
    esac
fi

build_root=$(orrelin_build_root) || exit 1
win32_build=$build_root/win32
scr=$win32_build/saver/win32/Orrelin.scr
preview_host=$win32_build/tests/win32/programs/preview_host.exe
wine_run=("$orrelin_root/scripts/wine-run.sh" --prefix "$win32_build/wineprefix")
shots=$win32_build/screenshots
settings_key='HKCU\Software\Tessaline\Orrelin'

orrelin_ensure_packages || exit 1
targets=(orrelin_scr)
[ "$mode" = preview ] && targets+=(preview_host)
cmake --preset win32 -B "$win32_build" >/dev/null || exit 1
cmake --build "$win32_build" -j "$(orrelin_jobs)" --target "${targets[@]}" || exit 1
"${wine_run[@]}" --setup-only || exit 1

# A new screenshot's path under build/win32/screenshots.
screenshot_path() {
    mkdir -p "$shots"
    echo "$shots/orrelin-${1:-}$(date +%Y%m%d-%H%M%S).png"
}

# The values the settings store holds now, from `reg query`'s lines "    name    REG_DWORD    0x..".
report_settings() {
    local line name value listing=""
    while IFS= read -r line; do
        line=${line%$'\r'}
        [[ "$line" == *REG_DWORD* ]] || continue
        name=${line%%REG_DWORD*}
        name=$(echo "$name" | sed 's/^ *//; s/ *$//')
        value=${line##* }
        listing+=$(printf '    %s = %d' "$name" "$value")$'\n'
    done < <("${wine_run[@]}" reg query "$settings_key" 2>/dev/null)
    if [ -n "$listing" ]; then
        echo "stored under $settings_key:"
        printf '%s' "$listing"
    else
        echo "nothing is stored under $settings_key yet: the saver uses its defaults"
    fi
}

# The saver's exit status as the run command's: the settings dialog ends with 1 after OK and
# after Cancel, which is its normal end.
finish() {
    local status=$1
    if [ "$mode" = settings ] && [ "$status" -eq 1 ]; then
        report_settings
        return 0
    fi
    if [ "$status" -ne 0 ]; then
        echo "the saver ended with status $status" >&2
        case "${arguments[0]}" in
            /p* | /P* | /l* | /L*)
                echo "(a preview needs a window of a running host: try scripts/run.sh --preview)" >&2
                ;;
        esac
    fi
    return "$status"
}

# The preview in preview_host.exe, a 152 x 112 stand-in for the control panel's monitor. Its
# exit status: 0 the saver drew into the monitor and ended with 0; 4 the monitor stayed black.
run_preview() {
    local milliseconds=$1 shot ppm status
    ppm=$(mktemp "${TMPDIR:-/tmp}/orrelin-preview.XXXXXX.ppm")
    # Windows paths through the drive Wine maps to the root.
    "${wine_run[@]}" "$preview_host" "Z:${scr//\//\\}" "Z:${ppm//\//\\}" "$milliseconds"
    status=$?
    case "$status" in
        0)
            shot=$(screenshot_path preview-)
            convert "$ppm" "$shot" && echo "$shot"
            ;;
        4)
            echo "The preview ran in the monitor window and ended as it should, but Wine does not"
            echo "show a window's pixels when another process draws them into it, so the monitor"
            echo "stays black here (on Windows it shows the animation). The screenshot below is"
            echo "the same preview (a 152 x 112 window of a 1920 x 1080 desktop) drawn by the"
            echo "headless backend:"
            headless_preview || status=1
            [ "$status" -eq 4 ] && status=0
            ;;
        3) echo "the saver made no preview window in the monitor" >&2 ;;
        5) echo "the saver did not end with 0 when the monitor closed" >&2 ;;
        *) echo "the preview host failed (status $status)" >&2 ;;
    esac
    rm -f "$ppm"
    return "$status"
}

headless_preview() {
    local shot release=$build_root/native-release
    cmake --preset native-release -B "$release" >/dev/null || return 1
    cmake --build "$release" -j "$(orrelin_jobs)" --target orrelin-tool || return 1
    shot=$(screenshot_path preview-headless-)
    "$release/tools/orrelin-tool" render --width 1920 --height 1080 \
        --window-width 152 --window-height 112 \
        --steps 100 --seed "$(date +%s)" "$shot" || return 1
    echo "$shot"
}

if [ -n "${DISPLAY:-}" ]; then
    if [ "$mode" = preview ]; then
        run_preview 10000
        exit
    fi
    "${wine_run[@]}" "$scr" "${arguments[@]}"
    finish $?
    exit
fi

saver_pid=""
cleanup() {
    orrelin_end_process "$saver_pid"
    orrelin_stop_xvfb
}
trap cleanup EXIT

orrelin_start_xvfb 1920x1080x24 || exit 1
if [ "$mode" = preview ]; then
    run_preview 5000
    exit
fi

"${wine_run[@]}" "$scr" "${arguments[@]}" &
saver_pid=$!
sleep 5

shot=$(screenshot_path)
if ! import -window root "$shot"; then
    echo "the screenshot failed" >&2
    exit 1
fi
if ! kill -0 "$saver_pid" 2>/dev/null; then
    wait "$saver_pid"
    status=$?
    saver_pid=""
    echo "note: the saver had already ended when the screenshot was taken" >&2
    if [ "$status" -eq 0 ]; then
        echo "$shot"
    else
        rm -f "$shot"  # only the empty screen of a saver that failed
    fi
    finish "$status"
    exit
fi
if [ "$mode" = settings ]; then
    # Escape is the dialog's Cancel: nothing is stored.
    window=$(xdotool search --name '^Orrelin Settings$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && xdotool key --window "$window" Escape 2>/dev/null
    for _ in $(seq 50); do
        kill -0 "$saver_pid" 2>/dev/null || break
        sleep 0.2
    done
    if ! kill -0 "$saver_pid" 2>/dev/null; then
        wait "$saver_pid"
        status=$?
        saver_pid=""
        echo "$shot"
        echo "the dialog was cancelled after the screenshot"
        finish "$status"
        exit
    fi
    echo "the dialog did not close on Escape" >&2
    echo "$shot"
    exit 1
fi
echo "$shot"
