#!/usr/bin/python3
"""Writes a four-pad drum kit and the mix its hits must render to, computed from the drum
sampler's definition alone.

A pad's sample is read as written (16-bit PCM, value / 32768) at the engine's own rate, so a hit
copies it frame by frame from its note-on, to the sample's end, whatever the note's length. Before
it plays, the pad's sample is rendered: times the pad's gain (float32), then the de-clicks: where
channel 0's first (or last) frame exceeds 0.01 in magnitude, the first (last) 50 frames of both
channels are ramped from 0 up (from 1 down) by a float32 gain stepped 1/50 a frame. A hit plays
at its velocity (127: gain 1) and at its note's pan, which the pad takes before the note starts
(pan p: the left channel times 1 - p for p > 0, the right times 1 + p for p < 0); the clicked
notes have pan 0, so the kit's own pans are not heard. The track's rack plays the sum at its
new-track gain of -6 dB, centred; the master passes it unchanged.

Usage: make_step_mix.py <output folder>
Files: Four/four.drumkit with pad0.wav .. pad3.wav (stereo, 48 kHz), and mix.f32: the two
channels one after the other, float32 little-endian, of the 2-bar loop at 120 BPM."""

import os
import struct
import sys

import numpy as np

RATE = 48000
FRAMES_PER_STEP = 6000          # a sixteenth at 120 BPM
LOOP_FRAMES = 32 * FRAMES_PER_STEP

# name, left level, right level, frames, gain, pan
PADS = [
    ("kick", 0.5, 0.5, 3000, 1.0, 0.0),
    ("snare", 0.25, 0.5, 9000, 0.5, 0.0),
    ("hat", 0.125, 0.125, 2000, 1.0, -0.5),
    ("tom", 0.375, 0.375, 4000, 1.0, 0.25),
]

# The clicks the test makes: (pad, step).
HITS = [(0, 0), (0, 4), (0, 8), (0, 12), (2, 2), (2, 10), (1, 19)]


def write_wav16(path, left, right):
    data = bytearray()
    for l, r in zip(left, right):
        data += struct.pack("<hh", int(round(l * 32768)), int(round(r * 32768)))
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def ramp(frames, start, end):
    """A float32 gain stepped from start by (end - start) / frames, one value a frame."""
    out = np.zeros(frames, dtype=np.float32)
    gain = np.float32(start)
    step = np.float32((np.float32(end) - np.float32(start)) / np.float32(frames))
    for i in range(frames):
        out[i] = gain
        gain = np.float32(gain + step)
    return out


def pan_gains(pan):
    return [np.float32(1.0 if pan < 0.0 else 1.0 - pan), np.float32(1.0 if pan > 0.0 else 1.0 + pan)]


def rendered(pad):
    _, left, right, frames, gain, _ = pad
    sample = np.array([np.full(frames, left), np.full(frames, right)], dtype=np.float32)
    if gain != 1.0:
        sample = (sample * np.float32(gain)).astype(np.float32)
    fade = min(50, frames)
    if abs(sample[0][0]) > 0.01:
        sample[:, :fade] = (sample[:, :fade] * ramp(fade, 0.0, 1.0)).astype(np.float32)
    if abs(sample[0][-1]) > 0.01:
        sample[:, frames - fade:] = (sample[:, frames - fade:] * ramp(fade, 1.0, 0.0)).astype(np.float32)
    return sample


def main():
    out = sys.argv[1]
    kit = os.path.join(out, "Four")
    os.makedirs(kit, exist_ok=True)
    sounds = []
    for i, pad in enumerate(PADS):
        name, left, right, frames, gain, pan = pad
        write_wav16(os.path.join(kit, "pad%d.wav" % i), [left] * frames, [right] * frames)
        sounds.append('  <sound name="%s" gain="%r" pan2="%r">\n    <sample filename="pad%d.wav"/>\n  </sound>\n'
                      % (name, gain, pan, i))
    with open(os.path.join(kit, "four.drumkit"), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<drumkit name="Four" version="1">\n')
        f.write("".join(sounds))
        f.write("</drumkit>\n")

    mix = np.zeros((2, LOOP_FRAMES), dtype=np.float64)
    note_pan = 0.0
    for pad, step in HITS:
        hit = rendered(PADS[pad])
        for c, g in enumerate(pan_gains(note_pan)):
            hit[c] = (hit[c] * g).astype(np.float32)
        hit = hit.astype(np.float64)
        start = step * FRAMES_PER_STEP
        end = min(LOOP_FRAMES, start + hit.shape[1])
        mix[:, start:end] += hit[:, : end - start]
    rack = np.float32(10.0 ** (-6.0 / 20.0))
    (mix.astype(np.float32) * rack).astype("<f4").tofile(os.path.join(out, "mix.f32"))


if __name__ == "__main__":
    main()
