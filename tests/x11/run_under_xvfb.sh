#!/bin/bash
# run_under_xvfb.sh SCREEN PROGRAM [ARGS...]: runs PROGRAM on a private Xvfb screen (WxHxD),
# whatever display the caller has.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
screen=$1
shift
unset DISPLAY
orrelin_start_xvfb "$screen" || exit 1
trap orrelin_stop_xvfb EXIT
"$@"
