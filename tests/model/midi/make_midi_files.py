#!/usr/bin/env python3
"""Writes Standard MIDI Files with nothing but struct.

  make_midi_files.py fixture OUT.mid   the small file the import test reads (its notes are
                                       listed in the test)
  make_midi_files.py song OUT.mid      a 16-track, two-minute song of about 4,100 notes for
                                       tb_song_render_bench --midi and for other programs'
                                       renders of the same notes
"""

import struct
import sys


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track_chunk(events):
    """events: (tick, bytes) in any order; written sorted, offs before ons at one tick."""
    body = b""
    last = 0
    for tick, data in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        body += var_len(tick - last) + data
        last = tick
    body += var_len(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks, ticks_per_beat):
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), ticks_per_beat)
    return header + b"".join(track_chunk(t) for t in tracks)


def tempo(tick, bpm):
    return (tick, b"\xff\x51\x03" + struct.pack(">I", round(60_000_000 / bpm))[1:])


def name(text):
    data = text.encode()
    return (0, b"\xff\x03" + var_len(len(data)) + data)


def note(channel, pitch, start, end, velocity, zero_velocity_off=False):
    off = bytes([0x90 | channel, pitch, 0]) if zero_velocity_off else bytes([0x80 | channel, pitch, 64])
    return [(start, bytes([0x90 | channel, pitch, velocity])), (end, off)]


def fixture():
    tpb = 480
    conductor = [name("Tempo"), tempo(0, 100.0)]
    lead = [name("Lead"), (0, b"\xc0\x05")]                       # a program change: no note
    lead += note(0, 60, 0, tpb, 100)                               # beat 0 .. 1
    lead += note(0, 64, tpb * 3 // 2, tpb * 2, 80, True)           # 1.5 .. 2, off as velocity 0
    lead += [(tpb, b"\xb0\x07\x64")]                               # a controller: no note
    chords = [name("Chords")]
    chords += note(1, 48, 2 * tpb, 4 * tpb, 90)                    # 2 .. 4
    chords += note(1, 55, 2 * tpb, 4 * tpb, 70)
    empty = [name("Empty")]
    return smf([conductor, lead, chords, empty], tpb)


def song():
    tpb = 480
    bpm = 120.0
    beats = 240                                                    # two minutes
    tracks = [[name("Tempo"), tempo(0, bpm)]]
    for t in range(16):
        events = [name("Synth %d" % (t + 1))]
        channel = t % 16
        step = [1, 1, 1, 2][t % 4]                                 # quarters, or eighths
        length = tpb // step
        base = 36 + (t * 7) % 36
        i = 0
        for tick in range((t % 3) * tpb // 4, beats * tpb, length):
            if (i * 5 + t) % 7 == 0:                               # a rest now and then
                i += 1
                continue
            pitch = base + (i * 3 + t) % 12
            events += note(channel, pitch, tick, tick + length * 3 // 4, 60 + (i * 11 + t) % 60)
            i += 1
        tracks.append(events)
    return smf(tracks, tpb)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("fixture", "song"):
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as f:
        f.write(fixture() if sys.argv[1] == "fixture" else song())
