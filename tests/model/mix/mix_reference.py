#!/usr/bin/env python3
"""The mix fixture song and an independent computation of what it must sound like.

  mix_reference.py OUT            writes OUT/Mix/Mix.song and its audio files
  mix_reference.py OUT --sends WAV
                                  compares WAV (a capture of the sends song's blocks from beat 0,
                                  with the calls of SENDS_CALLS made between them) with its mix
  mix_reference.py OUT --strip WAV CALLS
                                  the same for the strip song, with the changes the test's
                                  gestures made listed in CALLS ("block what value" lines)
  mix_reference.py OUT WAV        computes the mix from the fixture and compares WAV (a capture
                                  of the song's blocks from beat 0) with it
  mix_reference.py OUT --mixdown [--compensate] [--stem TRACK] [--range START END] [--tail] WAV ...
                                  compares each WAV with the mixdown of the song's 32 beats
                                  that the flags before it name: delay compensation on or off,
                                  the whole song or one track alone as a stem renders it, the
                                  range of beats from the song's start (beats 0 to 32 unless
                                  given), and with the tail that runs past the range's end until
                                  the first silent block 4 s after it
  mix_reference.py OUT --mixdown --clip [--compensate] [--range START END] [--tail] WAV ...
                                  the same for a mixdown of the clip view's performance: the
                                  scenes that follow one another, each launched at the end of the
                                  one before, every clip looping from its loop play start; the
                                  range is the performance's length unless given, 4 beats more
                                  with the tail
  mix_reference.py OUT --launches [--compensate] WAV PRESS CLOCK [PRESS CLOCK ...]
                                  compares WAV (a capture of the fixture song's blocks in the
                                  clip view from clip clock 0, with delay compensation on or
                                  off) with what its clips play when each PRESS is made before
                                  the block that starts at CLOCK (beats), in order: a scene's
                                  button (its index) or a clip's (TRACK/SCENE, the track by
                                  name), the follow going round as it does while playing
  mix_reference.py OUT --song-clips SONG BEATS WAV TRACK SCENE CLOCK [TRACK SCENE CLOCK ...]
                                  the same for the saved song played in the clip view, its
                                  timeline silent: the clip of each TRACK (index) in SCENE,
                                  whose play button was pressed before the block that starts at
                                  the clip clock CLOCK (beats), loops from the next bar on
  mix_reference.py OUT --song SONG BEATS WAV
                                  compares WAV (a mixdown of beats 0 to BEATS) with the mix of
                                  the saved song file SONG: its audio and note patterns, frozen
                                  tracks, mutes, sends and their returns (for the timeline's
                                  fixture song, OUT/Noise/noise.wav and OUT/Freeze/frozen.wav)

The song: 8 bars at 120 bpm and 44.1 kHz, played from beat 0 in blocks of 512 frames. Every
number below is written into the song file, and the mix is computed from these numbers with the
documented formulas only (fader balance, fades of a pattern and at a loop seam, the load fades of
a file held in memory, the gain of a player, sends before and after the fader, a processor
that delays by 300 frames), never with the program's code. Standard library only: wave, struct.
Beside its timeline the song has a clip grid of three scenes, heard only in the clip view.
"""

import math
import os
import struct
import sys
import wave

