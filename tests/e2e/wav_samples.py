#!/usr/bin/python3
"""wav_samples.py WAV RAW: checks that RAW (what an audio device wrote) holds WAV's samples
byte for byte, with only silence before and after them. Exit 0 when it does."""
import struct
import sys


def pcm_data(path):
    """The data chunk's bytes and the format's silence byte."""
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a RIFF WAVE file")
    position, bits, samples = 12, None, None
    while position + 8 <= len(data):
        kind, size = struct.unpack_from("<4sI", data, position)
        body = data[position + 8 : position + 8 + size]
        if kind == b"fmt ":
            bits = struct.unpack_from("<H", body, 14)[0]
        elif kind == b"data":
            samples = body
        position += 8 + size + (size & 1)
    if bits is None or samples is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    return samples, 0x80 if bits == 8 else 0


def main():
    samples, silence = pcm_data(sys.argv[1])
    written = open(sys.argv[2], "rb").read()
    at = written.find(samples)
    if not samples or at < 0:
        print(f"the samples ({len(samples)} bytes) are not in the output ({len(written)} bytes)")
        return 1
    rest = written[:at] + written[at + len(samples) :]
    noise = [b for b in rest if b != silence]
    if noise:
        print(f"{len(noise)} bytes around the samples are not silence")
        return 1
    print(f"{len(samples)} sample bytes written unchanged")
    return 0


if __name__ == "__main__":
    sys.exit(main())
