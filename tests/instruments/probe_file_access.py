#!/usr/bin/env python3
"""Hostile SFZ files, bank states and drum kits loaded by instrument-probe under strace: every
load reports what it refused, and nothing is written, renamed or removed outside the folders a
load or save may use (the probe's output folder, the song's "Vararuv Irodeva Files" and "Drum
Sampler Files"). Everything is generated in a sandbox."""

import os
import re
import shutil
import struct
import subprocess
import sys
import wave

TRACED = "openat,open,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,link,linkat,symlink,symlinkat"
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")


def write_wav(path, frames, value=0.25):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(value * 32767 * ((i % 50) / 50.0))) for i in range(frames)))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def build(sandbox):
    """The sandbox: an SFZ bank folder, a song, a library with kits, a secret outside."""
    files = {}
    write_wav(os.path.join(sandbox, "secret", "private.wav"), 3000)
    write(os.path.join(sandbox, "secret", "notes.txt"), "not audio\n")
    bank = os.path.join(sandbox, "banks", "deep", "bank")
    write_wav(os.path.join(bank, "tone.wav"), 4000)
    write_wav(os.path.join(sandbox, "banks", "outside.wav"), 3000)

    files["sfz"] = os.path.join(bank, "hostile.sfz")
    write(files["sfz"], "\n".join([
        "<control> default_path=../../../../../../../../../../etc/",
        "<region> sample=passwd",
        "<control> default_path=",
        "<region> sample=" + os.path.join(sandbox, "secret", "notes.txt"),
        "<region> sample=../outside.wav",
        "<region> sample=..\\..\\outside.wav",
        "<region> sample=C:\\Samples\\tone.wav",
        "<region> sample=\\\\server\\share\\tone.wav",
        "<region> sample=missing.wav",
        "<region> sample=tone.wav offset=99999999",
        "<region> sample=tone.wav loop_mode=loop_continuous loop_start=5000 loop_end=100",
        "<region> sample=tone.wav lokey=300 hikey=-40",
        "<region> sample=tone.wav transpose=999999999999999999999 volume=1e308 lovel=-9 hivel=1e9",
        "<region> sample=tone.wav", ""]))

    files["many"] = os.path.join(bank, "many.sfz")
    write(files["many"], "<global> sample=tone.wav\n" + "".join("<region> lokey=%d\n" % (i % 128) for i in range(9000)))

    song = os.path.join(sandbox, "Songs", "Tune", "Tune.song")
    write(song, "")
    files["song"] = song

    # A bank state naming escapes and an absolute path.
    for i, name in enumerate(["../../x", os.path.join(sandbox, "secret", "bank"), "..", "a/b"]):
        files["bankstate%d" % i] = os.path.join(sandbox, "states", "bank%d.xml" % i)
        write(files["bankstate%d" % i], '<VerurazOvav SampleBankName="%s"/>\n' % name)

    # Kits: a kit file naming a kit file elsewhere and an escaping name; a song state with
    # escaping and absolute sample paths; too many sounds; an oversized file.
    kits = os.path.join(sandbox, "Library", "Drum Kits")
    write_wav(os.path.join(kits, "Mine", "kick.wav"), 3000)
    files["kit"] = os.path.join(kits, "Mine", "mine.drumkit")
    write(files["kit"], '<drumkit name="../../y" version="1" drumkit_file="%s">'
                        '<sound name="a"><sample filename="kick.wav"/></sound>'
                        '<sound name="b"><sample filename="../../../secret/private.wav"/></sound>'
                        '<sound name="c"><sample filename="%s"/></sound>'
                        '</drumkit>\n' % (os.path.join(sandbox, "evil.drumkit"), os.path.join(sandbox, "secret", "notes.txt")))
    files["songkit"] = os.path.join(sandbox, "states", "songkit.xml")
    write(files["songkit"], '<drumkit name="../../y" version="1" drumkit_file="%s">'
                            '<sound name="a"><sample filename="%s"/></sound>'
                            '<sound name="b"><sample filename="../../secret/private.wav"/></sound>'
                            '<sound name="c"><sample filename="..\\..\\secret\\private.wav"/></sound>'
                            '</drumkit>\n' % (os.path.join(sandbox, "evil.drumkit"), os.path.join(sandbox, "secret", "private.wav")))
    files["manykit"] = os.path.join(kits, "many.drumkit")
    write(files["manykit"], '<drumkit name="many" version="1">' + '<sound name="x"/>' * 93 + "</drumkit>\n")
    files["bigkit"] = os.path.join(kits, "big.drumkit")
    write(files["bigkit"], '<drumkit name="big" version="1">' + ("<!-- padding -->" * 300000) + "</drumkit>\n")
    return files


