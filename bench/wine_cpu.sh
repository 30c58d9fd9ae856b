#!/bin/bash
# What the saver costs under Wine, run by hand (not by the test command):
#   bench/wine_cpu.sh [--seconds N] [--depth 24|8] [--forms full,dialog,preview]
#                     [--sizes WxH,...] [--host preview_host.exe] [SAVER.scr ...]
# Runs each saver given (default: the win32 build's) on its own Xvfb, N seconds each (default
# 20), in the forms asked for (default all three):
#   full     /s at 1920 x 1080 and 3840 x 2160 (--sizes picks others), at 24 and at 8 bits
#            (--depth picks one), with 3 + 5 sprites and colours fixed, and 10 + 20 sprites
#            with colours fixed and turning; after each size past the first, what 10 + 20
#            turning costs there as a multiple of the first size's figure;
#   dialog   the settings dialog (/c) with 10 + 20 sprites turning, at 1920 x 1080 and at
#            3840 x 2160, 24 bits;
#   preview  the 152 x 112 preview inside the test host (preview_host.exe, /p) with 10 + 20
#            sprites turning, at 1920 x 1080, 24 bits.
# Prints per run the saver process's CPU share of one core (utime + stime from
# /proc/PID/stat), its steady (median) and peak resident size (VmRSS sampled twice a second,
# and VmHWM), and for the full screen the CPU time of one palette step: the extra CPU of the
# turning run over the fixed one with the same sprites, per hue step taken (the hue starts at 0
# and is stored on close, so its value counts the steps).
# The 8-bit screen runs in a prefix that shows it as a palette device does (private colour
# map, no client-side surface), as the end-to-end palette test does.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib.sh"

seconds=20
depths=(24 8)
forms=full,dialog,preview
sizes=1920x1080,3840x2160
host=$root/build/win32/tests/win32/programs/preview_host.exe
savers=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --depth) depths=("$2"); shift 2 ;;
        --forms) forms=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --host) host=$(realpath "$2"); shift 2 ;;
        -h | --help) sed -n '2,24p' "$0"; exit 0 ;;
        *) savers+=("$(realpath "$1")"); shift ;;
    esac
