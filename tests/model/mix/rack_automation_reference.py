#!/usr/bin/env python3
"""Songs whose drum rack's post gain follows an automation curve, and an independent computation
of what they must sound like.

  rack_automation_reference.py OUT                    writes the songs into OUT/<song>/<song>.song
  rack_automation_reference.py OUT SONG WAV ...       compares each WAV with the mix of the song
  rack_automation_reference.py OUT Knob MOVES WAV ... the same for the song whose curve was
                                                      recorded from the knob moves in MOVES, one
                                                      "beat controller-value" line per move

A WAV holds the master output from the first block the song plays, at beat 0: a capture of the
offline device (32-bit float) or a mixdown of the song from beat 0 (24-bit). Every frame must be
within 1e-6 of the computed mix, and exactly 0 where the mix is 0.

The songs, at 100 bpm, 44.1 kHz, in blocks of 512 frames (a beat is 26460 frames, a block
0.01935 beats), each with one drum track on the harness's note-level instrument and the master
track:
  Names, Numbers, Index  the rack's curve with three nodes (1.0, 0.55), (5.0, 0.95), (9.5, 0.7),
                         each inside a block, crossing the fader's unity position 0.8 both ways;
                         its target written by DT_/DF_ names and the rack's uid, by numbers, or
                         by an unknown uid and the rack's index in the bank
  Loop                   the same curve with the loop on from 2.0 to 7.3 beats (inside a block)
                         and one long note from the loop start
  Clip                   the same curve, the song in the clip grid view, the notes in a clip
  Knob                   no curve in the file: it is recorded from controller moves

The rules, as the parts give them, and nothing of the program's code:
  - a curve of nodes is linear between them and holds its first and last value outside
    (ValueAt); fader position p becomes a gain by PositionToGain (p, 0.8, -50): above 0.8,
    (p - 0.8) / 0.2 x 10 dB, else (0.8 - p) / 0.8 x -50 dB, 0 at -50 dB exactly;
  - while the song plays in the timeline view, every block sets the rack's gain from the curve
    at the block's first beat; a block that crosses the loop end (from < loop end < to) takes
    the loop start instead, and its gain ramp ends at BeatsToSamples (loop end - from); after the
    block the position advances by the block's beats and wraps to the loop start when it is
    past the loop end by less than a quarter beat; in the clip view rack automation does not
    play and the rack keeps its stored gain;
  - playback starts with every rack at its automation's value at the play position, its gain
    ramps starting from there;
  - an output jack scales its block by target = volume x gain, its balance giving the volume:
    the samples stay as they are for a target of 1, the whole block is multiplied when the target
    equals the previous one, else a linear ramp g0, g0 + d, g0 + 2d ... from the previous target,
    d = (target - previous) / n, over the whole block or over the ramp end's n samples, the
    target after it; a pan x > 0 gives the left output the volume 1 - x, x < 0 the right 1 + x;
  - a recorded curve (knob moves spaced farther apart than a sixth of a second): the first move
    (t0, v0); every later move (t, v) first holds the previous value at its beat, (t, v_prev),
    then (t, v); each point becomes a node; the controller value c arrives as the float c / 127;
  - the note-level instrument: velocity / 127 x 0.25 per sounding note, from the note-on's
    frame to the note-off's, both at BeatsToSamples of their beat (clip beats count from the
    clip's launch at beat 0).
numpy, and the fixture script's song helpers and WAV reader.
"""

import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mix_reference as mr  # noqa: E402

RATE = 44100
BLOCK = 512
BPM = 100.0
BLOCK_BEATS = BLOCK * BPM / (RATE * 60.0)
RANGE_BEATS = 12.0                 # what the mixdowns render, from beat 0
NOTE_LEVEL = 0.25

RACK_GAIN, RACK_PAN = 0.5, -0.2    # the drum rack's stored gain and its pan
MASTER_GAIN, MASTER_PAN = 0.9, -0.15
CURVE = [(1.0, 0.55), (5.0, 0.95), (9.5, 0.7)]
LOOP_START, LOOP_END = 2.0, 7.3