def traced_paths(log, cwd):
    """(call, path) of every change the traced process made or tried."""
    changes = []
    for line in open(log, errors="replace"):
        m = re.match(r"\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)", line)
        if not m:
            continue
        call, args = m.group(1), m.group(2)
        paths = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
        if call in ("openat", "open", "creat"):
            if call != "creat" and not any(flag in args for flag in WRITE_FLAGS):
                continue
            paths = paths[:1]
        for p in paths:
            changes.append((call, os.path.normpath(os.path.join(cwd, p))))
    return changes


def main():
    probe, strace, root = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    shutil.rmtree(root, ignore_errors=True)
    sandbox = os.path.join(root, "sandbox")
    out = os.path.join(root, "out")
    home = os.path.join(root, "home")
    for d in (sandbox, out, home):
        os.makedirs(d)
    files = build(sandbox)

    song_folder = os.path.dirname(files["song"])
    allowed = [out, home, os.path.join(song_folder, "Vararuv Irodeva Files"), os.path.join(song_folder, "Drum Sampler Files")]

    runs = [
        ("hostile sfz", ["--type", "11", "--sfz", files["sfz"], "--song", files["song"], "--save-state", os.path.join(out, "s1.xml")], ["outside", "missing", "limited"]),
        ("sfz past the limits", ["--type", "12", "--sfz", files["many"]], ["refused"]),
        ("kit file", ["--type", "0", "--kit", files["kit"], "--save-state", os.path.join(out, "k1.xml")], ["drumkit_file", "sample"]),
        ("song kit", ["--type", "0", "--song", files["song"], "--state", files["songkit"], "--save-state", os.path.join(out, "k2.xml")], ["drumkit_file", "folder is dropped"]),
        ("too many pads", ["--type", "0", "--kit", files["manykit"]], ["more than 92"]),
        ("oversized kit", ["--type", "0", "--kit", files["bigkit"]], ["larger than"]),
    ]
    for i in range(4):
        runs.append(("bank state %d" % i, ["--type", "11", "--song", files["song"], "--state", files["bankstate%d" % i],
                                           "--save-state", os.path.join(out, "b%d.xml" % i)], ["SampleBankName"]))

    failures = []
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    # The leak checker cannot run under ptrace; the suites check leaks without strace.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    for name, args, expected in runs:
        log = os.path.join(out, re.sub(r"\W+", "_", name) + ".strace")
        result = subprocess.run([strace, "-f", "-e", "trace=" + TRACED, "-o", log, probe, "--tail", "0.05"] + args,
                                cwd=out, env=env, capture_output=True, text=True)
        if result.returncode != 0:
            failures.append("%s: the probe failed (%d): %s" % (name, result.returncode, result.stderr))
            continue
        reports = [line for line in result.stdout.splitlines() if line.startswith("report")]
        for word in expected:
            if not any(word in line for line in reports):
                failures.append("%s: no report entry mentions %r:\n%s" % (name, word, result.stdout))
        for line in reports:
            if line.split(": ", 1)[-1].count(" | ") != 3:
                failures.append("%s: a report entry without file, item, path and reason: %s" % (name, line))
        for call, path in traced_paths(log, out):
            if path.startswith("/dev/") or path.startswith("/proc/"):
                continue
            if not any(path == a or path.startswith(a + os.sep) for a in allowed):
                failures.append("%s: %s %s" % (name, call, path))

    # Nothing was made where the hostile names pointed.
    for p in [os.path.join(sandbox, "x"), os.path.join(sandbox, "y"), os.path.join(sandbox, "evil.drumkit"),
              os.path.join(sandbox, "secret", "bank")]:
        if os.path.exists(p):
            failures.append("created " + p)

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("%d hostile loads, no change outside the allowed folders" % len(runs))


if __name__ == "__main__":
    main()