RATE = 44100
BLOCK = 512
BPM = 120.0
SPB = RATE * 60.0 / BPM            # 22050 frames a beat
BEATS = 32.0                       # 8 bars of 4/4
NUM_BLOCKS = -(-int(BEATS * SPB) // BLOCK)
FRAMES = NUM_BLOCKS * BLOCK
LATENCY = 300                      # the delaying processor's latency, reported and applied
LOAD_FADE = RATE // 512            # frames faded at both ends of a file held in memory
LOOP_CROSSFADE = 1.0 / 512.0       # beats at 120 bpm

# Built-in types the test program replaces with its own processors.
INSTRUMENT_TYPE, INSTRUMENT_NAME = 13, "RorozivEdar"
DELAY_TYPE, DELAY_NAME = 3, "Filter"
GAIN_TYPE, GAIN_NAME = 9, "Limiter"
SEND_PROCESSOR_GAIN = 0.5          # the send rack's processor scales by this
DRIVE_TYPE, DRIVE_NAME = 24, "Drive"   # a real built-in, bypassed where it stands: it passes its input
NOTE_LEVEL = 0.25                  # the test instrument: velocity / 127 x this per held note

FILES = {
    # name: (frames, left (amplitude, Hz, phase), right). No frequency repeats within a loop
    # length or a content offset, so a read from the wrong frame shows.
    "mem.wav": (int(8 * SPB), (0.4, 221.13, 0.0), (0.3, 331.71, 0.5)),
    "loop.wav": (int(6 * SPB), (0.35, 151.37, 0.2), (0.25, 409.73, 1.0)),
    "stream.wav": (61 * RATE, (0.3, 97.31, 0.3), (0.3, 131.77, 2.0)),
}

# Tracks, in song order. Racks carry gain (linear) and pan; a pan x > 0 scales the left output by
# 1 - x, x < 0 the right one by 1 + x.
AUDIO_PATTERNS = [
    # track, file, start, end, loop, loop start, loop end, content offset, fade in, fade out, gain
    dict(track="Mem", file="mem.wav", start=2.0, end=10.0, loop=False, loop_start=0.0, loop_end=8.0,
         play_start=0.0, fade_in=0.5, fade_out=1.0, gain=0.5),
    dict(track="Loop", file="loop.wav", start=4.0, end=20.0, loop=True, loop_start=0.5, loop_end=2.3,
         play_start=0.5, fade_in=0.0, fade_out=0.0, gain=1.0),
    dict(track="Stream", file="stream.wav", start=3.3, end=30.0, loop=False, loop_start=0.0, loop_end=122.0,
         play_start=2.0, fade_in=0.0, fade_out=0.0, gain=0.8),
]

NOTE_PATTERNS = [
    # track, kind ("midi" or "drum"), start, end, notes (pitch, start, end, velocity) in content beats
    dict(track="Keys", kind="midi", start=0.0, end=32.0,
         notes=[(60, 1.02, 2.5, 100), (64, 2.0, 3.04, 80), (67, 5.5, 9.02, 127), (60, 12.34, 12.98, 64),
                (72, 20.0, 31.5, 90)]),
    dict(track="Drums", kind="drum", start=4.0, end=28.0,
         notes=[(36, 0.0, 0.24, 120), (38, 1.0, 1.24, 100), (36, 2.06, 2.3, 110), (42, 3.5, 3.74, 70),
                (36, 8.0, 8.24, 120), (38, 17.22, 17.46, 100)]),
]

RACKS = {
    # track: (track type, rack type, gain, pan, processors, send mode, send amount)
    "Mem": (2, 2, 0.8, 0.3, ["delay"], "post", 0.5),
    "Loop": (2, 2, 0.6, -0.4, [], "pre", 0.3),
    "Stream": (2, 2, 0.7, 0.0, [], None, 0.0),
    "Keys": (1, 1, 0.9, 0.2, ["instrument"], None, 0.0),
    "Drums": (33, 1, 0.5, -0.2, ["instrument"], None, 0.0),
    "Send": (130, 6, 0.75, 0.1, ["gain"], None, 0.0),
}
TRACK_ORDER = ["Mem", "Loop", "Stream", "Keys", "Drums", "Send"]
MASTER_GAIN, MASTER_PAN = 0.9, -0.15


def beats_to_samples(beats, tempo=BPM):
    """Nearest whole sample, halves away from zero."""
    if tempo <= 0.0:
        return 0
    x = beats * 60.0 / tempo * RATE
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def balance(gain, pan):
    return (gain * (1.0 - pan) if pan > 0 else gain, gain * (1.0 + pan) if pan < 0 else gain)


# ---------------------------------------------------------------------------------------------
# Audio files: 24-bit stereo PCM at the engine rate. A sample reads back as code / 2^23.

def file_codes(name, files=None):
    frames, left, right = (files or FILES)[name]
    out = []
    for a, f, p in (left, right):
        w = 2.0 * math.pi * f / RATE
        out.append([int(round(a * math.sin(w * n + p) * 8388607.0)) for n in range(frames)])
    return out


def write_wav24(path, channels):
    frames = len(channels[0])
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(RATE)
        chunk = 65536
        for s in range(0, frames, chunk):
            data = bytearray()
            for n in range(s, min(frames, s + chunk)):
                for c in channels:
                    data += struct.pack("<i", c[n])[:3]
            w.writeframes(bytes(data))


def read_wav(path):
    """Channels of floats from a 16/24/32-bit PCM or 32-bit float WAV (its format tag read by
    hand, since the wave module refuses float files)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + ": not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == 0xFFFE and len(chunk) >= 26:
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, align, bits = fmt
    if rate != RATE:
        raise ValueError(path + ": rate %d" % rate)
    frames = len(body) // align
    out = [[0.0] * frames for _ in range(channels)]
    width = bits // 8
    for n in range(frames):
        for c in range(channels):
            b = body[n * align + c * width:n * align + (c + 1) * width]
            if tag == 3:
                v = struct.unpack("<f", b)[0] if width == 4 else struct.unpack("<d", b)[0]
            elif width == 3:
                v = struct.unpack("<i", b + (b"\xff" if b[2] & 0x80 else b"\x00"))[0] / 8388608.0
            elif width == 2:
                v = struct.unpack("<h", b)[0] / 32768.0
            else:
                v = struct.unpack("<i", b)[0] / 2147483648.0
            out[c][n] = v
    return out


# ---------------------------------------------------------------------------------------------
# The song file.

def uid(n):
    return "a1a1a1a1000040008000%012x" % n


def plugin_xml(kind):
    type_, name = {"instrument": (INSTRUMENT_TYPE, INSTRUMENT_NAME), "delay": (DELAY_TYPE, DELAY_NAME),
                   "gain": (GAIN_TYPE, GAIN_NAME), "bypassed drive": (DRIVE_TYPE, DRIVE_NAME)}[kind]
    return ('<PLUGIN name="%s" descriptiveName="%s" format="Tinderbolt" category="" manufacturer="" version="" '
            'file="%s" uniqueId="%x" isInstrument="0" fileTime="0" infoUpdateTime="0" numInputs="2" '
            'numOutputs="2" isShell="0" hasARAExtension="0" uid="%x"/>' % (name, name, name, type_, type_))


def song_xml(audio_folder, name="Mix", order=None, racks=None, audio_patterns=None, note_patterns=None,
             master=None, clips=None):
    """The song file of the tracks in order, with their racks and patterns (the mix fixture's by
    default), and with clips, a pair of clip scenes and clip patterns, the clip grid."""
    TRACK_ORDER = order or globals()["TRACK_ORDER"]
    RACKS = racks or globals()["RACKS"]
    AUDIO_PATTERNS = audio_patterns if audio_patterns is not None else globals()["AUDIO_PATTERNS"]
    NOTE_PATTERNS = note_patterns if note_patterns is not None else globals()["NOTE_PATTERNS"]
    MASTER_GAIN, MASTER_PAN = master or (globals()["MASTER_GAIN"], globals()["MASTER_PAN"])
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<song version="4" name="%s" name_set_by_user="1" uid="%s" track_view_state="TIMELINE_VIEW" '
             'gain="1.0" bpm="%g" loop="0" loop_start="0.0" loop_end="4.0" '
             'time_signature_numerator="4" time_signature_denominator="4" swing_active="0">' % (name, uid(1), BPM)]
    track_uid = {name: uid(0x100 + i) for i, name in enumerate(TRACK_ORDER)}
    rack_uid = {name: uid(0x200 + i) for i, name in enumerate(TRACK_ORDER)}
    n = 0x300
    for name in TRACK_ORDER:
        ttype = RACKS[name][0]
        lines.append('<track version="4" name="%s" name_set_by_user="1" uid="%s" type="%d" mute="0" solo="0" '
                     'output_rack_uid="%s">' % (name, track_uid[name], ttype, rack_uid[name]))
        for p in AUDIO_PATTERNS:
            if p["track"] == name:
                n += 1
                lines.append(
                    '<pattern version="4" name="%s" name_set_by_user="1" uid="%s" start_beat="%r" end_beat="%r" '
                    'loop="%d" loop_start_beat="%r" loop_end_beat="%r" loop_play_start="%r" fade_in_beat="%r" '
                    'fade_out_beat="%r" pattern_type="2" audio_file="%s" audio_file_original_bpm="%g" timestretching="0" '
                    'preserve_pitch="1" audio_pitch="1" audio_gain="%r"/>'
                    % (p["file"], uid(n), p["start"], p["end"], 1 if p["loop"] else 0, p["loop_start"],
                       p["loop_end"], p["play_start"], p["fade_in"], p["fade_out"],
                       os.path.join(audio_folder, p["file"]), BPM, p["gain"]))
        for p in NOTE_PATTERNS:
            if p["track"] == name:
                n += 1
                length = p["end"] - p["start"]
                lines.append('<pattern version="4" name="%s" name_set_by_user="1" uid="%s" start_beat="%r" '
                             'end_beat="%r" loop="0" loop_start_beat="0" loop_end_beat="%r" loop_play_start="0" '
                             'pattern_type="%d">'
                             % (p["kind"], uid(n), p["start"], p["end"], length, 1 if p["kind"] == "midi" else 4))
                for pitch, s, e, v in p["notes"]:
                    n += 1
                    lines.append('<note uid="%s" semitone="%d" start="%r" end="%r" velocity="%d" active="1"/>'
                                 % (uid(n), pitch, s, e, v))
                lines.append('</pattern>')
        lines += clip_patterns_xml(name, clips, audio_folder)
        lines.append('</track>')
    lines.append('<track version="4" name="Master Track" name_set_by_user="1" uid="%s" type="18" '
                 'output_rack_uid="%s"/>' % (uid(0x1ff), uid(0x2ff)))

    lines.append('<bank version="4" selected_child="0" uid="%s">' % uid(2))
    for name in TRACK_ORDER:
        _, rtype, gain, pan, processors, send_mode, amount = RACKS[name]
        n += 1
        lines.append('<rack version="4" name="%s Rack" name_set_by_user="1" uid="%s" gain="%r" pan="%r" '
                     'force_mono="0" filter_low_cut="0.0" filter_high_cut="1.0" solo="0" mute="0" '
                     'rack_type="%d" pre_send="%d">'
                     % (name, rack_uid[name], gain, pan, rtype, 1 if send_mode == "pre" else 0))
        chain_type = 1 if rtype & 1 else 2
        lines.append('<signal_chain version="4" name="Chain" uid="%s" index="0" gain="1.0" pan="0.0" '
                     'signal_chain_type="%d">' % (uid(n), chain_type))
        for i, kind in enumerate(processors):
            n += 1
            lines.append('<stream_processor version="4" name="%s" uid="%s" index="%d" bypass="%d" wet_dry_mix="1.0" '
                         'pre_gain="1.0" post_gain="1.0" stream_processor_type="%d">%s</stream_processor>'
                         % (kind, uid(n), i, 1 if kind.startswith("bypassed") else 0, 3 if kind == "instrument" else 4,
                            plugin_xml(kind)))
        lines.append('</signal_chain>')
        if send_mode is not None:
            lines.append('<send_track send_track_uid="%s" send_amount="%r"/>' % (track_uid[TRACK_ORDER[-1]], amount))
        lines.append('</rack>')
    n += 1
    lines.append('<rack version="4" name="Master Rack" name_set_by_user="1" uid="%s" gain="%r" pan="%r" '
                 'filter_low_cut="0.0" filter_high_cut="1.0" rack_type="18">' % (uid(0x2ff), MASTER_GAIN, MASTER_PAN))
    lines.append('<signal_chain version="4" name="Signal Chain" uid="%s" index="0" gain="1.0" pan="0.0" '
                 'signal_chain_type="2"/>' % uid(n))
    lines.append('</rack>')
    lines.append('</bank>')
    lines += clip_scenes_xml(clips)
    lines.append('</song>')
    return "\n".join(lines) + "\n"


def write_fixture(out):
    folder = os.path.join(out, "Mix")
    audio = os.path.join(folder, "Audio Files")
    os.makedirs(audio, exist_ok=True)
    # The long files are written again only when their description changed.
    stamp = os.path.join(audio, "files.txt")
    described = repr(sorted(FILES.items()))
    fresh = os.path.exists(stamp) and open(stamp).read() == described
    for name in FILES:
        path = os.path.join(audio, name)
        if not (fresh and os.path.exists(path)):
            write_wav24(path + ".part", file_codes(name))
            os.replace(path + ".part", path)
    with open(stamp, "w") as f:
        f.write(described)
    with open(os.path.join(folder, "Mix.song"), "w") as f:
        f.write(song_xml(audio, clips=(CLIP_SCENES, CLIP_PATTERNS)))


# ---------------------------------------------------------------------------------------------
# The mix.

def start_gain_ramp(samples, start, count, g0, g1):
    """Multiplies count samples from start by g0, g0 + d, g0 + 2d ... with d = (g1 - g0) / count."""
    start = max(0, min(len(samples), start))
    count = max(0, min(len(samples) - start, count))
    if count <= 0 or (g0 == g1 == 1.0):
        return
    d = (g1 - g0) / count
    for i in range(count):
        samples[start + i] *= g0 + d * i


def unit(g):
    return max(0.0, min(1.0, g))


def apply_fade(gains, tempo, b, c, out_end, out_len, in_start, in_len, pending):
    """One block's fade ramps over a region of beats [b, b + c); gains holds the region's samples.
    Each ramp runs between the straight fade law's gains at its first and its end sample, taken
    at the samples' own places x = (beat - b) x 60 x RATE / tempo (an edge within 1e-6 of a
    sample is on it), so the blocks' edges do not matter: a fade-in rises from 0 at its first
    sample. Returns the fade-in pending flag."""
    lin = tempo / 120.0 * in_len
    lout = tempo / 120.0 * out_len
    e = b + c
    step = tempo / (60.0 * RATE)

    def place(beat):
        x = (beat - b) / step
        return float(round(x)) if abs(x - round(x)) < 1e-6 else x

    def fade_in(start, i):
        return unit((i - place(start)) * step / lin)

    def fade_out(i):
        return unit((place(out_end) - i) * step / lout)

    def ramp(first, last, g0, g1):
        start_gain_ramp(gains, first, last - first, g0, g1)

    if pending:
        if lin <= 0.0:
            return False
        m = in_start + lin
        first = beats_to_samples(in_start - b, tempo) if b <= in_start else 0
        last = beats_to_samples(min(m, e) - b, tempo)
        ramp(first, last, fade_in(in_start, first), fade_in(in_start, last))
        return not m <= e
    M, F = out_end, out_end - lout
    out_samples_end = 0
    if lout > 0.0 and b <= M and e > F:
        first = beats_to_samples(F - b, tempo) if b < F else 0
        last = beats_to_samples((M if b < M < e else e) - b, tempo)
        ramp(first, last, fade_out(first), fade_out(last))
        out_samples_end = last
    elif lout <= 0.0 and b <= M < e:
        out_samples_end = beats_to_samples(M - b, tempo)
    if b <= M < e:
        E = M + lin
        pending = e < E
        if pending or lin > 0.0:
            last = len(gains) if pending else beats_to_samples(E - b, tempo)
            ramp(out_samples_end, last, fade_in(M, out_samples_end), fade_in(M, last))
    return pending


def content_position(p, x):
    if x < p["start"] or x > p["end"]:
        return p["play_start"]
    q = max(0.0, x - p["start"] + p["play_start"])
    length = p["loop_end"] - p["loop_start"]
    if p["loop"] and q >= p["loop_start"]:
        q = p["loop_start"] + math.fmod(q - p["loop_start"], length)
        if abs(q - p["loop_end"]) < 1e-16:
            q = p["loop_start"]
    return q


def audio_track(p, codes):
    """The track's buffer, block by block: the file read from the content position of every
    segment (split at the loop end), the player's gain (the saved one from the first block on:
    nothing changes it), the pattern's fades and the seam crossfade."""
    frames = len(codes[0])
    memory = frames <= 60 * RATE
    fade = [1.0] * frames
    if memory and frames >= LOAD_FADE:
        start_gain_ramp(fade, 0, LOAD_FADE, 0.0, 1.0)
        start_gain_ramp(fade, frames - LOAD_FADE, LOAD_FADE, 1.0, 0.0)
    left, right = [0.0] * FRAMES, [0.0] * FRAMES
    previous_gain = p["gain"]
    seam_pending = False
    for k in range(NUM_BLOCKS):
        a, b, c = k * BLOCK / SPB, BLOCK / SPB, 0.0
        e = a + b
        if e <= p["start"] or a >= p["end"]:
            continue
        if a <= p["start"]:
            c += p["start"] - a
            b -= p["start"] - a
            a = p["start"]
        if e > p["end"]:
            b = p["end"] - a
        region0 = k * BLOCK + beats_to_samples(c)
        region = [0.0] * (beats_to_samples(c + b) - beats_to_samples(c))
        gains = [1.0] * len(region)
        # Segments: the file frames each one reads.
        m, rest, offset = content_position(p, a), b, c
        reads = []
        while p["loop"] and m < p["loop_end"] < m + rest:
            w = p["loop_end"] - m
            reads.append((m, offset, w))
            m, rest, offset = p["loop_start"], rest - w, offset + w
        reads.append((m, offset, rest))
        frame_of = [0] * len(region)
        for m0, off, w in reads:
            d0, d1 = beats_to_samples(off), beats_to_samples(off + w)
            f0 = beats_to_samples(m0)
            for i in range(d0, d1):
                frame_of[i - beats_to_samples(c)] = f0 + i - d0
        # The player's gain: a ramp from the previous gain over the block's frames.
        start_gain_ramp(gains, 0, len(gains), previous_gain, p["gain"])
        previous_gain = p["gain"]
        # Fades at the pattern's ends (lengths in beats at 120 bpm) and at the loop seam.
        if p["fade_in"] > 0.0 and p["start"] < a + b and a < p["start"] + p["fade_in"]:
            apply_fade(gains, BPM, a, b, p["start"], 0.0, p["start"], p["fade_in"], True)
        if p["fade_out"] > 0.0:
            apply_fade(gains, BPM, a, b, p["end"], p["fade_out"], p["end"], 0.0, False)
        if p["loop"]:
            seam_pending = apply_fade(gains, BPM, content_position(p, a), b, p["loop_end"], LOOP_CROSSFADE,
                                      p["loop_start"], LOOP_CROSSFADE, seam_pending)
        for i, f in enumerate(frame_of):
            if 0 <= f < frames:
                g = gains[i] * fade[f]
                left[region0 + i] = codes[0][f] / 8388608.0 * g
                right[region0 + i] = codes[1][f] / 8388608.0 * g
    return left, right