NOTES = [(36, 0.0, 3.5, 120), (38, 2.0, 11.0, 100), (42, 6.1, 7.7, 64), (36, 8.0, 11.9, 127)]
LOOP_NOTES = [(36, 2.0, 20.0, 127)]
CLIP_NOTES = [(36, 0.0, 6.0, 110), (38, 3.0, 14.0, 90)]

SONGS = {
    # name: (view, loop, timeline notes, clip notes, curve target spelling or None)
    "Names": ("TIMELINE_VIEW", False, NOTES, None, "names"),
    "Numbers": ("TIMELINE_VIEW", False, NOTES, None, "numbers"),
    "Index": ("TIMELINE_VIEW", False, NOTES, None, "index"),
    "Loop": ("TIMELINE_VIEW", True, LOOP_NOTES, None, "names"),
    "Clip": ("CLIP_GRID_VIEW", False, NOTES, CLIP_NOTES, "names"),
    "Knob": ("TIMELINE_VIEW", False, NOTES, None, None),
}

TRACK_UID, RACK_UID = mr.uid(0x100), mr.uid(0x200)
MASTER_TRACK_UID, MASTER_RACK_UID = mr.uid(0x1ff), mr.uid(0x2ff)
UNKNOWN_UID = mr.uid(0x7777)


# ---------------------------------------------------------------------------------------------
# The song files.

