#!/bin/bash
# The Windows zip: it tests sound, holds Orrelin.scr and README.txt and nothing else, the .scr
# byte for byte the build's, and the README readable in Notepad (CR LF line ends) with its
# version filled in.
#   windows_zip.sh [PACKAGES_DIR]
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
packages=${1:-${ORRELIN_PACKAGES:-$root/build/packages}}
scr=${ORRELIN_SCR:-$root/build/win32/saver/win32/Orrelin.scr}

fail() {
    echo "FAIL: $*"
    exit 1
}

shopt -s nullglob
zips=("$packages"/Orrelin-*-windows.zip)
shopt -u nullglob
[ ${#zips[@]} -eq 1 ] || fail "expected one Orrelin-*-windows.zip in $packages (scripts/package.sh makes it)"
zip=${zips[0]}
version=$(basename "$zip" -windows.zip)
version=${version#Orrelin-}
[ -f "$scr" ] || fail "no $scr (build the win32 preset first)"

unzip -tq "$zip" >/dev/null || fail "the zip does not test sound"
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listed" = "Orrelin.scr README.txt " ] || fail "the zip holds: $listed"
unzip -p "$zip" Orrelin.scr | cmp -s - "$scr" || fail "Orrelin.scr in the zip is not the build's"
readme=$(unzip -p "$zip" README.txt)
lines=$(printf '%s\n' "$readme" | wc -l)
crlf=$(printf '%s\n' "$readme" | grep -c $'\r$')
[ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || fail "README.txt has $crlf CR LF line ends of $lines"
grep -q "Orrelin $version" <<<"$readme" || fail "README.txt does not name Orrelin $version"
grep -q '@[A-Z]*@' <<<"$readme" && fail "README.txt has a placeholder left"
echo "windows_zip: Orrelin.scr (the build's) and README.txt"