def note_track(p):
    """The test instrument's output: velocity / 127 x NOTE_LEVEL for every sounding note, from
    the note-on's sample to the note-off's, both placed at BeatsToSamples of their song beat."""
    level = [0.0] * FRAMES
    for pitch, s, e, v in p["notes"]:
        on = beats_to_samples(p["start"] + s)
        off = beats_to_samples(p["start"] + min(e, p["end"] - p["start"]))
        for t in range(on, min(off, FRAMES)):
            level[t] += v / 127.0 * NOTE_LEVEL
    return level, list(level)


def delayed(channel, frames):
    return [0.0] * frames + channel[:len(channel) - frames] if frames > 0 else list(channel)


_chains = {}


def chain_outputs(folder, own):
    """What each track's chain puts out, its processors' delays included (computed once)."""
    if folder not in _chains:
        audio = os.path.join(folder, "Mix", "Audio Files")
        out = {}
        for p in AUDIO_PATTERNS:
            out[p["track"]] = audio_track(p, [[round(x * 8388608.0) for x in ch]
                                              for ch in read_wav(os.path.join(audio, p["file"]))])
        for p in NOTE_PATTERNS:
            out[p["track"]] = note_track(p)
        for name in TRACK_ORDER[:-1]:
            out[name] = tuple(delayed(ch, own[name]) for ch in out[name])
        _chains[folder] = out
    return _chains[folder]


def is_send(name):
    return RACKS[name][1] & 4 != 0


