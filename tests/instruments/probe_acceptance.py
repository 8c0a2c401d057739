#!/usr/bin/env python3
"""The subtractive synthesiser through instrument-probe: note A4 held for a second at 48 kHz in
blocks of 256. The spectrum peaks at 440 Hz (within 1 Hz) and the release ends Sustain x Release
(0.5 x 100 ms = 50 ms, within 1 ms) after the note-off. Computed here with numpy, independently
of the program."""

import os
import struct
import subprocess
import sys

import numpy as np
from scipy.io import wavfile

RATE = 48000
NOTE_ON, NOTE_OFF = 0.1, 1.1          # seconds
TICKS = 480                            # per quarter note; 120 bpm: 960 ticks a second


def write_midi(path, events):
    """A format-0 MIDI file of (seconds, status, data1, data2) events."""
    track = bytearray()
    last = 0
    for seconds, status, a, b in events:
        tick = int(round(seconds * 2 * TICKS))
        delta, last = tick - last, tick
        vlq = [delta & 0x7F]
        delta >>= 7
        while delta:
            vlq.insert(0, (delta & 0x7F) | 0x80)
            delta >>= 7
        track += bytes(vlq) + bytes([status, a, b])
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def main():
    probe, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    midi = os.path.join(folder, "a4.mid")
    out = os.path.join(folder, "es.wav")
    write_midi(midi, [(NOTE_ON, 0x90, 69, 100), (NOTE_OFF, 0x80, 69, 0)])

    subprocess.run([probe, "--type", "10", "--rate", str(RATE), "--block", "256", "--midi", midi, "--out", out],
                   check=True, stdout=subprocess.DEVNULL)
    rate, audio = wavfile.read(out)
    assert rate == RATE and audio.dtype == np.float32, (rate, audio.dtype)
    x = audio[:, 0].astype(np.float64)

    # The pitch: a Hann-windowed spectrum of the held tone, zero padded, interpolated.
    seg = x[int(0.3 * RATE):int(1.0 * RATE)]
    n = 1 << 20
    spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), n))
    k = int(np.argmax(spectrum[1:])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    peak = (k + 0.5 * (a - c) / (a - 2 * b + c)) * RATE / n
    print("peak %.3f Hz" % peak)
    assert abs(peak - 440.0) <= 1.0, peak

    # The release: the level falls linearly; the RMS over each period (centred, unbiased for a
    # linear fall) is fitted with a line and its zero is the end.
    period = int(round(RATE / 440.0))
    off = int(round(NOTE_OFF * RATE))
    starts = np.arange(off - 20 * period, off + int(0.2 * RATE), period)
    times = (starts + period / 2.0) / RATE
    peaks = np.array([np.sqrt(np.mean(x[s:s + period] ** 2)) for s in starts])
    held = np.median(peaks[:15])
    falling = (times > NOTE_OFF + period / RATE) & (peaks < 0.9 * held) & (peaks > 0.1 * held)
    slope, intercept = np.polyfit(times[falling], peaks[falling], 1)
    release_ms = (-intercept / slope - NOTE_OFF) * 1000.0
    print("release %.2f ms" % release_ms)
    assert abs(release_ms - 50.0) <= 1.0, release_ms

    # And nothing sounds after it.
    assert np.max(np.abs(x[off + int(0.06 * RATE):])) < 1e-6


if __name__ == "__main__":
    main()
