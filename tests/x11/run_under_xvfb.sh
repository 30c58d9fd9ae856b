#!/bin/bash
# run_under_xvfb.sh SCREEN[,XVFB-ARGUMENT...] PROGRAM [ARGS...]: runs PROGRAM on a private
# Xvfb screen (WxHxD), whatever display the caller has.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
screen=$1
shift
# Leaks of the system's libraries, not ours, are not findings.
export LSAN_OPTIONS=suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp

unset DISPLAY
IFS=, read -ra server <<<"$screen"
orrelin_start_xvfb "${server[@]}" || exit 1
trap orrelin_stop_xvfb EXIT
"$@"
