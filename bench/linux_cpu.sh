#!/bin/bash
# A benchmark run by hand, not by the test command: the native program against Orrelin.scr
# under Wine, on the same Xvfb screen with 10 large + 20 small sprites and colour animation on,
# at 1920x1080x24 and then at 3840x2160x24 (--sizes picks others), where both run at stage
# scale 2. For each it reports, over MEASURE seconds after a WARMUP, the saver process's share
# of one core (utime + stime from /proc), the X server's share, and the resident size (VmRSS)
# at the start and the end of the measurement and its largest step; after each size past the
# first, each program's share there as a multiple of its share at the first size.
# With --files LARGE,SMALL both run with these sprite files in place of the built-in sprites
# (bench/sprite_gifs.py writes two 256-colour GIFs of 40 frames for it).
# At each size the same screen then measures `orrelin --root` and two stock XScreenSaver hacks
# drawing on the root window with their own defaults (swirl and popsquares, from the
# xscreensaver-data package), and prints what the saver is held to: orrelin's share of a core,
# and orrelin with the X server against swirl with it.
#   bench/linux_cpu.sh [--seconds MEASURE] [--warmup WARMUP] [--sizes WxH,...] [--no-wine]
#                      [--files LARGE,SMALL]
# Builds the native-release program (and uses build/win32's Orrelin.scr when it exists).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$orrelin_root" || exit 1

measure=20
warmup=3
wine=1
sizes=1920x1080,3840x2160
files=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) measure=$2; shift 2 ;;
        --warmup) warmup=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --no-wine) wine=0; shift ;;
        --files) files=$2; shift 2 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done

hacks=/usr/libexec/xscreensaver
for hack in swirl popsquares; do
    if [ ! -x "$hacks/$hack" ]; then
        echo "no $hacks/$hack: install xscreensaver-data" >&2
        exit 2
    fi
done

cmake --preset native-release >/dev/null || exit 1
cmake --build --preset native-release -j 4 --target orrelin >/dev/null || exit 1
program=$orrelin_root/build/native-release/saver/x11/orrelin
scr=$orrelin_root/build/win32/saver/win32/Orrelin.scr

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]+"${pids[@]}"}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    orrelin_stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY
hertz=$(getconf CLK_TCK)

ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
rss_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# measure_process NAME PID: samples for $measure seconds, prints one line of figures and
# leaves the process's share of a core in $share and the X server's in $xshare.
measure_process() {
    local name=$1 pid=$2 start end xstart xend i rss first="" last="" step=0 previous=""
    sleep "$warmup"
    start=$(ticks_of "$pid")
    xstart=$(ticks_of "$orrelin_xvfb_pid")
    for ((i = 0; i < measure; i++)); do
        rss=$(rss_of "$pid")
        [ -z "$first" ] && first=$rss
        if [ -n "$previous" ]; then
            local delta=$((rss - previous))
            [ "${delta#-}" -gt "$step" ] && step=${delta#-}
        fi
        previous=$rss
        sleep 1
    done
    last=$(rss_of "$pid")
    end=$(ticks_of "$pid")
    xend=$(ticks_of "$orrelin_xvfb_pid")
    share=$(awk -v t=$((end - start)) -v hz="$hertz" -v s="$measure" \
        'BEGIN { printf "%.2f", 100 * t / hz / s }')
    xshare=$(awk -v t=$((xend - xstart)) -v hz="$hertz" -v s="$measure" \
        'BEGIN { printf "%.2f", 100 * t / hz / s }')
    awk -v n="$name" -v t=$((end - start)) -v x=$((xend - xstart)) -v hz="$hertz" \
        -v s="$measure" -v a="$first" -v b="$last" -v d="$step" 'BEGIN {
        printf "%-40s CPU %5.2f %% of a core   X server %5.2f %%   RSS %d -> %d kB (largest step %d kB)\n",
            n, 100 * t / hz / s, 100 * x / hz / s, a, b, d }'
}

# root_run NAME COMMAND...: runs a program on the root window and measures it.
root_run() {
    local name=$1
    shift
    "$@" >/dev/null 2>&1 &
    pids=($!)
    measure_process "$name" "${pids[0]}"
    kill "${pids[0]}"
    wait "${pids[0]}" 2>/dev/null
    pids=()
}

