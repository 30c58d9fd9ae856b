#!/bin/bash
# The README's Linux section, as a new user follows it: the preset it names configures
# orrelin alone, without GoogleTest, Google Benchmark, libpng or the codec libraries; the
# packages it names are ones the project knows; orrelin links no codec library; the install
# puts the hack, its XML and its man page, and the README's removal line takes every installed
# file away again; the program answers --help (-h) and --version.
#   linux_install.sh [ORRELIN]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
orrelin=${1:-$linux_build/saver/x11/orrelin}
[ -x "$orrelin" ] || linux_fail "no program at $orrelin (build the native preset first)"
linux_setup "" cmake ldd
readme=$linux_root/README.md
failures=0
problem() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

codecs=$(ldd "$orrelin" | grep -E 'lib(avcodec|avformat|avutil|swscale|swresample)\.' | awk '{ print $1 }')
[ -z "$codecs" ] || problem "orrelin links codec libraries: $(echo $codecs)"

preset=$(sed -n 's/^cmake --preset \([a-z0-9-]*\) && cmake --build --preset \1\b.*/\1/p' "$readme")
[ -n "$preset" ] || linux_fail "the README names no 'cmake --preset P && cmake --build --preset P' line"
# Configured as on a machine without the libraries that only the tests, tools and
# benchmarks use.
if ! (cd "$linux_root" && cmake --preset "$preset" -B "$linux_work/build" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON) >"$linux_work/configure.log" 2>&1; then
    tail -n 20 "$linux_work/configure.log"
    problem "the '$preset' preset does not configure without GoogleTest, Google Benchmark and libpng"
elif grep -qi 'avcodec' <(grep -v '^//' "$linux_work/build/CMakeCache.txt"); then
    problem "the '$preset' preset looks for the codec libraries"
fi

# The packages the README installs are in the project's own list (what the test machines get).
packages=$(sed -n 's/^sudo apt-get install //p' "$readme")
[ -n "$packages" ] || problem "the README gives no 'sudo apt-get install' line"
known=$(bash -c 'source "$1"; echo "${orrelin_packages[*]}"' _ "$linux_root/scripts/lib.sh")
for package in $packages; do
    [[ " $known " == *" $package "* ]] || problem "the README's package '$package' is not in scripts/lib.sh"
done

# Installed beside this test's program, under a private root; the README's paths are /usr's.
build=$(cd "$(dirname "$orrelin")/../.." && pwd)
DESTDIR=$linux_work/root cmake --install "$build" >"$linux_work/install.log" 2>&1 ||
    { cat "$linux_work/install.log"; linux_fail "cmake --install failed"; }
# The README removes what the install's own manifest lists (the paths as installed, without
# DESTDIR); run under the private root, it must leave no file behind.
manifest=$(sed -n 's/^sudo xargs rm < \(build\/[a-z0-9-]*\/install_manifest\.txt\)$/\1/p' "$readme" | sort -u)
[ -n "$manifest" ] || linux_fail "the README gives no 'sudo xargs rm < build/P/install_manifest.txt' line"
[ "$manifest" = "build/$preset/install_manifest.txt" ] ||
    problem "the README removes with $manifest, but builds with the '$preset' preset"
[ -s "$build/install_manifest.txt" ] || linux_fail "cmake --install wrote no install_manifest.txt"
installed=$(cd "$linux_work/root" && find . -type f | sed 's/^\.//' | sort)
for wanted in /usr/libexec/xscreensaver/orrelin /usr/share/xscreensaver/config/orrelin.xml \
    /usr/share/man/man6/orrelin.6; do
    grep -qxF "$wanted" <<<"$installed" || problem "the install does not put $wanted"
done
sed "s|^|$linux_work/root|" "$build/install_manifest.txt" | xargs rm || problem "the README's removal line fails"
left=$(find "$linux_work/root" -type f)
[ -z "$left" ] || problem "left after the removal: $left"

version=$(sed -n 's/^project(Orrelin VERSION \([0-9.]*\) .*/\1/p' "$linux_root/CMakeLists.txt")
[ "$("$orrelin" --version)" = "orrelin $version" ] || problem "--version says '$("$orrelin" --version)'"
help=$("$orrelin" --help) || problem "--help ends with a failure"
[ "$("$orrelin" -h)" = "$help" ] || problem "-h is not --help"
grep -q '^  --large N  ' <<<"$help" || problem "--help lists no options"

[ "$failures" -eq 0 ] || linux_fail "$failures check(s)"
echo "linux_install: preset '$preset' configures alone, no codec library, the README's install and removal hold"