def engine_output(folder, compensate=False, alone=None, clip=False):
    """The master output frame by frame, and the total latency that a mixdown drops from its
    start. With compensation (the option "use_delay_compensation") every rack but the master's
    is delayed by the total latency (the largest of the ordinary racks plus the largest of the
    send racks) less its own, after its sends before the fader and before those after it;
    without it the chains report no latency and nothing is delayed but the delaying rack
    itself. alone names the one track heard, as a stem hears it: every other rack is silenced
    but still feeds its sends, and the master rack is at unity gain (its pan kept). clip plays
    the clip view's performance instead of the timeline."""
    own = {name: LATENCY if "delay" in RACKS[name][4] else 0 for name in TRACK_ORDER}
    chain_out = clip_chain_outputs(folder, own) if clip else chain_outputs(folder, own)

    total = 0
    if compensate:
        total = (max(own[n] for n in TRACK_ORDER if not is_send(n))
                 + max([own[n] for n in TRACK_ORDER if is_send(n)] or [0]))
    compensation = {n: max(0, total - own[n]) if compensate else 0 for n in TRACK_ORDER}

    def heard(name):
        return alone is None or alone == name

    send_in = ([0.0] * FRAMES, [0.0] * FRAMES)
    master_in = ([0.0] * FRAMES, [0.0] * FRAMES)
    for name in TRACK_ORDER[:-1]:
        _, _, gain, pan, _, mode, amount = RACKS[name]
        y = chain_out[name]
        gl, gr = balance(gain, pan)
        late = tuple(delayed(ch, compensation[name]) for ch in y)
        out = ([s * gl for s in late[0]], [s * gr for s in late[1]])
        if mode is not None:
            tap = y if mode == "pre" else out
            for ch in range(2):
                for t in range(FRAMES):
                    send_in[ch][t] += amount * tap[ch][t]
        if heard(name):
            for ch in range(2):
                for t in range(FRAMES):
                    master_in[ch][t] += out[ch][t]

    if heard("Send"):
        _, _, gain, pan, _, _, _ = RACKS["Send"]
        gl, gr = balance(gain, pan)
        for ch, g in ((0, gl), (1, gr)):
            late = delayed([s * SEND_PROCESSOR_GAIN for s in send_in[ch]], compensation["Send"])
            for t in range(FRAMES):
                master_in[ch][t] += late[t] * g

    gl, gr = balance(1.0 if alone is not None else MASTER_GAIN, MASTER_PAN)
    return ([s * gl for s in master_in[0]], [s * gr for s in master_in[1]]), total


def mix(folder):
    return engine_output(folder)[0]


_ENGINE_OUTPUTS = {}


def mixdown(folder, compensate=False, alone=None, end=BEATS, tail=False, clip=False):
    """A mixdown of beats 0 to end as its file holds it: the range's frames from the song's
    first one, the total latency's frames of engine output skipped. With the tail the file runs
    on to the end of the first whole block of output (the engine renders in blocks from frame 0,
    so output blocks start at multiples of BLOCK less the latency) that starts 4 s or more after
    the range and is below 0.001, and never past 10 s after it."""
    key = (folder, compensate, alone, clip)
    if key not in _ENGINE_OUTPUTS:
        _ENGINE_OUTPUTS[key] = engine_output(folder, compensate, alone, clip)
    (left, right), total = _ENGINE_OUTPUTS[key]
    frames = beats_to_samples(end)
    if tail:
        tail_from, longest = frames + 4 * RATE, frames + 10 * RATE
        start = -total
        while start < tail_from or max(abs(v) for ch in (left, right)
                                       for v in ch[start + total:start + total + BLOCK] or [0.0]) >= 0.001:
            start += BLOCK
        frames = min(longest, start + BLOCK)
    out = []
    for ch in (left, right):
        part = ch[total:total + frames]
        out.append(part + [0.0] * (frames - len(part)))   # the song is silent past its blocks
    return out[0], out[1]


# ---------------------------------------------------------------------------------------------
# The clip view: the fixture's clip grid and what its performance sounds like, by these rules:
#   - the launch length is the pattern launch beat (1 bar) x numerator x 4 / denominator: 4 beats;
#     a launch asked at clip clock c starts at c when c is a multiple of it, else at the next one;
#   - a scene's pass is the longest loop length of its clips; a following scene lasts its pass
#     times its follow loop count, and its clips end there;
#   - the mixdown launches the first following scene at clock 0 with follow wraps off (when no
#     scene follows, every scene follows once); in the block where the playing scene ends
#     (clock <= end < clock + block) the next following scene is launched at the next launch
#     beat of that block's clock; going round to an earlier scene does nothing, so the
#     performance ends with the last following scene;
#   - a clip launched at song beat t plays its content from the loop play start (read back
#     into the loop: one before the loop start or at or after its end is the loop start), and
#     from the loop start again each time it reaches the loop end; notes sounding at the loop
#     end and at the clip's end get their note-off there; a note is on from max(its start, the
#     start of the pass) and only when it lasts more than 0.00001 beat in the pass;
#   - in the clip view the tracks play their clips alone: the timeline patterns stay silent.

CLIP_SCENES = [
    # name, follows, follow loop count
    dict(name="A", follow=True, loops=1),
    dict(name="B", follow=False, loops=1),    # not in the performance: its clip is never heard
    dict(name="C", follow=True, loops=2),
]

CLIP_PATTERNS = [
    # track, kind, scene, loop start, loop end, loop play start, notes (pitch, start, end, velocity) in
    # content beats; an audio clip's file and gain
    dict(track="Keys", kind="midi", scene=0, loop_start=0.0, loop_end=8.0, play_start=0.0,
         notes=[(62, 0.5, 2.5, 100), (65, 3.0, 5.04, 70), (69, 6.52, 9.0, 120)]),   # the last one outlasts the scene
    dict(track="Drums", kind="drum", scene=0, loop_start=0.5, loop_end=2.0, play_start=1.0,
         notes=[(36, 0.5, 0.74, 110), (38, 1.26, 1.48, 90), (42, 1.6, 2.5, 60)]),   # 42 is cut at every loop end
    dict(track="Loop", kind="audio", scene=0, loop_start=1.0, loop_end=3.0, play_start=1.5, file="loop.wav", gain=0.7,
         notes=[]),                                                                 # sent before the fader, as on the timeline
    dict(track="Keys", kind="midi", scene=1, loop_start=0.0, loop_end=16.0, play_start=0.0,
         notes=[(60, 0.0, 15.0, 127)]),
    dict(track="Keys", kind="midi", scene=2, loop_start=0.0, loop_end=4.0, play_start=1.0,
         notes=[(67, 0.2, 0.8, 80), (71, 1.5, 2.26, 100), (74, 3.5, 4.5, 90)]),
]
CLIP_LAUNCH_LENGTH = 4.0


def clip_patterns_xml(track, clips, audio_folder):
    """The track's "clip_pattern" elements (uids of their own, so the timeline's stay as they were)."""
    if clips is None:
        return []
    lines = []
    for i, p in enumerate(clips[1]):
        if p["track"] != track:
            continue
        n = 0x700 + 0x20 * i
        audio = ""
        if p["kind"] == "audio":
            audio = (' fade_in_beat="0.0" fade_out_beat="0.0" audio_file="%s" audio_file_original_bpm="%g" timestretching="0" '
                     'preserve_pitch="1" audio_pitch="1" audio_gain="%r"' % (os.path.join(audio_folder, p["file"]), BPM, p["gain"]))
        lines.append('<clip_pattern version="4" name="%s %d" name_set_by_user="1" uid="%s" start_beat="0.0" end_beat="0.0" '
                     'loop="1" loop_start_beat="%r" loop_end_beat="%r" loop_play_start="%r" start_playing_on_transport="0" '
                     'pattern_type="%d" scene_index="%d"%s>'
                     % (p["kind"], p["scene"], uid(n), p["loop_start"], p["loop_end"], p["play_start"],
                        {"midi": 1, "audio": 2, "drum": 4}[p["kind"]], p["scene"], audio))
        for j, (pitch, s, e, v) in enumerate(p["notes"]):
            lines.append('<note uid="%s" semitone="%d" start="%r" end="%r" velocity="%d" active="1"/>'
                         % (uid(n + 1 + j), pitch, s, e, v))
        lines.append('</clip_pattern>')
    return lines


def clip_scenes_xml(clips):
    if clips is None:
        return []
    lines = ['<clip_scene_list version="4" uid="%s" selected_child="0">' % uid(0x6f0)]
    for i, scene in enumerate(clips[0]):
        lines.append('<clip_scene version="4" name="%s" name_set_by_user="1" uid="%s" follow_active="%d" '
                     'follow_loop_count="%d"/>' % (scene["name"], uid(0x6f1 + i), 1 if scene["follow"] else 0, scene["loops"]))
    lines.append('</clip_scene_list>')
    return lines


