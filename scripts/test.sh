#!/bin/bash
# The test command: builds everything and runs every test.
#
#   scripts/test.sh [--only lint,native,win32,fuzz,bench,e2e,package] [--no-bench]
#                   [--fuzz-seconds N] [--jobs N]
#
# On a fresh Debian 12 (as root or with sudo) it first installs what is missing. Then:
#   lint    scripts/lint.sh: clang-format over the tree, the include rule and its checker
#   native  preset native (Debug, ASan+UBSan): build, ctest: the unit tests and the scripts of
#           tests/e2e/ that the native build registers (the oracles, the Linux program's)
#   win32   preset win32 (mingw i686): build, check Orrelin.scr's size and imports, ctest
#           under Wine (all but the e2e and package labels)
#   fuzz    preset fuzz (clang, libFuzzer): build, a short run of every build/fuzz/**/*_fuzz
#           over its seeds in fuzz/corpus/<name without _fuzz>/
#   bench   preset native-release: build, a brief run of every build/native-release/**/*_bench
#   e2e     the win32 build's ctest label e2e: the scripts of tests/e2e/ that run Orrelin.scr
#           under Wine, one at a time
#   package scripts/package.sh (the .deb, the Windows setup program and zip), then the win32
#           build's ctest label package: the scripts of tests/package/ on them
# Every build is configured with -DORRELIN_WERROR=ON. A script's exit status 0 passes, 77 skips
# (the reason is its last line), anything else fails; an oracle that cannot run fails.
# ORRELIN_BUILD_ROOT=DIR builds in DIR/<preset> instead of build/<preset> (DIR relative to the
# repository).
# Every suite's result is listed at the end, followed by the line "N passed, M failed".
# The exit status is non-zero when anything failed.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$orrelin_root" || exit 1

only="lint,native,win32,fuzz,bench,e2e,package"
run_bench=1
fuzz_seconds=30
parallel=""
while [ $# -gt 0 ]; do
    case "$1" in
        --only) only=$2; shift 2 ;;
        --no-bench) run_bench=0; shift ;;
        --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
        --jobs) parallel=$2; shift 2 ;;
        -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
            exit 0 ;;
        *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    esac
done
parallel=${parallel:-$(orrelin_jobs)}
for group in ${only//,/ }; do
    case "$group" in
        lint|native|win32|fuzz|bench|e2e|package) ;;
        *) echo "unknown suite group in --only: $group" >&2; exit 2 ;;
    esac
done
# ORRELIN_BUILD_ROOT moves the four build folders (default build/<preset>).
build_root=${ORRELIN_BUILD_ROOT:-$orrelin_root/build}
logs=$build_root/test-logs
mkdir -p "$logs"
build_root=$(cd "$build_root" && pwd)  # relative to the repository, made absolute
logs=$build_root/test-logs

passed=()
failed=()
skipped=()
pass() { passed+=("$1"); printf 'PASS %s\n' "$1"; }
fail() { failed+=("$1"); printf 'FAIL %s%s\n' "$1" "${2:+: $2}"; }
skip() { skipped+=("$1"); printf 'SKIP %s: %s\n' "$1" "$2"; }
wanted() { [[ ",$only," == *",$1,"* ]]; }

cleanup() {
    orrelin_stop_xvfb
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# configure_and_build <preset> [target]: false (and the failure recorded) when either step
# fails.
configure_and_build() {
    local preset=$1 target=${2:-all}
    orrelin_log "configure $preset"
    if ! cmake --preset "$preset" -B "$build_root/$preset" -DORRELIN_WERROR=ON \
        >"$logs/$preset-configure.log" 2>&1; then
        tail -n 40 "$logs/$preset-configure.log"
        fail "$preset build" "configure failed, see $logs/$preset-configure.log"
        return 1
    fi
    orrelin_log "build $preset (-j$parallel)"
    # Progress lines go to the log only; warnings and errors show.
    cmake --build "$build_root/$preset" -j "$parallel" --target "$target" 2>&1 | tee "$logs/$preset-build.log" |
        grep -v '^\[[0-9]*/[0-9]*\] '
    local status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ]; then
        fail "$preset build" "see $logs/$preset-build.log"
        return 1
    fi
    pass "$preset build"
}

