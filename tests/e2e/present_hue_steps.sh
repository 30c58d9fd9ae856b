#!/bin/bash
# After a run of hue steps the screen shows what a stage composed from scratch in the final
# colours shows, on a true-colour and on an 8-bit palette display (1920 x 1080 under Wine):
# the steps recolour through the present path (true colour) or the palette animation (8-bit)
# without composing again, and that must not leave any pixel behind. hue_steps.exe does the
# steps and the fresh stage; this script takes the screenshots and compares them.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/saver_env.bash"
program=$e2e_programs/hue_steps.exe
[ -f "$program" ] || e2e_fail "no $program (build the win32 preset first)"

# await <file> <seconds>: true once the file exists.
await() {
    local i
    for ((i = 0; i < $2 * 4; i++)); do
        [ -f "$1" ] && return 0
        sleep 0.25
    done
    return 1
}

# compare_steps <depth> <prefix name>
compare_steps() {
    local depth=$1 work pid changed lit status
    e2e_setup "$2"
    [ "$depth" = 8 ] && e2e_palette_prefix
    e2e_xvfb "1920x1080x$depth"
    work=$e2e_work
    cp "$program" "$work/hue_steps.exe"
    (cd "$work" && exec wine hue_steps.exe 40) &
    pid=$!
    e2e_pids+=("$pid")
    await "$work/stepped.flag" 60 || e2e_fail "$depth-bit: the steps did not finish"
    e2e_window_shot '^Hue steps$' "$work/stepped.png" || e2e_fail "$depth-bit: no screenshot"
    touch "$work/shot1.done"
    await "$work/fresh.flag" 30 || e2e_fail "$depth-bit: no fresh stage"
    e2e_window_shot '^Hue steps$' "$work/fresh.png" || e2e_fail "$depth-bit: no screenshot"
    touch "$work/shot2.done"
    e2e_wait_exit "$pid" 20 || e2e_fail "$depth-bit: hue_steps.exe did not end"
    status=$e2e_status
    [ "$status" -eq 0 ] || e2e_fail "$depth-bit: hue_steps.exe ended with $status"

    lit=$(e2e_lit_pixels "$work/fresh.png")
    changed=$(compare -metric AE "$work/stepped.png" "$work/fresh.png" null: 2>&1)
    echo "$depth-bit: $lit lit pixels, $changed differ between the stepped and the fresh stage"
    # Large counts come in exponent notation.
    awk -v lit="$lit" 'BEGIN { exit !(lit >= 1920 * 1080 / 4) }' ||
        e2e_fail "$depth-bit: the colour bands are missing ($lit lit pixels)"
    [ "$changed" = 0 ] || e2e_fail "$depth-bit: $changed pixels differ after the hue steps"
    e2e_cleanup
    e2e_xvfb_pid=""
    e2e_pids=()
}

compare_steps 24 present-hue-24
compare_steps 8 present-hue-8
echo "hue steps show what a fresh composition shows on both display kinds"