def next_launch_beat(clock, length=CLIP_LAUNCH_LENGTH):
    r = math.fmod(clock, length)
    if r < 1e-9 or length - r < 1e-9:
        return round(clock / length) * length
    return clock - r + length


def clip_scene_length(scene):
    return max([p["loop_end"] - p["loop_start"] for p in CLIP_PATTERNS if p["scene"] == scene] or [0.0])


def clip_performance():
    """(scene, start beat, end beat) of every scene the performance plays, in order."""
    follows = [i for i, s in enumerate(CLIP_SCENES) if s["follow"]]
    loops = {i: s["loops"] for i, s in enumerate(CLIP_SCENES)}
    if not follows:
        follows, loops = list(range(len(CLIP_SCENES))), {i: 1 for i in range(len(CLIP_SCENES))}
    played, scene, start = [], follows[0], next_launch_beat(0.0)
    while True:
        length = clip_scene_length(scene) * loops[scene]
        if length <= 0.0:
            raise ValueError("a following scene without clips is not modelled here")
        played.append((scene, start, start + length))
        later = [i for i in follows if i > scene]
        if not later:
            return played   # follow would go round: the performance ends here
        end = start + length
        clock = math.floor(end * SPB / BLOCK) * BLOCK / SPB   # the clock of the block the scene ends in
        scene, start = later[0], next_launch_beat(clock)


def clip_note_spans(p, start, end):
    """(on beat, off beat, velocity) in song beats of a clip launched at start that ends at end."""
    out = []
    t0, c0 = start, clip_play_start(p)
    while t0 < end:
        for pitch, s, f, v in p["notes"]:
            a = max(s, c0)
            if s >= p["loop_end"] or not f - a > 0.00001:
                continue
            on, off = t0 + (a - c0), min(end, t0 + (min(f, p["loop_end"]) - c0))
            if on < end:
                out.append((on, off, v))
        t0 += p["loop_end"] - c0
        c0 = p["loop_start"]
    return out


def clip_play_start(p):
    return p["play_start"] if p["loop_start"] <= p["play_start"] < p["loop_end"] else p["loop_start"]


def clip_chain_outputs(folder, own):
    """What each track's chain puts out in the clip view's performance, its own delay included.
    An audio clip plays as an audio pattern would that lay from its launch to its end: the same
    content positions, seam crossfades and player."""
    audio = os.path.join(folder, "Mix", "Audio Files")
    performance = clip_performance()
    out = {}
    for name in TRACK_ORDER[:-1]:
        left, right = [0.0] * FRAMES, [0.0] * FRAMES
        for scene, start, end in performance:
            for p in CLIP_PATTERNS:
                if p["track"] != name or p["scene"] != scene:
                    continue
                if p["kind"] == "audio":
                    codes = [[round(x * 8388608.0) for x in ch] for ch in read_wav(os.path.join(audio, p["file"]))]
                    played = audio_track(dict(p, start=start, end=end, loop=True, play_start=clip_play_start(p),
                                              fade_in=0.0, fade_out=0.0), codes)
                    for ch, add in ((left, played[0]), (right, played[1])):
                        for t in range(FRAMES):
                            ch[t] += add[t]
                for on, off, v in clip_note_spans(p, start, end):
                    for t in range(beats_to_samples(on), min(beats_to_samples(off), FRAMES)):
                        left[t] += v / 127.0 * NOTE_LEVEL
                        right[t] += v / 127.0 * NOTE_LEVEL
        out[name] = tuple(delayed(ch, own[name]) for ch in (left, right))
    return out


def clip_mixdown_end(tail):
    """The end beat of a mixdown of the clip view: every following scene's pass times its loop
    count (every scene's pass when none follows), 4 beats more with the tail."""
    follows = [s["follow"] for s in CLIP_SCENES]
    return sum(clip_scene_length(i) * (s["loops"] if any(follows) else 1)
               for i, s in enumerate(CLIP_SCENES) if s["follow"] or not any(follows)) + (4.0 if tail else 0.0)



# ---------------------------------------------------------------------------------------------
# Scenes and clips launched by their buttons while the clip view plays, by these rules beside
# the ones above: a press at clock c starts at the next launch beat of c; a scene's press stops
# every other slot of every track there, a clip's the other slots of its track (a clip queued
# to start and not started yet is dropped at once); a scene that follows launches its clips (a
# clip already playing keeps its start) to end after its pass times its loop count, and in the
# block it ends in the next following scene is launched, going round to the first one; a scene
# that does not follow starts its clips that are not playing, each looping until something
# stops it; a clip's press starts a stopped clip so, and stops a playing one at the next launch
# beat (a queued one at once).

def launched_plays(presses, end):
    """[track, scene, start, end] of every clip the presses [(scene or (track, scene), clock)]
    play up to beat end."""
    plays, playing = [], [None]

    def active(play, clock):
        return play[2] <= clock < play[3]

    def stop_others(scene, clock, track=None):
        boundary = next_launch_beat(clock)
        for play in plays:
            if play[1] == scene or (track is not None and play[0] != track):
                continue
            if play[2] > clock:
                play[3] = play[2]              # queued: dropped
            elif play[3] > clock and boundary < play[3]:
                play[3] = boundary

    def launch(scene, clock):
        start = next_launch_beat(clock)
        clips = [p for p in CLIP_PATTERNS if p["scene"] == scene]
        if CLIP_SCENES[scene]["follow"]:
            stop_others(scene, clock)
            stop = start + clip_scene_length(scene) * max(1, CLIP_SCENES[scene]["loops"])
            for p in clips:
                mine = [q for q in plays if q[0] == p["track"] and q[1] == scene and active(q, clock) and q[2] <= clock]
                if mine:
                    mine[-1][3] = stop
                else:
                    plays.append([p["track"], scene, start, stop])
            playing[0] = (scene, start, stop)
        else:
            stop_others(scene, clock)
            for p in clips:
                if not any(q[0] == p["track"] and q[1] == scene and (active(q, clock) or q[2] > clock) for q in plays):
                    plays.append([p["track"], scene, start, float("inf")])
            playing[0] = None

    def toggle(track, scene, clock):
        mine = [q for q in plays if q[0] == track and q[1] == scene and (active(q, clock) or q[2] > clock)]
        if not mine:
            plays.append([track, scene, next_launch_beat(clock), float("inf")])
        elif mine[-1][2] > clock:
            mine[-1][3] = mine[-1][2]
        elif mine[-1][3] == float("inf"):
            mine[-1][3] = next_launch_beat(clock)
        else:
            mine[-1][3] = float("inf")          # a queued stop taken back
        stop_others(scene, clock, track)

    presses = sorted(presses, key=lambda x: x[1])
    for k in range(int(math.ceil(end * SPB / BLOCK))):
        clock, beats = k * BLOCK / SPB, BLOCK / SPB
        for what, at in presses:
            if abs(at - clock) < 1e-9:
                if isinstance(what, tuple):
                    toggle(what[0], what[1], clock)
                else:
                    launch(what, clock)
        if playing[0] is not None:
            scene, start, stop = playing[0]
            if stop > 0.0 and clock <= stop < clock + beats:
                follows = [i for i, sc in enumerate(CLIP_SCENES) if sc["follow"]]
                later = [i for i in follows if i > scene] or [i for i in follows if i < scene] or [scene]
                launch(later[0], clock)
    return [[t, s, a, min(b, end)] for t, s, a, b in plays if min(b, end) > a]


def launched_output(folder, presses, compensate=False):
    """The master output of the presses' plays over the fixture's frames, mixed as the clip
    view's performance is: each play stands in for a scene of the performance that holds its
    clip alone. Played live, the compensation's delay stays in the output."""
    global CLIP_PATTERNS, clip_performance
    plays = launched_plays(presses, FRAMES / SPB)
    clips = [dict(p, scene=i) for i, (track, scene, _, _) in enumerate(plays)
             for p in CLIP_PATTERNS if p["track"] == track and p["scene"] == scene]
    performance = [(i, start, end) for i, (_, _, start, end) in enumerate(plays)]
    saved = CLIP_PATTERNS, clip_performance
    CLIP_PATTERNS, clip_performance = clips, lambda: performance
    try:
        return engine_output(folder, compensate, clip=True)[0]
    finally:
        CLIP_PATTERNS, clip_performance = saved