# run_ctest <preset> <group> <jobs> [selection...]: the build's tests (those that ctest's
# selection options pick, e.g. -L e2e), each listed under the group as ctest judged it.
run_ctest() {
    local preset=$1 group=$2 jobs=$3 status
    shift 3
    local report=$logs/$group-ctest.xml
    local failed_list=$build_root/$preset/Testing/Temporary/LastTestsFailed.log
    rm -f "$report" "$failed_list"  # ctest leaves the list of an earlier run when all pass
    orrelin_log "ctest $preset${*:+ $*}"
    ctest --test-dir "$build_root/$preset" -j "$jobs" --no-tests=error --output-on-failure \
        --output-junit "$report" "$@" 2>&1 | tee "$logs/$group-ctest.log"
    status=${PIPESTATUS[0]}
    if [ ! -s "$report" ]; then
        fail "$group tests" "ctest wrote no report (status $status)"
        return
    fi
    local results
    results=$(/usr/bin/python3 scripts/ctest_results.py "$report" "$failed_list")
    if [ -z "$results" ]; then
        fail "$group tests" "no tests found"
        return
    fi
    local state name reason any_failed=0
    while read -r state name reason; do
        case "$state" in
            passed) pass "$group/$name" ;;
            skipped) skip "$group/$name" "$reason" ;;
            *) fail "$group/$name"; any_failed=1 ;;
        esac
    done <<<"$results"
    if [ "$status" -ne 0 ] && [ "$any_failed" -eq 0 ]; then
        fail "$group tests" "ctest exited with status $status"
    fi
}

# The shipped file: a 32-bit GUI program below 8 MB (it carries every animation at both stage
# scales) that needs nothing but the system's own libraries.
check_shipped_scr() {
    local scr=$build_root/win32/saver/win32/Orrelin.scr bad size
    if [ ! -f "$scr" ]; then
        fail "win32/Orrelin.scr" "not built"
        return
    fi
    if ! file "$scr" | grep -q 'PE32 executable (GUI) Intel 80386'; then
        fail "win32/Orrelin.scr" "not a 32-bit GUI program: $(file -b "$scr")"
        return
    fi
    size=$(stat -c %s "$scr")
    if [ "$size" -ge $((8 * 1024 * 1024)) ]; then
        fail "win32/Orrelin.scr" "$size bytes, not below 8 MB"
        return
    fi
    bad=$(i686-w64-mingw32-objdump -p "$scr" | awk '/DLL Name:/ {print $3}' |
        grep -viE '^(kernel32|user32|gdi32|advapi32|winmm|msvfw32|comctl32|shell32|msvcrt|ole32|oleaut32|imm32|comdlg32|version|shlwapi|uxtheme)\.dll$')
    if [ -n "$bad" ]; then
        fail "win32/Orrelin.scr" "imports non-system libraries: ${bad//$'\n'/ }"
        return
    fi
    pass "win32/Orrelin.scr"
}

# running_of <pid>...: how many of these background jobs still run (Xvfb is one too).
running_of() {
    local count=0 pid
    for pid in $(jobs -rp); do
        [[ " $* " == *" $pid "* ]] && count=$((count + 1))
    done
    echo "$count"
}

