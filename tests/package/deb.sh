#!/bin/bash
# The Debian package as a user meets it. lintian reports no error. `apt-get install ./….deb`
# puts the hack where the XScreenSaver daemon finds it by name: the daemon, run as
# linux_xscreensaver.sh runs it, starts it from a `programs:` line and the screen shows sprites.
# The menu entry is valid and names the installed program and an installed icon; the icons are
# the committed ones; the manual page is there, compressed; Depends names the packages of
# exactly the libraries the program links. `apt-get remove` leaves none of its files.
# The package is on this machine only while the test runs: removed at the end, also on failure;
# one such test runs at a time on the machine; a machine that has orrelin installed already is
# left as it is (the test fails).
#   deb.sh [PACKAGES_DIR]
# The daemon's screenshot is kept as build/package-screenshots/installed_xscreensaver.png, and,
# when ORRELIN_UPDATE_DOCS=1, as docs/screenshot_package_xscreensaver.png.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/linux_env.bash"
packages=${1:-${ORRELIN_PACKAGES:-$linux_root/build/packages}}
linux_setup "" lintian apt-get dpkg-deb desktop-file-validate readelf ldd flock
[ "$(id -u)" -eq 0 ] || linux_fail "not root: cannot install the package"
arch=$(dpkg --print-architecture)
shopt -s nullglob
debs=("$packages"/orrelin_*_"$arch".deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] ||
    linux_fail "expected one orrelin_*_$arch.deb in $packages (scripts/package.sh makes it)"
deb=$linux_work/$(basename "${debs[0]}")
cp "${debs[0]}" "$deb"
chmod 644 "$deb"
screenshots=$(dirname "$packages")/package-screenshots

lintian "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$linux_work/lintian.txt"
grep -q '^E:' "$linux_work/lintian.txt" && linux_fail "lintian reports errors"

# The package's status for dpkg: empty when dpkg has never heard of it.
package_status() {
    dpkg-query -W -f='${db:Status-Status}' orrelin 2>/dev/null
}

linux_machine_lock package
case "$(package_status)" in
    "" | not-installed) ;;
    *) linux_fail "orrelin is already installed here ($(package_status)); this test installs" \
        "and removes it, so it leaves that alone: remove it first (apt-get remove orrelin)" ;;
esac

apt() {
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=900 "$@"
}
installed=0
remove_at_exit() {
    [ "$installed" -eq 1 ] && apt remove orrelin >/dev/null 2>&1
    linux_cleanup
}
trap remove_at_exit EXIT

# What the package holds, and which of its folders the machine had before.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' >"$linux_work/paths"
: >"$linux_work/folders_before"
while read -r path; do
    [ -d "$path" ] && echo "$path" >>"$linux_work/folders_before"
done <"$linux_work/paths"

installed=1
(cd "$linux_work" && apt install --no-install-recommends "./$(basename "$deb")") \
    >"$linux_work/install.log" 2>&1 || { tail -n 20 "$linux_work/install.log"; linux_fail "apt-get install failed"; }
[ "$(package_status)" = installed ] || linux_fail "dpkg does not list orrelin as installed"

hack=/usr/libexec/xscreensaver/orrelin
[ -x "$hack" ] || linux_fail "no program at $hack"
for path in /usr/share/xscreensaver/config/orrelin.xml /usr/share/doc/orrelin/copyright \
    /usr/share/doc/orrelin/changelog.gz; do
    [ -f "$path" ] || linux_fail "$path is missing"
done
zcat /usr/share/man/man6/orrelin.6.gz 2>/dev/null | grep -q '^\.TH ORRELIN 6' ||
    linux_fail "no compressed section 6 manual page at /usr/share/man/man6/orrelin.6.gz"

entry=/usr/share/applications/orrelin.desktop
desktop-file-validate "$entry" || linux_fail "the menu entry is not valid"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -x "${exec_line%% *}" ] || linux_fail "the menu entry runs '$exec_line', which is not installed"
icon=$(sed -n 's/^Icon=//p' "$entry")
icons=0
for committed in "$linux_root"/assets/hicolor/*/apps/orrelin.png; do
    path=/usr/share/icons/hicolor/${committed#"$linux_root"/assets/hicolor/}
    cmp -s "$committed" "$path" || linux_fail "$path is not the committed icon"
    [ "$(basename "$path" .png)" = "$icon" ] || linux_fail "the menu entry's icon is '$icon'"
    icons=$((icons + 1))
done
[ "$icons" -gt 0 ] || linux_fail "no icons in assets/hicolor"

# Depends: the package of every library the program links, and nothing else.
libraries=$(ldd "$hack" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
for library in $(readelf -d "$hack" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(grep -m 1 "/$library\$" <<<"$libraries") || linux_fail "ldd does not find $library"
    # Under the merged /usr a library is known to dpkg under one of its two paths.
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null ||
        dpkg -S "${path#/usr}" 2>/dev/null) || linux_fail "no package owns $path"
    echo "${owner%%:*}"
done | sort -u >"$linux_work/needed"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (|:].*//' | grep -v '^$' |
    sort -u >"$linux_work/depends"
diff -u "$linux_work/needed" "$linux_work/depends" >"$linux_work/depends.diff" ||
    { cat "$linux_work/depends.diff"; linux_fail "Depends differs from the libraries the program links"; }

mkdir -p "$screenshots"
bash "$linux_root/tests/e2e/linux_xscreensaver.sh" --installed \
    "$screenshots/installed_xscreensaver.png" {linux_lock_fd}>&- ||
    linux_fail "the daemon did not run the installed hack"
if [ "${ORRELIN_UPDATE_DOCS:-0}" = 1 ]; then
    cp "$screenshots/installed_xscreensaver.png" "$linux_root/docs/screenshot_package_xscreensaver.png"
fi

apt remove orrelin >"$linux_work/remove.log" 2>&1 ||
    { tail -n 20 "$linux_work/remove.log"; linux_fail "apt-get remove failed"; }
installed=0
case "$(package_status)" in
    "" | not-installed) ;;
    *) linux_fail "after apt-get remove dpkg still lists orrelin as $(package_status)" ;;
esac
left=0
while read -r path; do
    if [ -e "$path" ] && { [ ! -d "$path" ] || ! grep -qxF "$path" "$linux_work/folders_before"; }
    then
        echo "left behind: $path"
        left=$((left + 1))
    fi
done <"$linux_work/paths"
[ "$left" -eq 0 ] || linux_fail "apt-get remove left $left of the package's files"
echo "deb: lintian without errors, installed, run by the daemon, removed without a trace"
