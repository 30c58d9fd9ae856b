#!/bin/bash
# Writes tests/golden/decoded.tsv anew from what the readers decode now (the native build's
# golden test in its writing mode). Run it after a reader change and commit the table with
# the change. It reads the assets and the sample corpus (tests/corpus).
#   scripts/update-golden.sh [BUILD_DIR]     (default build/native)
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
cd "$root"
[ -f "$build/CMakeCache.txt" ] || cmake --preset native -B "$build"
cmake --build "$build" -j4 --target orrelin_golden_tests
ORRELIN_GOLDEN_UPDATE=$root/tests/golden/decoded.tsv "$build/tests/orrelin_golden_tests" \
    --gtest_brief=1
git --no-pager diff --stat -- tests/golden/decoded.tsv
