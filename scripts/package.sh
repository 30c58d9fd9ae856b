#!/bin/bash
# Builds the release files into build/packages/:
#   orrelin_<version>_<arch>.deb       the Linux hack and desktop program, for Debian 12 and later
#   Orrelin-<version>-setup.exe        the Windows setup program
#   Orrelin-<version>-windows.zip      Orrelin.scr and a README.txt
#
#   scripts/package.sh [--jobs N]
#
# On a fresh Debian 12 (as root or with sudo) it first installs what is missing. It builds the
# Linux program (preset native-release with Debian's build flags, in build/package-linux) and
# Orrelin.scr (preset win32) where they are missing or old.
# The version is the CMake project's; packaging/debian/changelog must have an entry for it.
# ORRELIN_BUILD_ROOT=DIR builds in DIR/<preset> and writes DIR/packages, as scripts/test.sh does.
set -u

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$orrelin_root" || exit 1

jobs=""
while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) jobs=$2; shift 2 ;;
        *) orrelin_other_option "$1" ;;
    esac
done
jobs=${jobs:-$(orrelin_jobs)}

build_root=$(orrelin_build_root) || exit 1
out=$build_root/packages
work=$build_root/packages-work

die() {
    echo "package.sh: $*" >&2
    exit 1
}

# The one place the project keeps its version.
project_version() {
    sed -n 's/^project(Orrelin VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt
}

# build <preset> <folder> <target> [configure options...]: configured and built in
# $build_root/<folder>, the log kept on failure.
build() {
    local preset=$1 folder=$2 target=$3 log=$work/$2-build.log
    shift 3
    orrelin_log "build $folder ($target)"
    if ! { cmake --preset "$preset" -B "$build_root/$folder" "$@" &&
        cmake --build "$build_root/$folder" -j "$jobs" --target "$target"; } >"$log" 2>&1; then
        tail -n 30 "$log"
        die "the $folder build failed (see $log)"
    fi
}

# The Linux program as Debian builds its packages: with dpkg-buildflags' hardening (fortified
# calls, stack protector, relocations read-only and bound at start), in a folder of its own so
# the benchmarks' build stays as it is. The debug information is left out: it is stripped anyway.
build_linux() {
    local c cxx ld
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    c="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    cxx="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    ld=$(dpkg-buildflags --get LDFLAGS)
    build native-release package-linux all -DORRELIN_BENCH=OFF -DCMAKE_C_FLAGS="${c//-g /}" \
        -DCMAKE_CXX_FLAGS="${cxx//-g /}" -DCMAKE_EXE_LINKER_FLAGS="$ld"
}

# The sources of the sample files the tests read: the corpus manifest, grouped by origin.
corpus_manifest=tests/corpus/MANIFEST.tsv

corpus_sources() {
    /usr/bin/python3 - "$1" <<'PY'
import os, sys
groups = {}
for line in open(sys.argv[1], encoding="utf-8"):
    fields = line.rstrip("\n").split("\t")
    if line.startswith("#") or len(fields) < 5:
        continue
    local, origin, _, version, licence = fields[:5]
    group = groups.setdefault((origin, version, licence), [0, set()])
    group[0] += 1
    group[1].add("/".join(local.split("/")[:2]) if "/" in local else ".")
for (origin, version, licence), (count, folders) in groups.items():
    print(f" {origin}, {version}:")
    print(f"   {count} file{'s' if count != 1 else ''} in {', '.join(sorted(folders))}")
    print(f"   licence: {licence}")
# Licences whose text Debian keeps are referred to, not copied.
common = "/usr/share/common-licenses"
named = sorted(name for name in os.listdir(common) if name in " ".join(l for _, _, l in groups))
if named:
    print()
    for name in named:
        print(f"On Debian systems the text of the {name} licence is in {common}/{name}.")
PY
}

# The Debian copyright file: the project's licence, then where the sample files come from.
write_copyright() {
    local manifest=$corpus_manifest
    [ -f "$manifest" ] || die "no corpus manifest ($manifest)"
    {
        echo "Orrelin"
        echo "Upstream: Tessaline <orrelin@tessaline.example>"
        echo "Homepage: http://www.tessaline.example/orrelin/"
        echo
        echo "The program, its pictures (made by the project's own generator) and its"
        echo "documentation are under this licence:"
        echo
        sed 's/^/  /; s/^  $//' LICENSE
        echo
        echo "Sample files"
        echo
        echo "The project's tests read public sample files of the formats Orrelin reads; none"
        echo "of them is in this package. By origin, with the folders they are kept in:"
        echo
        corpus_sources "$manifest" || die "cannot read $manifest"
    } >"$1"
}

