#!/usr/bin/env python3
"""A hostile sender for the device transfer tests: connects to a transfer listener on 127.0.0.1,
plays one case of misbehaviour and prints what it saw, one word per event:

    answer N     the handshake answer the listener sent
    closed       the listener closed the connection (within --wait seconds)
    open         it did not
    refused      an extra connection was closed at once while the others stayed open

Standard library only.
"""

import argparse
import io
import select
import socket
import struct
import sys
import time
import zipfile

ACCEPTED, SEND_SONG = 10101, 3742


def i32(value):
    return struct.pack("<i", value)


def i64(value):
    return struct.pack("<q", value)


def connect(args, source=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if source:
        sock.bind((source, 0))
    sock.settimeout(args.wait)
    sock.connect(("127.0.0.1", args.port))
    return sock


def handshake(sock, sender, sender_session, receiver, receiver_session):
    sock.sendall(i32(sender) + i32(sender_session) + i32(receiver) + i32(receiver_session))
    data = b""
    while len(data) < 4:
        chunk = sock.recv(4 - len(data))
        if not chunk:
            return None
        data += chunk
    return struct.unpack("<i", data)[0]


def wait_closed(sock, seconds):
    """True when the peer closes (or resets) the connection within the time."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([sock], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            continue
        try:
            if not sock.recv(65536):
                return True
        except OSError:
            return True
    return False


def send_quietly(sock, data):
    try:
        sock.sendall(data)
    except OSError:
        pass  # the listener may close before it has read everything


def make_zip(entries):
    """entries: (name, bytes, unix mode or None)"""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode is not None:
                info.external_attr = mode << 16
                info.create_system = 3
            archive.writestr(info, data)
    return buffer.getvalue()


def song_zip():
    return make_zip([("Song.song", b'<Song name="Song"/>', None)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--case", required=True)
    parser.add_argument("--sender", type=int, required=True)
    parser.add_argument("--sender-session", type=int, required=True)
    parser.add_argument("--receiver", type=int, required=True)
    parser.add_argument("--receiver-session", type=int, required=True)
    parser.add_argument("--cap", type=int, default=1 << 20)
    parser.add_argument("--free", type=int, default=1 << 19)
    parser.add_argument("--probe", default="/nonexistent")
    parser.add_argument("--connections", type=int, default=8)
    parser.add_argument("--wait", type=float, default=10.0)
    args = parser.parse_args()
    case = args.case
    ids = [args.sender, args.sender_session, args.receiver, args.receiver_session]

    def report(word):
        print(word, flush=True)

    if case == "flood":
        held = [connect(args) for _ in range(args.connections)]
        time.sleep(0.3)  # let the listener take the first ones
        extra = connect(args)
        refused = wait_closed(extra, 0.5) and not any(wait_closed(s, 0.0) for s in held)
        report("refused" if refused else "open")
        report("closed" if all(wait_closed(s, args.wait) for s in held) else "open")
        return

    refusals = {"wrong-receiver": (2, 1), "stale-session": (3, 1), "unlisted-sender": (0, 1000)}
    source = "127.0.0.2" if case == "other-source" else None
    sock = connect(args, source)

    if case == "silence-after-2":
        sock.sendall(i32(ids[0]) + i32(ids[1]))
        report("closed" if wait_closed(sock, args.wait) else "open")
        return

    if case in refusals:
        index, delta = refusals[case]
        ids[index] += delta
    answer = handshake(sock, *ids)
    report("answer %s" % answer)
    if answer != ACCEPTED:
        report("closed" if wait_closed(sock, args.wait) else "open")
        return

    send_quietly(sock, i32(SEND_SONG) + i32(1))
    name = b"Song"
    archive = song_zip()
    size = None
    names = {"name-dotdot-x": b"../../x", "name-dotdot": b"..", "name-empty": b"", "name-long": b"a" * 251}
    if case in names:
        name = names[case]
    elif case == "n-minus-1":
        send_quietly(sock, i32(-1))
        report("closed" if wait_closed(sock, args.wait) else "open")
        return
    elif case == "n-max":
        send_quietly(sock, i32(2 ** 31 - 1) + b"x" * 100)
        report("closed" if wait_closed(sock, args.wait) else "open")
        return
    elif case == "size-zero":
        size = 0
    elif case == "size-minus-1":
        size = -1
    elif case == "size-over-cap":
        size = args.cap + 1
    elif case == "size-over-free":
        size = args.free + 1
    elif case == "zip-parent":
        archive = make_zip([("Song.song", b"<Song/>", None), ("../../escaped.txt", b"out", None)])
    elif case == "zip-absolute":
        archive = make_zip([("Song.song", b"<Song/>", None), (args.probe + "/absolute.txt", b"out", None)])
    elif case == "zip-symlink":
        archive = make_zip([("Song.song", b"<Song/>", None), ("link", args.probe.encode(), 0o120777),
                            ("link/through-link.txt", b"out", None)])
    elif case == "zip-bomb":
        archive = make_zip([("Song.song", b"<Song/>", None), ("big.bin", b"\0" * (args.cap * 4), None)])

    send_quietly(sock, i32(len(name)) + name)
    if case == "silence-inside-s":
        send_quietly(sock, i64(1000) + b"0123456789")
        report("closed" if wait_closed(sock, args.wait) else "open")
        return
    if size is not None:
        send_quietly(sock, i64(size))
    else:
        send_quietly(sock, i64(len(archive)) + archive)
    report("closed" if wait_closed(sock, args.wait) else "open")


if __name__ == "__main__":
    sys.exit(main())