def expected_events():
    """(global sample, status, note) of every note-on and note-off, in order."""
    out = []
    for p in NOTE_PATTERNS:
        for pitch, s, e, v in p["notes"]:
            out.append((beats_to_samples(p["start"] + s), 0x90, pitch))
            out.append((beats_to_samples(p["start"] + min(e, p["end"] - p["start"])), 0x80, pitch))
    return sorted(out)


def compare(folder, capture_path, want=None, tolerance=1e-6):
    """Every frame within the tolerance (float captures: the program computes in single
    precision, the reference in double; a 24-bit file's steps are below it), exactly 0 where
    the reference is 0, and the notes that reached the instruments at their samples."""
    want = want if want is not None else mix(folder)
    frames = len(want[0])
    got = read_wav(capture_path)
    failures = []
    events_path = os.path.join(os.path.dirname(capture_path), "events.txt")
    if os.path.exists(events_path):
        with open(events_path) as f:
            heard = sorted(tuple(int(x) for x in line.split()[:3]) for line in f if line.strip())
        if heard != expected_events():
            failures.append("events %s instead of %s" % (heard, expected_events()))
    if len(got) != 2 or len(got[0]) != frames:
        failures.append("%d channels, frame count %d instead of %d" % (len(got), len(got[0]) if got else 0, frames))
    else:
        for ch in range(2):
            bad = 0
            for t in range(frames):
                w, g = want[ch][t], got[ch][t]
                if (w == 0.0 and g != 0.0) or abs(w - g) > tolerance:
                    if bad < 8:
                        failures.append("channel %d frame %d (block %d + %d): %.9f instead of %.9f"
                                        % (ch, t, t // BLOCK, t % BLOCK, g, w))
                    bad += 1
            if bad:
                failures.append("channel %d: %d frames differ" % (ch, bad))
    for line in failures:
        print(line)
    if not failures:
        silent = sum(1 for ch in want for v in ch if v == 0.0)
        peak = max(abs(v) for ch in want for v in ch)
        print("%s matches the computed mix: %d frames, %d silent samples, peak %.4f"
              % (os.path.basename(capture_path), frames, silent, peak))
    return 0 if not failures else 1


# ---------------------------------------------------------------------------------------------
# The sends song: a tone track that sends to a send track, changed between blocks by the calls
# the test makes through the server. Its mix follows the fader and pan laws, the jack ramp over
# the block after a change, sends taken before the fader (and before mute) or after it.

SENDS_FILES = {"tone.wav": (int(16 * SPB), (0.4, 261.63, 0.0), (0.3, 392.17, 0.7))}
SENDS_PATTERN = dict(track="Tone", file="tone.wav", start=0.0, end=16.0, loop=False, loop_start=0.0, loop_end=16.0,
                     play_start=0.0, fade_in=0.0, fade_out=0.0, gain=1.0)
SENDS_RACKS = {
    "Tone": (2, 2, 0.5, 0.0, [], None, 0.0),
    "Send": (130, 6, 0.75, 0.1, ["gain"], None, 0.0),
}
SENDS_ORDER = ["Tone", "Send"]
SENDS_BLOCKS = 112
# (block before which the call is made, what it does, value): the test makes the same calls.
SENDS_CALLS = [
    (8, "route", None),          # DF_ROUTE_TO_SEND: a new entry at amount 1.0, post-fader
    (16, "amount", 0.6),         # DF_SEND_AMOUNT position
    (24, "gain", 0.4),           # DF_POST_GAIN position of the tone track
    (32, "gain", 0.9),
    (40, "pan", 0.5),            # DF_PAN_LOGARITHMIC position
    (48, "pre", None),           # DF_PRE_SEND true
    (56, "mute", True),          # the pre-fader send keeps feeding
    (64, "post", None),          # DF_POST_SEND true: a muted rack sends nothing after the fader
    (72, "mute", False),
    (80, "solo", True),          # the send rack is muted by solo
    (88, "solo", False),
    (96, "send gain", 0.5),      # DF_POST_GAIN position of the send track
    (104, "unroute", None),      # DF_UNROUTE_TO_SEND
]


def position_to_gain(p, unity=0.8, floor=-50.0):
    """The fader law: unity at 0.8, +10 dB at the top, the floor in dB at 0 (silence)."""
    p = max(0.0, min(1.0, p))
    d = (p - unity) / (1.0 - unity) * 10.0 if p > unity and unity < 1.0 else (unity - p) / unity * floor
    return 0.0 if d == floor else 10.0 ** (d / 20.0)


def position_to_pan(x):
    a = max(0.0, min(1.0, position_to_gain(max(0.0, min(1.0, 1.0 - abs(x))), 1.0, -40.0)))
    return (1.0 - a) if x > 0 else -(1.0 - a)


def jack(samples, g0, g1):
    """One block through an output jack whose gain went from g0 to g1: a target of 1 leaves the
    samples alone, an unchanged one scales them, a change ramps over the whole block."""
    if abs(g1 - 1.0) < 1e-16:
        return list(samples)
    if abs(g1 - g0) < 1e-16:
        return [s * g1 for s in samples]
    d = (g1 - g0) / len(samples)
    return [s * (g0 + d * i) for i, s in enumerate(samples)]


def write_tone_song(out, name, order, racks):
    """A song of the tone track and a send track, in its own folder with the tone's file."""
    folder = os.path.join(out, name)
    audio = os.path.join(folder, "Audio Files")
    os.makedirs(audio, exist_ok=True)
    for file_name in SENDS_FILES:
        write_wav24(os.path.join(audio, file_name), file_codes(file_name, SENDS_FILES))
    with open(os.path.join(folder, name + ".song"), "w") as f:
        f.write(song_xml(audio, name, order, racks, [SENDS_PATTERN], [], (1.0, 0.0)))


def write_sends_fixture(out):
    write_tone_song(out, "Sends", SENDS_ORDER, SENDS_RACKS)


def sends_mix(folder, song="Sends", racks=None, calls=None, blocks=SENDS_BLOCKS, send_processor_gain=SEND_PROCESSOR_GAIN):
    """The tone track and its send, block by block, with the calls made before their blocks."""
    racks = racks or SENDS_RACKS
    audio = os.path.join(folder, song, "Audio Files")
    codes = [[round(x * 8388608.0) for x in ch] for ch in read_wav(os.path.join(audio, "tone.wav"))]
    tone = audio_track(SENDS_PATTERN, codes)
    _, _, gain, pan, _, _, _ = racks["Tone"]
    _, _, send_gain, send_pan, _, _, _ = racks[[n for n in racks if n != "Tone"][0]]
    routed, amount, pre, mute, solo = False, 0.0, False, False, False
    previous = balance(gain, pan)
    send_previous = balance(send_gain, send_pan)
    by_block = {}
    for block, what, value in (calls if calls is not None else SENDS_CALLS):
        by_block.setdefault(block, []).append((what, value))
    left, right = [], []
    for k in range(blocks):
        for what, value in by_block.get(k, []):
            if what == "route":
                routed, amount = True, 1.0
            elif what == "amount":
                amount = position_to_gain(value)
            elif what == "gain":
                gain = position_to_gain(value)
            elif what == "pan":
                pan = position_to_pan(value)
            elif what == "pre":
                pre = True
            elif what == "post":
                pre = False
            elif what == "mute":
                mute = value
            elif what == "solo":
                solo = value
            elif what == "send gain":
                send_gain = position_to_gain(value)
            elif what == "unroute":
                routed = False
        x = [ch[k * BLOCK:(k + 1) * BLOCK] for ch in tone]
        target = balance(gain, pan)
        out = [jack(x[c], previous[c], target[c]) for c in range(2)]
        previous = target
        master = [[0.0] * BLOCK, [0.0] * BLOCK] if mute else out
        tap = x if pre else (None if mute else out)
        if routed and amount > 0.0 and tap is not None:
            send_target = balance(send_gain, send_pan)
            fed = [jack([s * amount * send_processor_gain for s in tap[c]], send_previous[c], send_target[c])
                   for c in range(2)]
            send_previous = send_target
            if not solo:
                master = [[a + b for a, b in zip(master[c], fed[c])] for c in range(2)]
        left += master[0]
        right += master[1]
    return left, right


# The strip song: the tone track and a send track whose only slot is a bypassed built-in, for the
# track inspector's gestures. The test writes what each gesture left (read back from the server)
# with the block before which it took effect, one "block what value" line each.

STRIP_RACKS = {
    "Tone": (2, 2, 0.5, 0.0, [], None, 0.0),
    "Bus": (130, 6, 0.75, 0.1, ["bypassed drive"], None, 0.0),
}


def write_strip_fixture(out):
    write_tone_song(out, "Strip", ["Tone", "Bus"], STRIP_RACKS)


def strip_mix(folder, calls_path, frames):
    calls = []
    with open(calls_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                calls.append((int(parts[0]), parts[1].replace("_", " "), float(parts[2])))
            elif len(parts) == 2:
                calls.append((int(parts[0]), parts[1], None))
    left, right = sends_mix(folder, "Strip", STRIP_RACKS, calls, frames // BLOCK, 1.0)
    return left, right


# ---------------------------------------------------------------------------------------------
# The noise pattern: two beats of seeded white noise at -20 dBFS (peaks of 0.1), which the
# timeline's tests place, move, fade and resize; the song file they save afterwards is the whole
# description of the mix.

NOISE_FRAMES = int(2 * SPB)
NOISE_SEED = 33


def noise_codes():
    import random
    rng = random.Random(NOISE_SEED)
    peak = 10.0 ** (-20.0 / 20.0) * 8388607.0
    return [[int(round(rng.uniform(-1.0, 1.0) * peak)) for _ in range(NOISE_FRAMES)] for _ in range(2)]


def write_noise_fixture(out):
    folder = os.path.join(out, "Noise")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "noise.wav")
    if not os.path.exists(path):
        write_wav24(path + ".part", noise_codes())
        os.replace(path + ".part", path)


def song_mix(song_path, beats):
    """The master output of a saved song over beats 0 .. beats: its audio patterns, its note
    patterns on the note-level instrument, frozen tracks playing their freeze files, the racks'
    gain, pan and mute, sends into send tracks and their returns, and the master rack."""
    import xml.etree.ElementTree as ET
    root = ET.parse(song_path).getroot()
    if abs(float(root.get("bpm", BPM)) - BPM) > 1e-9:
        raise ValueError("the song's tempo is not %g" % BPM)
    racks = {r.get("uid"): r for r in root.iter("rack")}
    folder = os.path.dirname(os.path.abspath(song_path))

    master_in = ([0.0] * FRAMES, [0.0] * FRAMES)
    send_in = {}
    master = None
    files = {}
    sends = []
    for track in root.findall("track"):
        rack = racks.get(track.get("output_rack_uid"))
        kind = int(track.get("type", "0"))
        if kind & 16:
            master = rack
            continue
        if rack is None:
            continue
        if int(rack.get("rack_type", "0")) & 4:
            sends.append((track, rack))
            continue
        if rack.get("solo") == "1" or track.get("solo") == "1":
            raise ValueError("solo is not modelled here")
        y = track_output(track, rack, folder, files)
        route_rack(rack, y, track.get("mute") == "1" or rack.get("mute") == "1", master_in, send_in)
    for track, rack in sends:
        if track.get("solo") == "1" or rack.get("solo") == "1" or rack.find("send_track") is not None:
            raise ValueError("a send track that is soloed or sends on is not modelled here")
        if any(p.get("bypass") != "1" for p in chain_processors(rack)):
            raise ValueError("a send track's processors that are not bypassed are not modelled here")
        # A send reaches only a rack whose first chain holds a slot; a bypassed one passes it on.
        chains = rack.findall("signal_chain")
        heard = bool(chains) and chains[0].find("stream_processor") is not None and rack.get("bypass", "0") != "1"
        fed = send_in.get(track.get("uid")) if heard else None
        fed = fed or ([0.0] * FRAMES, [0.0] * FRAMES)
        route_rack(rack, fed, track.get("mute") == "1" or rack.get("mute") == "1", master_in, {})
    gl, gr = balance(number(master, "gain", 1.0), number(master, "pan", 0.0)) if master is not None else (1.0, 1.0)
    frames = beats_to_samples(beats)
    return [s * gl for s in master_in[0][:frames]], [s * gr for s in master_in[1][:frames]]


# ---------------------------------------------------------------------------------------------
# The timeline's whole fixture song, saved by its test: besides the noise pattern, note patterns
# on the note-level instrument, a frozen track playing its freeze file, a muted track and a send
# track fed before or after the faders of the racks that send to it.

FREEZE_FILES = {"frozen.wav": (int(10 * SPB), (0.2, 173.31, 0.4), (0.15, 289.07, 1.3))}
NOTE_LEVEL_TYPE = 26     # the built-in type the test's note-level instrument reports


def write_freeze_fixture(out):
    folder = os.path.join(out, "Freeze")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "frozen.wav")
    if not os.path.exists(path):
        write_wav24(path + ".part", file_codes("frozen.wav", FREEZE_FILES))
        os.replace(path + ".part", path)


def number(element, name, default):
    value = element.get(name)
    return float(value) if value is not None else default


def juce_base64(text):
    """The bytes of a block in the framework's text form: the byte count, a dot, then six bits a
    character from the lowest bit up."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, digits = text.strip().partition(".")
    value = 0
    for i, ch in enumerate(digits):
        value |= table.index(ch) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def pattern_notes(element):
    """(pitch, start, end, velocity) of a note pattern's active notes, in content beats, from
    either form a song file holds them in: one "note" element each, or a "notes" block of
    24-byte records (start and end as doubles, then velocity, active bit and semitone)."""
    out = []
    for note in element.findall("note"):
        if note.get("active", "1") == "1":
            out.append((int(note.get("semitone")), float(note.get("start")), float(note.get("end")),
                        int(note.get("velocity", "100"))))
    for block in element.findall("notes"):
        data = juce_base64(block.text or "")
        for i in range(min(int(block.get("count", "0")), len(data) // 24)):
            start, end, packed = struct.unpack("<ddq", data[24 * i:24 * i + 24])
            if packed & 0x80 and math.isfinite(start) and math.isfinite(end):
                out.append(((packed >> 8) & 0x7f, start, end, packed & 0x7f))
    return out


def chain_processors(rack):
    return [p for chain in rack.findall("signal_chain") for p in chain.findall("stream_processor")]


def note_level_track(patterns):
    """The note-level instrument's output over the track's note patterns: per pitch the
    velocity of its last note-on until its note-off, summed and divided by 127 (in single
    precision, as the instrument computes it), from each event's sample on. A pattern's notes
    start at BeatsToSamples of their song beat and end at their own end or the pattern's."""
    events = []
    for p in patterns:
        for pitch, s, e, v in pattern_notes(p):
            shift = number(p, "start_beat", 0.0) - number(p, "loop_play_start", 0.0)
            on, off = shift + s, min(shift + e, number(p, "end_beat", 0.0))
            if on < number(p, "start_beat", 0.0) or off <= on:
                continue
            events.append((beats_to_samples(off), 0, pitch, 0))
            events.append((beats_to_samples(on), 1, pitch, v))
    events.sort()
    level, velocities, current, t = [0.0] * FRAMES, [0] * 128, 0.0, 0
    for sample, is_on, pitch, v in events + [(FRAMES, 0, 0, None)]:
        for i in range(t, min(sample, FRAMES)):
            level[i] = current
        t = max(t, min(sample, FRAMES))
        if v is None:
            break
        velocities[pitch] = v if is_on else 0
        current = struct.unpack("<f", struct.pack("<f", sum(velocities) / 127.0))[0]
    return level, list(level)


def track_output(track, rack, folder, files):
    """What a track's chain puts out: a frozen track its freeze file from the song's start,
    frame for frame; an instrument track the note-level instrument over its note patterns; an
    audio track its audio patterns at the song's tempo."""
    def codes(path):
        if path not in files:
            files[path] = [[round(x * 8388608.0) for x in ch] for ch in read_wav(path)]
        return files[path]

    for curve in rack.iter("automation_curve"):
        if curve.find("point") is not None or curve.find("points") is not None:
            raise ValueError("automation is not modelled here")
    if track.get("frozen") == "1":
        # The freeze file lies in the song's "Audio Files" under its own name.
        name = os.path.basename(track.get("frozen_audio_file", "").replace("\\", "/"))
        frozen = codes(os.path.join(folder, "Audio Files", name))
        return tuple([c / 8388608.0 for c in ch[:FRAMES]] + [0.0] * max(0, FRAMES - len(ch)) for ch in frozen)
    processors = chain_processors(rack)
    patterns = track.findall("pattern")
    notes = [p for p in patterns if p.get("audio_file") is None]
    if notes:
        plugins = [p.find("PLUGIN") for p in processors]
        if len(processors) != 1 or plugins[0] is None or int(plugins[0].get("uniqueId", "0"), 16) != NOTE_LEVEL_TYPE:
            raise ValueError("track %s: only the note-level instrument alone is modelled" % track.get("name"))
        for p in notes:
            if pattern_notes(p) and (number(p, "fade_in_beat", 0.0) or number(p, "fade_out_beat", 0.0) or p.get("loop") == "1"):
                raise ValueError("a note pattern's fades and loops are not modelled here")
        return note_level_track(notes)
    if any(p.get("bypass") != "1" for p in processors):
        raise ValueError("track %s: an audio track's processors are not modelled here" % track.get("name"))
    left, right = [0.0] * FRAMES, [0.0] * FRAMES
    for element in patterns:
        if abs(number(element, "audio_file_original_bpm", BPM) - BPM) > 1e-9 or element.get("timestretching", "0") != "0":
            raise ValueError("a stretched pattern is not modelled here")
        p = dict(start=number(element, "start_beat", 0.0), end=number(element, "end_beat", 0.0),
                 loop=element.get("loop", "0") == "1", loop_start=number(element, "loop_start_beat", 0.0),
                 loop_end=number(element, "loop_end_beat", 0.0), play_start=number(element, "loop_play_start", 0.0),
                 fade_in=number(element, "fade_in_beat", 0.0), fade_out=abs(number(element, "fade_out_beat", 0.0)),
                 gain=number(element, "audio_gain", 1.0))
        # A saved song names the files it gathered into its "Audio Files" folder.
        name = element.get("audio_file")
        if not os.path.isabs(name):
            name = os.path.join(folder, "Audio Files", name)
        l, r = audio_track(p, codes(name))
        for t in range(FRAMES):
            left[t] += l[t]
            right[t] += r[t]
    return left, right


def route_rack(rack, y, muted, master_in, send_in):
    """The rack's fader (gain and pan) on the chain's output y into the master, unless muted;
    its sends take y before the fader (a muted rack's too) or the fader's output after it (a
    muted rack's nothing), each scaled by its amount."""
    gl, gr = balance(number(rack, "gain", 1.0), number(rack, "pan", 0.0))
    out = ([s * gl for s in y[0]], [s * gr for s in y[1]])
    for send in rack.findall("send_track"):
        tap = y if rack.get("pre_send") == "1" else (None if muted else out)
        amount = number(send, "send_amount", 0.0)
        if tap is None or amount <= 0.0:
            continue
        into = send_in.setdefault(send.get("send_track_uid"), ([0.0] * FRAMES, [0.0] * FRAMES))
        for ch in range(2):
            for t in range(FRAMES):
                into[ch][t] += amount * tap[ch][t]
    if not muted:
        for ch in range(2):
            for t in range(FRAMES):
                master_in[ch][t] += out[ch][t]



# ---------------------------------------------------------------------------------------------
# A saved song played in the clip view: each launched clip plays as a timeline pattern would
# that lies from its launch to the song's end (the rule of the performance above: the same
# content positions from its loop play start, seam crossfades and player), the timeline's own
# patterns are silent, and a track with no clip launched plays nothing.

def song_clips_mix(song_path, beats, launches):
    """song_mix of the song with the launches [(track index, scene, press clock)] in place of
    its timeline; the launch length is the song's pattern launch beat in bars of its signature."""
    import xml.etree.ElementTree as ET
    tree = ET.parse(song_path)
    root = tree.getroot()
    length = (number(root, "pattern_launch_beat", 1.0) * number(root, "time_signature_numerator", 4.0) * 4.0
              / number(root, "time_signature_denominator", 4.0))
    racks = {r.get("uid"): r for r in root.iter("rack")}
    tracks = root.findall("track")
    for track in tracks:
        for pattern in track.findall("pattern"):
            track.remove(pattern)
    for index, scene, clock in launches:
        track = tracks[index]
        clips = [c for c in track.findall("clip_pattern") if int(c.get("scene_index", "-1")) == scene]
        if len(clips) != 1:
            raise ValueError("track %d has no clip in scene %d" % (index, scene))
        clip = clips[0]
        loop = dict(loop_start=number(clip, "loop_start_beat", 0.0), loop_end=number(clip, "loop_end_beat", 0.0),
                    play_start=number(clip, "loop_play_start", 0.0))
        element = ET.SubElement(track, "pattern", dict(clip.attrib))
        for note in clip:
            element.append(note)
        element.set("start_beat", repr(next_launch_beat(clock, length)))
        element.set("end_beat", repr(FRAMES / SPB + 1.0))
        element.set("loop", "1")
        element.set("loop_play_start", repr(clip_play_start(loop)))
        element.set("fade_in_beat", "0.0")
        element.set("fade_out_beat", "0.0")
    launched = {index for index, _, _ in launches}
    for i, track in enumerate(tracks):
        rack = racks.get(track.get("output_rack_uid"))
        if i not in launched and rack is not None and not int(track.get("type", "0")) & 16 \
                and not int(rack.get("rack_type", "0")) & 4:
            for chain in rack.findall("signal_chain"):
                for processor in chain.findall("stream_processor"):
                    chain.remove(processor)
    played = os.path.join(os.path.dirname(os.path.abspath(song_path)), "clips-played.song")
    tree.write(played, encoding="UTF-8", xml_declaration=True)
    return song_mix(played, beats)


def main(args):
    if len(args) == 1:
        write_fixture(args[0])
        write_sends_fixture(args[0])
        write_strip_fixture(args[0])
        write_noise_fixture(args[0])
        write_freeze_fixture(args[0])
        return 0
    if len(args) == 4 and args[1] == "--strip":
        frames = len(read_wav(args[2])[0])
        return compare(args[0], args[2], strip_mix(args[0], args[3], frames))
    if len(args) >= 8 and args[1] == "--song-clips" and (len(args) - 5) % 3 == 0:
        launches = [(int(args[i]), int(args[i + 1]), float(args[i + 2])) for i in range(5, len(args), 3)]
        return compare(args[0], args[4], song_clips_mix(args[2], float(args[3]), launches))
    if len(args) == 5 and args[1] == "--song":
        return compare(args[0], args[4], song_mix(args[2], float(args[3])))
    if len(args) >= 5 and args[1] == "--launches":
        compensate = args[2] == "--compensate"
        rest = args[3 if compensate else 2:]
        if len(rest) % 2 == 1:
            def press(token):
                track, _, scene = token.rpartition("/")
                return (track, int(scene)) if track else int(scene)
            presses = [(press(rest[i]), float(rest[i + 1])) for i in range(1, len(rest), 2)]
            return compare(args[0], rest[0], launched_output(args[0], presses, compensate))
    if len(args) == 3 and args[1] == "--sends":
        return compare(args[0], args[2], sends_mix(args[0]))
    if len(args) == 2 and not args[1].startswith("--"):
        return compare(args[0], args[1])
    # OUT --mixdown, then per file the flags that precede it.
    folder, rest = args[0], args[1:]
    if not rest or rest[0] != "--mixdown":
        sys.exit(__doc__)
    result, compensate, alone, end, tail, clip, i = 0, False, None, None, False, False, 1
    while i < len(rest):
        if rest[i] == "--compensate":
            compensate = True
        elif rest[i] == "--clip":
            clip = True
        elif rest[i] == "--stem" and i + 1 < len(rest) and rest[i + 1] in TRACK_ORDER:
            alone = rest[i + 1]
            i += 1
        elif rest[i] == "--range" and i + 2 < len(rest) and float(rest[i + 1]) == 0.0:
            end = float(rest[i + 2])   # ranges from the song's start only
            i += 2
        elif rest[i] == "--tail":
            tail = True
        elif rest[i].startswith("--"):
            sys.exit(__doc__)
        else:
            if end is None:
                end = clip_mixdown_end(tail) if clip else BEATS
            result = max(result, compare(folder, rest[i], mixdown(folder, compensate, alone, end, tail, clip)))
            compensate, alone, end, tail, clip = False, None, None, False, False
        i += 1
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) if len(sys.argv) > 1 else __doc__)
