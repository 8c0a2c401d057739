#!/usr/bin/python3
"""Writes audio fixtures and the ".audiopeak" files that belong to them, computed from the peak
file's definition alone: one peak per whole group of 32 frames from the first frame; per
channel the maximum (starting from -1) and the minimum (starting from +1) of the group, a NaN
sample counting as 0 and a missing right channel as 0; each level stored as the level times 127
in float32, clamped to -127..127 and truncated toward zero; a header of int32 version 1913,
int32 peak count and uint8 channel count (little-endian), then per peak int8 maximum and
minimum of channel 0 and, for more than one channel, of channel 1.

Usage: make_peak_references.py <output folder>
Files: stereo.wav and mono.wav (32-bit float WAV at 44100 Hz), expected_stereo.audiopeak and
expected_mono.audiopeak."""

import math
import os
import struct
import sys

import numpy as np

FRAMES_PER_PEAK = 32
VERSION = 1913


def write_float_wav(path, channels, rate=44100):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for ch in channels:
            data += struct.pack("<f", ch[i])
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def to_byte(level):
    scaled = np.float32(level) * np.float32(127.0)
    scaled = min(127.0, max(-127.0, float(scaled)))
    return int(math.trunc(scaled))


def extremes(samples):
    hi, lo = -1.0, 1.0
    for s in samples:
        v = 0.0 if math.isnan(s) else s
        hi = max(hi, v)
        lo = min(lo, v)
    return hi, lo


def peak_file(channels):
    frames = len(channels[0])
    count = frames // FRAMES_PER_PEAK
    out = bytearray(struct.pack("<iiB", VERSION, count, len(channels)))
    for p in range(count):
        group = slice(p * FRAMES_PER_PEAK, (p + 1) * FRAMES_PER_PEAK)
        hi, lo = extremes(channels[0][group])
        out += struct.pack("<bb", to_byte(hi), to_byte(lo))
        if len(channels) > 1:
            hi, lo = extremes(channels[1][group])
            out += struct.pack("<bb", to_byte(hi), to_byte(lo))
    return bytes(out)


def signal(frames, phase, seed):
    """A sweep over levels beyond full scale, with a few exact values and NaNs placed in."""
    rng = np.random.default_rng(seed)
    values = []
    for i in range(frames):
        v = 1.6 * math.sin(2.0 * math.pi * i / (97.0 + phase)) * (0.3 + 0.7 * (i % 700) / 700.0)
        values.append(float(np.float32(v + rng.normal(0.0, 0.01))))
    # Exact levels: full scale, half scale, past full scale, tiny, NaN.
    for frame, value in ((40, 1.0), (41, -1.0), (100, 0.5), (101, -0.5), (300, 1.5), (301, -1.5),
                         (512, float("nan")), (513, float("nan")), (777, 1.0 / 127.0), (778, -1.0 / 127.0)):
        if frame < frames:
            values[frame] = float(np.float32(value))
    # A whole group of NaN, and a silent group.
    for i in range(64, 96):
        if i < frames:
            values[i] = float("nan")
    for i in range(128, 160):
        if i < frames:
            values[i] = 0.0
    return values


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    # Not multiples of 32: the frames after the last whole group make no peak.
    stereo = [signal(5013, 0.0, 1), signal(5013, 13.0, 2)]
    mono = [signal(3001, 5.0, 3)]
    write_float_wav(os.path.join(folder, "stereo.wav"), stereo)
    write_float_wav(os.path.join(folder, "mono.wav"), mono)
    for name, channels in (("stereo", stereo), ("mono", mono)):
        with open(os.path.join(folder, "expected_" + name + ".audiopeak"), "wb") as f:
            f.write(peak_file(channels))


if __name__ == "__main__":
    main()
