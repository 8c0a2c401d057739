#!/usr/bin/env python3
"""The recording reference: writes the input a take is recorded from, and checks the take's file
against that input from the formula alone, with Python's own WAV reader.

  recording_reference.py input <wav> <seconds>
      a 24-bit stereo WAV at 44.1 kHz: a 997 Hz sine at half scale, the right channel a quarter
      period ahead of the left.
  recording_reference.py check <wav> <first input frame> <recorded frames> <length> <channels>
      the file is "recorded_audio-<8 hex digits>.wav" in "Recorded Audio", 24-bit, 44.1 kHz, of
      the given channels and length; frame k holds input frame first + k within one 24-bit step
      for k below the recorded frames, and zeros after them.
"""
import math
import os
import re
import sys
import wave

RATE = 44100
HZ = 997.0
FULL = 8388607


def code(frame, channel):
    phase = math.pi / 2 if channel == 1 else 0.0
    return int(round(0.5 * FULL * math.sin(2 * math.pi * HZ * frame / RATE + phase)))


def to_bytes(value):
    return (value & 0xFFFFFF).to_bytes(3, "little")


def from_bytes(b):
    v = int.from_bytes(b, "little")
    return v - (1 << 24) if v & 0x800000 else v


def write_input(path, seconds):
    frames = int(seconds * RATE)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        data = bytearray()
        for n in range(frames):
            data += to_bytes(code(n, 0)) + to_bytes(code(n, 1))
        w.writeframes(bytes(data))


def check(path, first, recorded, length, channels):
    problems = []
    name = os.path.basename(path)
    if not re.fullmatch(r"recorded_audio-[0-9a-f]{8}\.wav", name):
        problems.append("file name " + name)
    if os.path.basename(os.path.dirname(path)) != "Recorded Audio":
        problems.append("folder " + os.path.dirname(path))
    with wave.open(path, "rb") as r:
        if r.getsampwidth() != 3:
            problems.append("%d bytes a sample, not 3" % r.getsampwidth())
        if r.getframerate() != RATE:
            problems.append("rate %d" % r.getframerate())
        if r.getnchannels() != channels:
            problems.append("%d channels, not %d" % (r.getnchannels(), channels))
        if r.getnframes() != length:
            problems.append("%d frames, not %d" % (r.getnframes(), length))
        if problems:
            print("; ".join(problems))
            return 1
        data = r.readframes(r.getnframes())
    width = 3 * channels
    bad = 0
    for k in range(length):
        for c in range(channels):
            got = from_bytes(data[k * width + 3 * c:k * width + 3 * c + 3])
            want = code(first + k, c) if k < recorded else 0
            if abs(got - want) > 1:
                bad += 1
                if bad <= 5:
                    print("frame %d channel %d: %d, not %d" % (k, c, got, want))
    if bad:
        print("%d samples differ" % bad)
        return 1
    print("ok")
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "input":
        write_input(argv[2], float(argv[3]))
        return 0
    if len(argv) == 7 and argv[1] == "check":
        return check(argv[2], *(int(a) for a in argv[3:]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
