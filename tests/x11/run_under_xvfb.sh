#!/bin/bash
# run_under_xvfb.sh SCREEN[,XVFB-ARGUMENT...] PROGRAM [ARGS...]: runs PROGRAM on a private
# Xvfb screen (WxHxD), whatever display the caller has, with a temporary folder of its own
# (the same suite runs on several screens at once and its files must not meet).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
screen=$1
shift
# Leaks of the system's libraries, not ours, are not findings.
export LSAN_OPTIONS=suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp

unset DISPLAY
IFS=, read -ra server <<<"$screen"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orrelin-xvfb-run.XXXXXX") || exit 1
export TMPDIR=$scratch TEST_TMPDIR=$scratch
orrelin_start_xvfb "${server[@]}" || { rm -rf "$scratch"; exit 1; }
trap 'orrelin_stop_xvfb; rm -rf "$scratch"' EXIT
"$@"
