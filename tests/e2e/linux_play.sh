#!/bin/bash
# orrelin-tool play through SDL's "disk" audio driver writes each WAV file's samples
# unchanged (only silence around them): generated fixtures (8-bit mono of odd length, 16-bit
# stereo, and both in the extensible record with a channel mask, as many tools write PCM) and
# the sample corpus's files. What the output does not play (other depths, floats, malformed
# files) is refused with exit 1 and one line in the tool's words, never a crash or silence.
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
import math, struct, sys, wave
def samples(rate, channels, width, frames):
    data = bytearray()
    for i in range(frames):
        for c in range(channels):
            v = math.sin(i * (0.05 + 0.03 * c))
            data += bytes([int(128 + 100 * v)]) if width == 1 else \
                int(20000 * v).to_bytes(2, "little", signed=True)
    return bytes(data)
def make(name, rate, channels, width, frames):
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as w:
        w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
        w.writeframes(samples(rate, channels, width, frames))
# The extensible record: the plain fields, 22 extra bytes (valid bits, channel mask, the
# sub-format GUID of PCM).
def make_extensible(name, rate, channels, width, frames, mask):
    pcm = bytes.fromhex("0100000000001000800000aa00389b71")
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, rate, rate * channels * width,
                      channels * width, 8 * width, 22, 8 * width, mask) + pcm
    data = samples(rate, channels, width, frames)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + \
        struct.pack("<I", len(data)) + data + b"\0" * (len(data) & 1)
    open(f"{sys.argv[1]}/{name}", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
make("mono8.wav", 11025, 1, 1, 3001)
make("stereo16.wav", 22050, 2, 2, 30000)
make_extensible("extensible-mono8.wav", 11025, 1, 1, 3001, 0x4)
make_extensible("extensible-stereo16.wav", 22050, 2, 2, 20000, 0x3)
PY

# PCM of 8 or 16 bits in one or two channels, plain or in the extensible record: what the
# output plays.
is_playable_pcm() {
    /usr/bin/python3 - "$1" <<'PY'
import struct, sys
PCM = bytes.fromhex("0100000000001000800000aa00389b71")
data = open(sys.argv[1], "rb").read()
pos = 12
while pos + 8 <= len(data):
    kind, size = struct.unpack_from("<4sI", data, pos)
    if kind == b"fmt " and size >= 16 and pos + 24 <= len(data):
        tag, channels, _, _, _, bits = struct.unpack_from("<HHIIHH", data, pos + 8)
        pcm = tag == 1 or (tag == 0xFFFE and size >= 40 and data[pos + 32:pos + 48] == PCM)
        sys.exit(0 if pcm and channels in (1, 2) and bits in (8, 16) else 1)
    pos += 8 + size + (size & 1)
sys.exit(1)
PY
}

files=("$linux_work"/*.wav)
while IFS= read -r -d '' file; do
    files+=("$file")
done < <(find "$corpus" -name '*.wav' -print0 | sort -z)

failures=0
played=0
refused=0
for file in "${files[@]}"; do
    out=$linux_work/out.raw
    rm -f "$out"
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$out timeout 120 "$tool" play "$file" \
        >/dev/null 2>"$linux_work/err"
    status=$?
    name=${file#"$corpus"/}
    name=${name#"$linux_work"/}
    # SDL's disk driver says where it writes; everything else on stderr is the tool's.
    said=$(grep -v CRITICAL "$linux_work/err")
    if grep -q Sanitizer "$linux_work/err" || [ "$status" -gt 1 ]; then
        echo "FAIL $name: exit $status"
        failures=$((failures + 1))
    elif [ "$status" -eq 0 ] && is_playable_pcm "$file"; then
        if result=$(/usr/bin/python3 "$here/wav_samples.py" "$file" "$out"); then
            played=$((played + 1))
        else
            echo "FAIL $name: $result"
            failures=$((failures + 1))
        fi
    elif is_playable_pcm "$file" && [[ "$file" != */fuzz/* ]]; then
        echo "FAIL $name: not played (exit $status): ${said%%$'\n'*}"
        failures=$((failures + 1))
    elif [ "$status" -eq 1 ] && [[ "$said" == "orrelin-tool play: cannot play '$file': "* ]] &&
        [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ]; then
        refused=$((refused + 1))
    else
        echo "FAIL $name: refused without one line in the tool's words (exit $status): $said"
        failures=$((failures + 1))
    fi
done
# Usage, help and a missing file.
"$tool" play >/dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: play without a file is not a usage error"; failures=$((failures + 1)); }
"$tool" play --help >"$linux_work/help" 2>&1 && grep -q "^usage: orrelin-tool play" "$linux_work/help" ||
    { echo "FAIL: play --help does not explain the command"; failures=$((failures + 1)); }
"$tool" play "$linux_work/missing.wav" >/dev/null 2>"$linux_work/err"
[ $? -eq 1 ] && grep -q "^orrelin-tool play: cannot play '.*missing.wav'" "$linux_work/err" ||
    { echo "FAIL: a missing file is not reported"; failures=$((failures + 1)); }
[ "$played" -ge 4 ] || linux_fail "only $played files played"
[ "$failures" -eq 0 ] || linux_fail "$failures file(s)"
echo "linux_play: $played files written unchanged, $refused refused with a reason"
