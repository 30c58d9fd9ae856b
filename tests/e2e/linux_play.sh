#!/bin/bash
# orrelin-tool play through SDL's "disk" audio driver writes each WAV file's samples
# unchanged (only silence around them): generated fixtures (8-bit mono of odd length, 16-bit
# stereo) and the sample corpus's 8 and 16-bit PCM files. Malformed corpus files must be
# refused with exit 1, never crash.
#   linux_play.sh [ORRELIN_TOOL] [CORPUS_DIR]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/linux_env.bash"
tool=${1:-$linux_build/tools/orrelin-tool}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
corpus=$(cd "${2:-$here/../corpus/wav}" 2>/dev/null && pwd) ||
    linux_fail "no sample corpus at ${2:-$here/../corpus/wav}"
[ -x "$tool" ] || linux_fail "no tool at $tool (build the native preset first)"
linux_setup "" python3

/usr/bin/python3 - "$linux_work" <<'PY'
import math, sys, wave
def make(name, rate, channels, width, frames):
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        data = bytearray()
        for i in range(frames):
            for c in range(channels):
                v = math.sin(i * (0.05 + 0.03 * c))
                data += bytes([int(128 + 100 * v)]) if width == 1 else \
                    int(20000 * v).to_bytes(2, "little", signed=True)
        w.writeframes(bytes(data))
make("mono8.wav", 11025, 1, 1, 3001)
make("stereo16.wav", 22050, 2, 2, 30000)
PY

# PCM of 8 or 16 bits in one or two channels: what the player hands to the device.
is_plain_pcm() {
    /usr/bin/python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pos = 12
while pos + 8 <= len(data):
    kind, size = struct.unpack_from("<4sI", data, pos)
    if kind == b"fmt " and size >= 16 and pos + 24 <= len(data):
        tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", data, pos + 8)
        sys.exit(0 if tag == 1 and channels in (1, 2) and bits in (8, 16) else 1)
    pos += 8 + size + (size & 1)
sys.exit(1)
PY
}

files=("$linux_work/mono8.wav" "$linux_work/stereo16.wav")
while IFS= read -r -d '' file; do
    files+=("$file")
done < <(find "$corpus" -name '*.wav' -print0 | sort -z)

failures=0
played=0
for file in "${files[@]}"; do
    out=$linux_work/out.raw
    rm -f "$out"
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$out timeout 120 "$tool" play "$file" \
        >/dev/null 2>"$linux_work/err"
    status=$?
    name=${file#"$corpus"/}
    if grep -q Sanitizer "$linux_work/err" || [ "$status" -gt 1 ]; then
        echo "FAIL $name: exit $status"
        failures=$((failures + 1))
    elif [ "$status" -eq 0 ] && is_plain_pcm "$file"; then
        if result=$(/usr/bin/python3 "$here/wav_samples.py" "$file" "$out"); then
            played=$((played + 1))
        else
            echo "FAIL $name: $result"
            failures=$((failures + 1))
        fi
    elif is_plain_pcm "$file" && [[ "$file" != */fuzz/* ]]; then
        echo "FAIL $name: not played (exit $status): $(grep -v CRITICAL "$linux_work/err" | head -n 1)"
        failures=$((failures + 1))
    fi
done
# Usage and a missing file.
"$tool" play >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: play without a file is not a usage error"; failures=$((failures + 1)); }
"$tool" play "$linux_work/missing.wav" >/dev/null 2>"$linux_work/err"
[ $? -eq 1 ] && grep -q "missing.wav" "$linux_work/err" ||
    { echo "FAIL: a missing file is not reported"; failures=$((failures + 1)); }
[ "$played" -ge 2 ] || linux_fail "only $played files played"
[ "$failures" -eq 0 ] || linux_fail "$failures file(s)"
echo "linux_play: $played files written unchanged"
