# Shared by the Linux program's end-to-end scripts (tests/e2e/linux_*.sh); sourced, defines
# functions. Each script gets a private X screen and a private HOME, and leaves neither behind.
# The programs come from the command line (ctest passes them) or from build/native.

linux_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$linux_root/scripts/lib.sh"
linux_build=${ORRELIN_NATIVE_BUILD:-$linux_root/build/native}
linux_pids=()

linux_fail() {
    echo "FAIL: $*"
    exit 1
}

linux_skip() {
    echo "$*"
    exit 77
}

linux_cleanup() {
    local pid
    for pid in "${linux_pids[@]+"${linux_pids[@]}"}"; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    orrelin_stop_xvfb
    [ -n "${linux_work:-}" ] && rm -rf "$linux_work"
}

# linux_setup SCREEN TOOL...: checks the tools, starts Xvfb on SCREEN (WxHxD, "" for none) and
# makes $linux_work (readable by every user) with a private HOME in $linux_work/home.
linux_setup() {
    local screen=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || linux_skip "$tool is not installed; skipped"
    done
    linux_work=$(mktemp -d /tmp/orrelin-e2e.XXXXXX)
    chmod 755 "$linux_work"
    mkdir -p "$linux_work/home"
    export HOME=$linux_work/home XDG_CONFIG_HOME=$linux_work/home/.config
    trap linux_cleanup EXIT
    trap 'exit 143' TERM
    if [ -n "$screen" ]; then
        unset DISPLAY
        orrelin_start_xvfb "$screen" || linux_fail "Xvfb did not start"
    fi
    # A sanitizer finding must not pass for an ordinary exit status. SDL's audio starts D-Bus
    # where a display is set, and D-Bus keeps one buffer for the life of the process.
    export ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=halt_on_error=1:exitcode=86
    export LSAN_OPTIONS=suppressions=$linux_root/tests/x11/lsan.supp
}

# linux_wait_exit PID MILLISECONDS: the process's exit status, or 255 when it still runs.
linux_wait_exit() {
    local pid=$1 waited=0
    while [ "$waited" -le "$2" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            return $?
        fi
        sleep 0.02
        waited=$((waited + 20))
    done
    return 255
}

# linux_segments_of PID: shared-memory segments the process made that still exist.
linux_segments_of() {
    awk -v pid="$1" 'NR > 1 && $5 == pid { n++ } END { print n + 0 }' /proc/sysvipc/shm
}

# linux_lit_pixels PNG: pixels that are not black.
linux_lit_pixels() {
    convert "$1" -colorspace gray -threshold 2% -format '%[fx:int(mean*w*h+0.5)]' info:
}

# linux_machine_lock NAME: waits (up to 15 minutes) until no other test on this machine holds
# the lock NAME, then holds it until the script ends; its descriptor is in linux_lock_fd. For
# what a machine has only once: the nobody user's screen-saver daemon, the installed package.
# A program that may outlive the script is started with {linux_lock_fd}>&-, so it does not
# keep the lock.
linux_lock_fd=""
linux_machine_lock() {
    local folder=/run/lock
    [ -d "$folder" ] || folder=/tmp
    exec {linux_lock_fd}>>"$folder/orrelin-$1.lock" || linux_fail "cannot open the lock $1"
    flock -w 900 "$linux_lock_fd" || linux_fail "another test held the lock $1 for 15 minutes"
}