# Every ELF file of the tree (the programs whose libraries make the dependencies).
elf_files() {
    local file
    while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && echo "$file"
    done < <(find "$1" -type f -perm -u+x -print0)
}

make_deb() {
    # dpkg's own tools expect the tree in debian/<package>, beside the package's description.
    local version=$1 epoch=$2 deb=$work/deb stage=$work/deb/debian/orrelin arch elves
    arch=$(dpkg --print-architecture)
    orrelin_log "orrelin_${version}_$arch.deb"
    mkdir -p "$deb/debian"
    DESTDIR=$stage cmake --install "$build_root/package-linux" --prefix /usr \
        >"$work/deb-install.log" 2>&1 || die "cmake --install failed (see $work/deb-install.log)"
    find "$stage/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + ||
        die "cannot compress the manual pages"
    local doc=$stage/usr/share/doc/orrelin
    mkdir -p "$doc"
    write_copyright "$doc/copyright"
    gzip -9n <packaging/debian/changelog >"$doc/changelog.gz"

    cp packaging/debian/control packaging/debian/changelog "$deb/debian/"
    mkdir -p "$stage/DEBIAN"
    mapfile -t elves < <(elf_files "$stage")
    [ ${#elves[@]} -gt 0 ] || die "no program in the package"
    # As Debian's own packages are stripped: no symbols, comments or notes.
    strip --remove-section=.comment --remove-section=.note "${elves[@]}" || die "strip failed"
    (cd "$deb" && dpkg-shlibdeps -Tdebian/substvars "${elves[@]#"$deb/"}") ||
        die "dpkg-shlibdeps failed"
    chmod -R u=rwX,go=rX "$stage"
    (cd "$deb" && dpkg-gencontrol -porrelin -v"$version" -Pdebian/orrelin -Tdebian/substvars \
        -fdebian/files) || die "dpkg-gencontrol failed"
    (cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
        >"$stage/DEBIAN/md5sums"
    chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
    find "$stage" -exec touch -h -d "@$epoch" {} +
    SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$stage" \
        "$out/orrelin_${version}_$arch.deb" >/dev/null || die "dpkg-deb failed"
}

make_setup() {
    local version=$1 scr=$2
    orrelin_log "Orrelin-$version-setup.exe"
    makensis -V2 -NOCD -DVERSION="$version" -DSCR="$scr" -DICON="$orrelin_root/assets/orrelin.ico" \
        -DOUTFILE="$out/Orrelin-$version-setup.exe" packaging/windows/orrelin.nsi ||
        die "makensis failed"
}

make_zip() {
    local version=$1 epoch=$2 scr=$3 folder=$work/zip
    orrelin_log "Orrelin-$version-windows.zip"
    mkdir -p "$folder"
    cp "$scr" "$folder/Orrelin.scr"
    # Notepad of older Windows shows only CR LF line ends.
    sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/windows/README.txt >"$folder/README.txt"
    chmod 644 "$folder/Orrelin.scr" "$folder/README.txt"
    touch -d "@$epoch" "$folder/Orrelin.scr" "$folder/README.txt"
    (cd "$folder" && zip -q -X -9 "$out/Orrelin-$version-windows.zip" Orrelin.scr README.txt) ||
        die "zip failed"
}

orrelin_ensure_packages || die "packages could not be installed"
version=$(project_version)
[ -n "$version" ] || die "no version in the project() line of CMakeLists.txt"
changelog_version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version) ||
    die "cannot read packaging/debian/changelog"
[ "$changelog_version" = "$version" ] ||
    die "packaging/debian/changelog's latest entry is $changelog_version, the project is $version: add an entry"
# File times in the packages: the last commit's, so the same sources give the same files.
epoch=$(git log -1 --format=%ct 2>/dev/null) || epoch=""
epoch=${epoch:-$(date +%s)}

rm -rf "$work" "$out"
mkdir -p "$work" "$out"
build_linux
build win32 win32 orrelin_scr
scr=$build_root/win32/saver/win32/Orrelin.scr
[ -f "$scr" ] || die "no $scr after the build"

make_deb "$version" "$epoch"
make_setup "$version" "$scr"
make_zip "$version" "$epoch" "$scr"
rm -rf "$work"
for file in "$out"/*; do
    printf '%s  %s bytes\n' "$file" "$(stat -c %s "$file")"
done