# against_hacks SIZE: orrelin --root beside swirl and popsquares on the same screen.
against_hacks() {
    local own own_x swirl_sum
    root_run "orrelin --root$with, $1" "$program" --root --large 10 --small 20 \
        ${ORRELIN_BENCH_COLOR:---animate} --large-file "$large_file" --small-file "$small_file"
    own=$share own_x=$xshare
    root_run "swirl -root, $1" "$hacks/swirl" -root
    swirl_sum=$(awk -v a="$share" -v b="$xshare" 'BEGIN { print a + b }')
    root_run "popsquares -root, $1" "$hacks/popsquares" -root
    awk -v a="$own" -v x="$own_x" -v s="$swirl_sum" -v size="$1" 'BEGIN {
        printf "orrelin --root at %s: %.2f %% of a core; with the X server %.2f of swirl with it (goals at 1920x1080: at most 1.2 %% and 0.6)\n",
            size, a, (s > 0 ? (a + x) / s : 0) }'
}

# ratio NAME SHARE FIRST: the share as a multiple of the first size's.
ratio() {
    awk -v n="$1" -v a="$2" -v b="$3" -v size="$size" -v first="$first_size" 'BEGIN {
        if (b > 0) printf "%s at %s: %.2f times its share at %s\n", n, size, a / b, first }'
}

large_file=""
small_file=""
with=""
if [ -n "$files" ]; then
    large_file=$(realpath "${files%%,*}") && small_file=$(realpath "${files#*,}") || exit 2
    with=" + files"
fi
export HOME=$work XDG_CONFIG_HOME=$work/config
first_size=""
for size in ${sizes//,/ }; do
    orrelin_start_xvfb "${size}x24" || exit 1
    "$program" --window --large 10 --small 20 ${ORRELIN_BENCH_COLOR:---animate} \
        --large-file "$large_file" --small-file "$small_file" &
    pids=($!)
    measure_process "orrelin --window$with, $size" "${pids[0]}"
    native_share=$share
    kill "${pids[0]}"
    wait "${pids[0]}"
    pids=()

    wine_share=""
    if [ "$wine" -eq 1 ] && [ -f "$scr" ]; then
        export WINEPREFIX=$orrelin_root/build/win32/wineprefix WINEDEBUG=-all
        "$orrelin_root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --setup-only >/dev/null || exit 1
        key='HKCU\Software\Tessaline\Orrelin'
        for value in "sprite 1 count=10" "sprite 2 count=20" "animate color=1" "speed=1"; do
            wine reg add "$key" /v "${value%=*}" /t REG_DWORD /d "${value#*=}" /f >/dev/null 2>&1
        done
        for value in "sprite 1 file=$large_file" "sprite 2 file=$small_file"; do
            path=${value#*=}
            [ -n "$path" ] && path=$(winepath -w "$path" 2>/dev/null | tr -d '\r')
            wine reg add "$key" /v "${value%=*}" /t REG_SZ /d "$path" /f >/dev/null 2>&1
        done
        wine "$scr" /s >/dev/null 2>&1 &
        pids=($!)
        # The saver's own process: of those naming Orrelin.scr (launcher, loader) in this
        # prefix (other checkouts may run one too), the largest.
        sleep 3
        scr_pid=""
        largest=0
        for pid in $(pgrep -f 'Orrelin.scr'); do
            tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" ||
                continue
            rss=$(rss_of "$pid")
            if [ "${rss:-0}" -gt "$largest" ]; then
                largest=$rss
                scr_pid=$pid
            fi
        done
        if [ -n "$scr_pid" ]; then
            measure_process "Orrelin.scr /s under Wine$with, $size" "$scr_pid"
            wine_share=$share
        else
            echo "Orrelin.scr did not start under Wine"
        fi
        wineserver -k 2>/dev/null
        # The prefix is the run command's too: it goes on with the built-in sprites.
        for value in "sprite 1 file" "sprite 2 file"; do
            wine reg delete "$key" /v "$value" /f >/dev/null 2>&1
        done
        pids=()
    else
        echo "Orrelin.scr under Wine: skipped (no build/win32 saver, or --no-wine)"
    fi
    against_hacks "$size"
    orrelin_stop_xvfb

    if [ -z "$first_size" ]; then
        first_size=$size
        first_native=$native_share
        first_wine=$wine_share
    else
        ratio "orrelin --window" "$native_share" "$first_native"
        [ -n "$wine_share" ] && ratio "Orrelin.scr /s under Wine" "$wine_share" "${first_wine:-0}"
    fi
done
