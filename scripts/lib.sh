# Shared by the scripts: option handling, the build folder, package set-up and a private X
# display.
# Source it; it defines functions only.

orrelin_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the build, the tests and the run command use, on Debian 12.
orrelin_packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev
    libgmock-dev libbenchmark-dev libpng-dev mingw-w64 g++-mingw-w64-i686-posix wine wine32
    fonts-wine xvfb xauth xdotool imagemagick ffmpeg gifsicle python3-pil file libx11-dev
    libxext-dev libsdl2-dev libxfixes-dev xscreensaver xscreensaver-data libxml2-utils procps
    pkg-config libavcodec-dev libavformat-dev libswscale-dev)

# The lint suite's formatter.
orrelin_packages+=(clang-format)

# The release files (scripts/package.sh) and their tests.
orrelin_packages+=(dpkg-dev lintian nsis zip unzip desktop-file-utils)

orrelin_log() { printf '== %s\n' "$*"; }

# Prints the running script's usage: its header comment, from the second line to the first
# line that is not a comment.
orrelin_usage() {
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
}

# The end of a script's option loop, for an option it does not take itself: -h and --help
# print the usage and exit 0, anything else is refused (exit 2).
orrelin_other_option() {
    case "$1" in
        -h | --help) orrelin_usage; exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
}

# The folder the builds go to, made and given as an absolute path: ORRELIN_BUILD_ROOT
# (relative to the repository), else build/.
orrelin_build_root() {
    local root=${ORRELIN_BUILD_ROOT:-$orrelin_root/build}
    mkdir -p "$root" && (cd "$root" && pwd)
}

# The package's dpkg name: wine32 exists for i386 only.
orrelin_dpkg_name() {
    if [ "$1" = wine32 ] && [ "$(dpkg --print-architecture)" != i386 ]; then
        echo wine32:i386
    else
        echo "$1"
    fi
}

# Installs whichever packages are missing (as root, or through sudo).
orrelin_ensure_packages() {
    local missing=() pkg name
    if ! command -v dpkg-query >/dev/null 2>&1; then
        orrelin_log "no dpkg here: not checking packages"
        return 0
    fi
    for pkg in "${orrelin_packages[@]}"; do
        name=$(orrelin_dpkg_name "$pkg")
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" != installed ]; then
            missing+=("$name")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "missing packages (${missing[*]}) and neither root nor sudo to install them" >&2
            return 1
        fi
        sudo=sudo
    fi
    orrelin_log "installing ${missing[*]}"
    if [[ " ${missing[*]} " == *":i386 "* ]] &&
        ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386 || return 1
    fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" || return 1
}

# Puts Wine's own fonts into a prefix's windows/Fonts (files already there are kept). Without
# them dialogs fall back to other faces and the caption buttons' symbol font is missing.
orrelin_wine_fonts() {
    local fonts=/usr/share/wine/fonts target=$1/drive_c/windows/Fonts
    if [ ! -d "$fonts" ]; then
        echo "no Wine fonts in $fonts (package fonts-wine)" >&2
        return 1
    fi
    mkdir -p "$target" && cp -n "$fonts"/* "$target"/
}

# Starts Xvfb on a free display number with the given screen (WxHxD) and exports DISPLAY;
# further arguments go to Xvfb.
# The server's process id is left in orrelin_xvfb_pid; orrelin_stop_xvfb ends it.
orrelin_xvfb_pid=""
orrelin_start_xvfb() {
    local screen=$1 fifo number=""
    shift
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/orrelin-xvfb.XXXXXX")
    mkfifo "$fifo" || return 1
    Xvfb -displayfd 8 -screen 0 "$screen" -nolisten tcp -noreset "$@" 8>"$fifo" >/dev/null 2>&1 &
    orrelin_xvfb_pid=$!
    read -r -t 20 number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "Xvfb did not start" >&2
        orrelin_stop_xvfb
        return 1
    fi
    export DISPLAY=:$number
}

# Ends a program this shell started in the background (nothing when the id is empty).
orrelin_end_process() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null
        wait "$1" 2>/dev/null
    fi
}

orrelin_stop_xvfb() {
    orrelin_end_process "$orrelin_xvfb_pid"
    orrelin_xvfb_pid=""
}

# Parallel build jobs: one per core, but no more than memory allows (about 1.5 GB a job).
orrelin_jobs() {
    local cores memory_kb by_memory
    cores=$(nproc 2>/dev/null || echo 2)
    memory_kb=$(awk '/MemAvailable/ {print $2}' /proc/meminfo 2>/dev/null)
    by_memory=$(( ${memory_kb:-4000000} / 1500000 ))
    [ "$by_memory" -lt 1 ] && by_memory=1
    [ "$by_memory" -lt "$cores" ] && cores=$by_memory
    echo "$cores"
}