def juce_base64(data):
    """juce::MemoryBlock::toBase64Encoding: the byte count, ".", then 6 bits a character, low
    bits first, from its own alphabet."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = int.from_bytes(data, "little")
    return "%d.%s" % (len(data), "".join(alphabet[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))


def curve_xml(spelling):
    points = b"".join(struct.pack("<ddd", x, v, 1.0) for x, v in CURVE)
    target, function, obj, parameter = {
        "names": ("DT_RACK", "DF_POST_GAIN", RACK_UID, -1),
        "numbers": ("7", "38", RACK_UID, -1),
        "index": ("DT_RACK", "DF_POST_GAIN", UNKNOWN_UID, 0),
    }[spelling]
    return ('<automation_set version="4" uid="%s" selected_child="-1">'
            '<automation_curve version="4" uid="%s" selected_child="-1" target_object="%s" target="%s" '
            'function="%s" parameter="%d"><automation_curve_points count="%d">%s</automation_curve_points>'
            '</automation_curve></automation_set>'
            % (mr.uid(0x400), mr.uid(0x401), obj, target, function, parameter, len(CURVE), juce_base64(points)))


def notes_xml(tag, notes, first_uid, extra):
    lines = ['<%s version="4" name="Drums" name_set_by_user="1" uid="%s" start_beat="0.0" end_beat="%r" loop="0" '
             'loop_start_beat="0" loop_end_beat="%r" loop_play_start="0" pattern_type="4"%s>'
             % (tag, mr.uid(first_uid), 24.0 if tag == "pattern" else 16.0, 24.0 if tag == "pattern" else 16.0, extra)]
    for i, (pitch, s, e, v) in enumerate(notes):
        lines.append('<note uid="%s" semitone="%d" start="%r" end="%r" velocity="%d" active="1"/>'
                     % (mr.uid(first_uid + 1 + i), pitch, s, e, v))
    lines.append('</%s>' % tag)
    return lines


def song_xml(name):
    view, loop, notes, clip, spelling = SONGS[name]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<song version="4" name="%s" name_set_by_user="1" uid="%s" track_view_state="%s" gain="1.0" bpm="%g" '
             'loop="%d" loop_start="%r" loop_end="%r" play_start_marker="0.0" time_signature_numerator="4" '
             'time_signature_denominator="4" swing_active="0">'
             % (name, mr.uid(1), view, BPM, 1 if loop else 0, LOOP_START, LOOP_END)]
    lines.append('<track version="4" name="Drums" name_set_by_user="1" uid="%s" type="33" mute="0" solo="0" '
                 'output_rack_uid="%s">' % (TRACK_UID, RACK_UID))
    lines += notes_xml("pattern", notes, 0x500, "")
    if clip is not None:
        lines += notes_xml("clip_pattern", clip, 0x600, ' scene_index="0"')
    lines.append('</track>')
    lines.append('<track version="4" name="Master Track" name_set_by_user="1" uid="%s" type="18" output_rack_uid="%s"/>'
                 % (MASTER_TRACK_UID, MASTER_RACK_UID))
    lines.append('<bank version="4" selected_child="0" uid="%s">' % mr.uid(2))
    lines.append('<rack version="4" name="Drums Rack" name_set_by_user="1" uid="%s" gain="%r" pan="%r" force_mono="0" '
                 'filter_low_cut="0.0" filter_high_cut="1.0" solo="0" mute="0" rack_type="1">' % (RACK_UID, RACK_GAIN, RACK_PAN))
    lines.append('<signal_chain version="4" name="Chain" uid="%s" index="0" gain="1.0" pan="0.0" signal_chain_type="1">'
                 '<stream_processor version="4" name="instrument" uid="%s" index="0" bypass="0" wet_dry_mix="1.0" '
                 'pre_gain="1.0" post_gain="1.0" stream_processor_type="3">%s</stream_processor></signal_chain>'
                 % (mr.uid(0x300), mr.uid(0x301), mr.plugin_xml("instrument")))
    if spelling is not None:
        lines.append(curve_xml(spelling))
    lines.append('</rack>')
    lines.append('<rack version="4" name="Master Rack" name_set_by_user="1" uid="%s" gain="%r" pan="%r" '
                 'filter_low_cut="0.0" filter_high_cut="1.0" rack_type="18"><signal_chain version="4" name="Signal Chain" '
                 'uid="%s" index="0" gain="1.0" pan="0.0" signal_chain_type="2"/></rack>'
                 % (MASTER_RACK_UID, MASTER_GAIN, MASTER_PAN, mr.uid(0x302)))
    lines.append('</bank>')
    if clip is not None:
        lines.append('<clip_scene_list version="4" uid="%s" selected_child="0"><clip_scene version="4" name="A" '
                     'uid="%s" follow_active="0" follow_loop_count="1"/></clip_scene_list>' % (mr.uid(3), mr.uid(4)))
    lines.append('</song>')
    return "\n".join(lines) + "\n"


def write_songs(out):
    for name in SONGS:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".song"), "w") as f:
            f.write(song_xml(name))


# ---------------------------------------------------------------------------------------------
# The mix.

def position_to_gain(p, u=0.8, m=-50.0):
    p = min(1.0, max(0.0, p))
    d = (p - u) / (1.0 - u) * 10.0 if p > u and u < 1.0 else (u - p) / u * m
    return 0.0 if d == m else 10.0 ** (d / 20.0)


def value_at(nodes, x):
    if not nodes:
        return 0.0
    if x >= nodes[-1][0]:
        return nodes[-1][1]
    if x <= nodes[0][0]:
        return nodes[0][1]
    for (x0, v0), (x1, v1) in zip(nodes, nodes[1:]):
        if x0 <= x < x1:
            return min(1.0, max(0.0, v0 + (x - x0) / (x1 - x0) * (v1 - v0)))
    return nodes[-1][1]


def recorded_nodes(moves):
    """The nodes a recording pass of controller moves (beat, value) leaves."""
    nodes = []
    for i, (t, v) in enumerate(moves):
        if i > 0:
            nodes.append((t, moves[i - 1][1]))
        nodes.append((t, v))
    return nodes


def jack_block(previous, target, ramp_end):
    """The gains of one block's samples at an output jack."""
    if abs(target - 1.0) < 1e-16:
        return np.ones(BLOCK)
    if abs(target - previous) < 1e-16:
        return np.full(BLOCK, target)
    n = ramp_end if 0 < ramp_end <= BLOCK else BLOCK
    gains = np.full(BLOCK, target)
    gains[:n] = previous + (target - previous) / n * np.arange(n)
    return gains