done
[ ${#savers[@]} -gt 0 ] || savers=("$root/build/win32/saver/win32/Orrelin.scr")
for saver in "${savers[@]}"; do
    [ -f "$saver" ] || { echo "no saver at $saver" >&2; exit 2; }
done
if [[ ",$forms," == *",preview,"* ]] && [ ! -f "$host" ]; then
    echo "no preview host at $host" >&2
    exit 2
fi
for tool in wine wineserver Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 2; }
done

work=$root/build/win32/bench/wine-cpu
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
key='HKCU\Software\Tessaline\Orrelin'
ticks=$(getconf CLK_TCK)

cleanup() {
    wineserver -k 2>/dev/null
    orrelin_stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# use_prefix <depth>: selects (and makes once) the prefix for that screen depth.
use_prefix() {
    export WINEPREFIX=$work/prefix$1
    [ -f "$WINEPREFIX/.orrelin-bench" ] && return 0
    mkdir -p "$WINEPREFIX"
    DISPLAY= wineboot -i >/dev/null 2>&1
    wineserver -w
    local program
    for program in Orrelin.scr preview_host.exe; do
        wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed \
            /d N /f >/dev/null 2>&1
    done
    if [ "$1" = 8 ]; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v ClientSideGraphics /d N /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v PrivateColorMap /d Y /f >/dev/null 2>&1
    fi
    wineserver -w
    touch "$WINEPREFIX/.orrelin-bench"
}

# saver_pid: the Windows process of this prefix named Orrelin.scr (other prefixes may run one).
saver_pid() {
    local pid
    for pid in $(pgrep -x Orrelin.scr); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid"
            return 0
        fi
    done
    return 1
}

cpu_ticks() {
    # Fields after the parenthesised name: utime and stime are the 12th and 13th.
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

status_kb() {
    awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# run <saver> <large> <small> <animate> [form]: prints "cpu% steadyKB peakKB hueSteps
# cpuTicks"; form is /s (default), /c or preview.
run() {
    local saver=$1 form=${5:-/s} pid="" i start end samples=() steady peak hue
    wine reg add "$key" /v "sprite 1 count" /t REG_DWORD /d "$2" /f >/dev/null 2>&1
    wine reg add "$key" /v "sprite 2 count" /t REG_DWORD /d "$3" /f >/dev/null 2>&1
    wine reg add "$key" /v "animate color" /t REG_DWORD /d "$4" /f >/dev/null 2>&1
    wine reg add "$key" /v hue /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    mkdir -p "$work/run"
    cp "$saver" "$work/run/Orrelin.scr"
    xdotool mousemove 960 540
    case "$form" in
        preview)
            cp "$host" "$work/run/preview_host.exe"
            # The host keeps its monitor open well past the measurement, then closes it.
            local scr_path picture_path
            scr_path=$(winepath -w "$work/run/Orrelin.scr" 2>/dev/null | tr -d '\r')
            picture_path=$(winepath -w "$work/run/preview.ppm" 2>/dev/null | tr -d '\r')
            (cd "$work/run" && exec wine preview_host.exe "$scr_path" "$picture_path" \
                $(((seconds + 15) * 1000))) >/dev/null 2>&1 &
            ;;
        *) (cd "$work/run" && exec wine Orrelin.scr "$form") >/dev/null 2>&1 & ;;
    esac
    for ((i = 0; i < 120 && ${#pid} == 0; i++)); do
        sleep 0.25
        pid=$(saver_pid) || pid=""
    done
    [ -n "$pid" ] || { echo "the saver did not start" >&2; return 1; }
    sleep 3  # past start-up: the sprites are decoded and the first frames shown
    start=$(cpu_ticks "$pid")
    for ((i = 0; i < seconds * 2; i++)); do
        sleep 0.5
        samples+=("$(status_kb "$pid" VmRSS)")
    done
    end=$(cpu_ticks "$pid")
    peak=$(status_kb "$pid" VmHWM)
    steady=$(printf '%s\n' "${samples[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    if [ "$form" = /s ]; then
        xdotool key Escape
    else
        # Only the full screen's hue counts steps; the other forms are simply ended.
        wineserver -k 2>/dev/null
    fi
    for ((i = 0; i < 40; i++)); do
        [ -d "/proc/$pid" ] || break
        sleep 0.25
    done
    wineserver -w
    hue=$(wine reg query "$key" /v hue 2>/dev/null | tr -d '\r' | awk '$1 == "hue" { print $3 }')
    echo "$(awk -v t=$((end - start)) -v hz="$ticks" -v s="$seconds" \
        'BEGIN { printf "%.1f", 100 * t / hz / s }') $steady $peak $((hue)) $((end - start))"
}

# One palette step's CPU time in ms: (turning - fixed) ticks over the steps taken.
step_ms() {
    awk -v on="$1" -v off="$2" -v steps="$3" -v hz="$ticks" -v s="$seconds" \
        'BEGIN { if (steps > 0) printf "%.2f", 1000 * (on - off) / hz / steps; else print "-" }'
}

wanted() { [[ ",$forms," == *",$1,"* ]]; }
row() { printf '%-10s %-9s %-17s %7s %9s %9s %7s %9s\n' "$@"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

row saver display "form/sprites" "cpu%" steadyMB peakMB steps "step ms"
for saver in "${savers[@]}"; do
    name=$(basename "$(dirname "$saver")")
    [ "$name" = win32 ] || name=$(basename "$saver" .scr)
    if wanted full; then
        for depth in "${depths[@]}"; do
            use_prefix "$depth"
            first_cpu=""
            for size in ${sizes//,/ }; do
                orrelin_start_xvfb "${size}x$depth" || exit 1
                read -r cpu_d steady_d peak_d _ _ < <(run "$saver" 3 5 0)
                read -r cpu_f steady_f peak_f _ ticks_f < <(run "$saver" 10 20 0)
                read -r cpu_a steady_a peak_a steps_a ticks_a < <(run "$saver" 10 20 1)
                orrelin_stop_xvfb
                wineserver -k 2>/dev/null
                display="$depth-bit"
                [ "$size" = 1920x1080 ] || display="$depth-bit ${size#*x}p"
                row "$name" "$display" "full 3+5 off" "$cpu_d" "$(mb "$steady_d")" \
                    "$(mb "$peak_d")" - -
                row "$name" "$display" "full 10+20 off" "$cpu_f" "$(mb "$steady_f")" \
                    "$(mb "$peak_f")" - -
                row "$name" "$display" "full 10+20 on" "$cpu_a" "$(mb "$steady_a")" \
                    "$(mb "$peak_a")" "$steps_a" "$(step_ms "$ticks_a" "$ticks_f" "$steps_a")"
                if [ -z "$first_cpu" ]; then
                    first_cpu=$cpu_a
                    first_size=$size
                else
                    echo "$name $depth-bit: 10+20 on at $size costs $(awk -v a="$cpu_a" \
                        -v b="$first_cpu" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }') times $first_size's"
                fi
            done
        done
    fi
    use_prefix 24
    for size in 1920x1080 3840x2160; do
        for form in dialog preview; do
            wanted "$form" || continue
            # The preview's monitor is the same at any screen size: measured at 1080p only.
            [ "$form" = preview ] && [ "$size" != 1920x1080 ] && continue
            orrelin_start_xvfb "${size}x24" || exit 1
            flag=/c
            [ "$form" = preview ] && flag=preview
            read -r cpu steady peak _ _ < <(run "$saver" 10 20 1 "$flag")
            orrelin_stop_xvfb
            wineserver -k 2>/dev/null
            row "$name" "${size#*x}p" "$form 10+20 on" "$cpu" "$(mb "$steady")" "$(mb "$peak")" - -
        done
    done
done