run_fuzzers() {
    local fuzzers=() binary
    while IFS= read -r binary; do
        fuzzers+=("$binary")
    done < <(find "$build_root/fuzz" -type f -perm -u+x -name '*_fuzz' -not -path '*/CMakeFiles/*' |
        sort)
    if [ ${#fuzzers[@]} -eq 0 ]; then
        fail "fuzz" "the fuzz build has no *_fuzz programs"
        return
    fi
    local work=$build_root/fuzz/smoke
    rm -rf "$work"
    mkdir -p "$work"
    orrelin_log "fuzzing ${#fuzzers[@]} harnesses for ${fuzz_seconds}s each, $parallel at a time"
    local pids=() names=() i name seeds
    for binary in "${fuzzers[@]}"; do
        name=$(basename "$binary")
        seeds=$orrelin_root/fuzz/corpus/${name%_fuzz}
        mkdir -p "$work/$name/corpus"
        # New inputs go to a scratch corpus; the committed seeds are only read. Both are given
        # relative to the harness's own folder, as a user types them: a harness must not
        # depend on the directory it starts in.
        (
            cd "$work/$name" || exit 1
            args=(-max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048
                -print_final_stats=1 -artifact_prefix="$work/$name/" corpus)
            [ -d "$seeds" ] && args+=("$(realpath --relative-to=. "$seeds")")
            exec timeout $((fuzz_seconds + 120)) "$binary" "${args[@]}"
        ) >"$work/$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
        while [ "$(running_of "${pids[@]}")" -ge "$parallel" ]; do
            wait -n 2>/dev/null || true
        done
    done
    for i in "${!pids[@]}"; do
        name=${names[$i]}
        if wait "${pids[$i]}"; then
            pass "fuzz/$name"
        else
            tail -n 30 "$work/$name.log"
            fail "fuzz/$name" "see $work/$name.log"
        fi
    done
}

run_benchmarks() {
    local benches=() binary name
    while IFS= read -r binary; do
        benches+=("$binary")
    done < <(find "$build_root/native-release" -type f -perm -u+x -name '*_bench' \
        -not -path '*/CMakeFiles/*' | sort)
    if [ ${#benches[@]} -eq 0 ]; then
        fail "bench" "the native-release build has no *_bench programs"
        return
    fi
    for binary in "${benches[@]}"; do
        name=$(basename "$binary")
        orrelin_log "benchmark $name"
        if timeout 600 "$binary" --benchmark_min_time=0.05 2>&1 | tee "$logs/$name.log"; then
            pass "bench/$name"
        else
            fail "bench/$name" "see $logs/$name.log"
        fi
    done
}

started=$(date +%s)
# Every step shows the minutes and seconds since the start.
orrelin_log() {
    local spent=$(($(date +%s) - started))
    printf '== [%d:%02d] %s\n' $((spent / 60)) $((spent % 60)) "$*"
}
if ! orrelin_ensure_packages; then
    fail "set-up" "packages could not be installed"
fi

if [ -z "${DISPLAY:-}" ] && wanted e2e; then
    if orrelin_start_xvfb 1920x1080x24; then
        orrelin_log "Xvfb on $DISPLAY"
    else
        fail "set-up" "Xvfb did not start"
    fi
fi

if wanted lint; then
    for check in format includes checker; do
        orrelin_log "lint $check"
        if scripts/lint.sh "$check" >"$logs/lint-$check.log" 2>&1; then
            pass "lint/$check"
        else
            tail -n 30 "$logs/lint-$check.log"
            fail "lint/$check" "see $logs/lint-$check.log"
        fi
    done
else
    skip "lint" "not in --only"
fi

if wanted native; then
    configure_and_build native && run_ctest native native "$parallel"
else
    skip "native" "not in --only"
fi

win32_built=0
if wanted win32; then
    # The Wine tests take turns on one prefix; a single ctest job keeps their timings honest.
    if configure_and_build win32; then
        win32_built=1
        check_shipped_scr
        run_ctest win32 win32 1 -LE '^(e2e|package)$'
    fi
else
    skip "win32" "not in --only"
fi

if wanted fuzz; then
    # Only the harnesses (and what they link): the rest was built natively already.
    configure_and_build fuzz fuzz/all && run_fuzzers
else
    skip "fuzz" "not in --only"
fi

if wanted bench; then
    # The benchmarks and what they link; the tools were built natively already.
    if configure_and_build native-release bench/all; then
        if [ "$run_bench" -eq 1 ]; then
            run_benchmarks
        else
            skip "bench runs" "--no-bench"
        fi
    fi
else
    skip "bench" "not in --only"
fi

if wanted e2e; then
    if [ "$win32_built" -eq 0 ] && ! wanted win32; then
        configure_and_build win32 && win32_built=1
    fi
    if [ "$win32_built" -eq 1 ]; then
        run_ctest win32 e2e 1 -L '^e2e$'
    else
        fail "e2e" "Orrelin.scr was not built"
    fi
else
    skip "e2e" "not in --only"
fi

if wanted package; then
    # The Windows files hold the Orrelin.scr the tests ran; their test also runs the win32
    # build's test programs.
    if [ "$win32_built" -eq 0 ] && ! wanted win32 && ! wanted e2e; then
        configure_and_build win32 && win32_built=1
    fi
    orrelin_log "package"
    if [ "$win32_built" -eq 0 ]; then
        fail "package" "the win32 build failed"
    elif ORRELIN_BUILD_ROOT=$build_root scripts/package.sh --jobs "$parallel" \
        >"$logs/package.log" 2>&1; then
        pass "package build"
        export ORRELIN_PACKAGES=$build_root/packages  # where the scripts find the files
        run_ctest win32 package 1 -L '^package$'
    else
        tail -n 30 "$logs/package.log"
        fail "package build" "see $logs/package.log"
    fi
else
    skip "package" "not in --only"
fi

elapsed=$(( $(date +%s) - started ))
echo
echo "==== results ($((elapsed / 60))m $((elapsed % 60))s)"
for name in "${failed[@]+"${failed[@]}"}"; do
    echo "failed:  $name"
done
for name in "${skipped[@]+"${skipped[@]}"}"; do
    echo "skipped: $name"
done
echo "${#passed[@]} passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