def rack_gains(nodes, view, loop, blocks):
    """Per channel, the automated rack's gain on every frame of the blocks played from beat 0."""
    volumes = mr.balance(1.0, RACK_PAN)
    automated = nodes is not None and view == "TIMELINE_VIEW"
    out = np.zeros((2, blocks * BLOCK))
    position = 0.0
    gain = position_to_gain(value_at(nodes, position)) if automated else RACK_GAIN
    previous = [v * gain for v in volumes]
    for k in range(blocks):
        ramp_end = 0
        if automated:
            beat = position
            if loop and position < LOOP_END < position + BLOCK_BEATS:
                beat = LOOP_START
                ramp_end = mr.beats_to_samples(LOOP_END - position, BPM)
            gain = position_to_gain(value_at(nodes, beat))
        for c in range(2):
            target = volumes[c] * gain
            out[c, k * BLOCK:(k + 1) * BLOCK] = jack_block(previous[c], target, ramp_end)
            previous[c] = target
        position += BLOCK_BEATS
        if loop and LOOP_END < position < LOOP_END + 0.25:
            position = position - LOOP_END + LOOP_START
    return out


def note_level(notes, frames):
    level = np.zeros(frames)
    for _, s, e, v in notes:
        on, off = mr.beats_to_samples(s, BPM), mr.beats_to_samples(e, BPM)
        level[min(on, frames):min(off, frames)] += v / 127.0 * NOTE_LEVEL
    return level


def mix(name, frames, moves=None):
    view, loop, notes, clip, spelling = SONGS[name]
    blocks = -(-frames // BLOCK)
    nodes = recorded_nodes(moves) if moves is not None else (CURVE if spelling is not None else None)
    source = note_level(clip if view == "CLIP_GRID_VIEW" else notes, blocks * BLOCK)
    gains = rack_gains(nodes, view, loop, blocks)
    master = mr.balance(MASTER_GAIN, MASTER_PAN)
    return [(source * gains[c] * master[c])[:frames] for c in range(2)]


def compare(name, path, moves=None):
    got = [np.array(ch) for ch in mr.read_wav(path)]
    frames = len(got[0]) if got else 0
    if len(got) != 2 or frames == 0:
        print("%s: %d channels, %d frames" % (path, len(got), frames))
        return 1
    want = mix(name, frames, moves)
    failures = 0
    for c in range(2):
        bad = np.nonzero((np.abs(got[c] - want[c]) > 1e-6) | ((want[c] == 0.0) & (got[c] != 0.0)))[0]
        for t in bad[:8]:
            print("%s channel %d frame %d (block %d + %d): %.9f instead of %.9f"
                  % (os.path.basename(path), c, t, t // BLOCK, t % BLOCK, got[c][t], want[c][t]))
        if len(bad):
            print("%s channel %d: %d frames differ" % (os.path.basename(path), c, len(bad)))
        failures += len(bad)
    if failures == 0:
        print("%s matches the computed mix of %s: %d frames, %d silent samples, peak %.4f"
              % (os.path.basename(path), name, frames, sum(int(np.sum(w == 0.0)) for w in want),
                 max(np.max(np.abs(w)) for w in want)))
    return 0 if failures == 0 else 1


def read_moves(path):
    moves = []
    with open(path) as f:
        for line in f:
            if line.strip():
                beat, value = line.split()
                moves.append((float(beat), float(np.float32(int(value)) / np.float32(127.0))))
    return moves


def main(args):
    if len(args) == 1:
        write_songs(args[0])
        return 0
    if len(args) < 3 or args[1] not in SONGS:
        sys.exit(__doc__)
    name, files, moves = args[1], args[2:], None
    if name == "Knob":
        moves, files = read_moves(files[0]), files[1:]
    return max([compare(name, f, moves) for f in files] or [1])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]) if len(sys.argv) > 1 else __doc__)
