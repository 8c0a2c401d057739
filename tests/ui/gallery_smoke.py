#!/usr/bin/env python3
"""Smoke test of tb_ui_gallery with real X events: it starts an X server of its own and the
gallery on it, keeps an outside screenshot (xwd -root, as PNG) for a person, probes it, opens
the drop-down with xdotool and picks an item, then opens a context menu and leaves it with
Escape, opens the track menu with a right click and picks "Force Mono" from it, opens the file
browser on a fixture tree and leaves it with Escape, answers a question with Return, and flings
the song list with a real drag, screenshotting it mid-fling. Every wait is
on a condition with a generous timeout, so a loaded machine only makes
it slower.

usage: gallery_smoke.py GALLERY OUTPUT_FOLDER
"""

import os
import queue
import subprocess
import sys
import threading
import time

TIMEOUT = 90.0
BACKGROUND = (0x10, 0x18, 0x20)  # the content's own fill
BUTTON = (0x00, 0x00, 0x00)      # the skin's button colour in the dark mode
POPUP = (0x0C, 0x22, 0x30)       # the menu background
ACCENT = (0x8D, 0xC6, 0x3F)      # a meter's lit bar
DISABLED_ALPHA = 0.35


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Gallery:
    def __init__(self, program, display):
        env = dict(os.environ, DISPLAY=display)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env, text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, prefix, what):
        """The first line (since the last wait) that starts with the prefix."""
        return self.wait_for_each({prefix: what})[prefix]

    def wait_for_each(self, whats):
        """The first line for each prefix, in whatever order they come."""
        found = {}
        while len(found) < len(whats):
            pending = [p for p in whats if p not in found]
            deadline = time.monotonic() + TIMEOUT
            while True:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    fail("no '%s' (%s) within %d s; saw %s" % (pending[0], whats[pending[0]], TIMEOUT, self.seen))
                try:
                    line = self.lines.get(timeout=remaining)
                except queue.Empty:
                    continue
                if line is None:
                    fail("the gallery ended before '%s' (%s); saw %s" % (pending[0], whats[pending[0]], self.seen))
                self.seen.append(line)
                match = next((p for p in pending if line.startswith(p)), None)
                if match is not None:
                    found[match] = line[len(match):].split()
                    break
        return found

    def quit(self):
        """The exit code, once the gallery ended and all its lines were read."""
        self.process.stdin.close()
        try:
            code = self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail("the gallery did not quit when its input closed")
        while True:
            try:
                line = self.lines.get(timeout=TIMEOUT)
            except queue.Empty:
                fail("the gallery's output did not end")
            if line is None:
                return code
            self.seen.append(line)


def start_x_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + TIMEOUT
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or server.poll() is not None:
            fail("Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            fail("Xvfb did not report its display")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def screenshot(display, png):
    """The whole screen as rows of (r, g, b), also written to the PNG file."""
    env = dict(os.environ, DISPLAY=display)
    dump = subprocess.run(["xwd", "-root", "-silent"], env=env, check=True, capture_output=True).stdout
    ppm = subprocess.run(["xwdtopnm"], input=dump, check=True, capture_output=True).stdout
    with open(png, "wb") as out:
        out.write(subprocess.run(["pnmtopng"], input=ppm, check=True, capture_output=True).stdout)
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        if ppm[at:at + 1] == b"#":
            at = ppm.index(b"\n", at)
            continue
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    at += 1
    if fields[0] != b"P6" or fields[3] not in (b"255", b"65535"):
        fail("unexpected screenshot format %s" % fields)
    width, height, data = int(fields[1]), int(fields[2]), ppm[at:]
    if fields[3] == b"65535":
        # Two bytes a sample, most significant first.
        data = bytes(round(((data[i] << 8) | data[i + 1]) * 255 / 65535) for i in range(0, len(data), 2))
    return width, height, data


def pixel(shot, x, y):
    width, _, data = shot
    i = 3 * (y * width + x)
    return tuple(data[i:i + 3])


def colour_error(shot, x, y, expected, tolerance, what):
    """None when the pixel is the colour within the tolerance, else what differs."""
    actual = pixel(shot, x, y)
    if any(abs(a - e) > tolerance for a, e in zip(actual, expected)):
        return "%s at (%d, %d): %s, expected %s" % (what, x, y, actual, expected)
    return None


def probe_screen(display, png, probes):
    """Screenshots until every probe (x, y, colour, tolerance, what) holds: the window paints
    some time after it reports, later still on a loaded machine."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        shot = screenshot(display, png)
        if shot[0] < 800 or shot[1] < 600:
            fail("screen %dx%d" % shot[:2])
        errors = [e for e in (colour_error(shot, *probe) for probe in probes) if e]
        if not errors:
            return
        if time.monotonic() > deadline:
            fail("; ".join(errors))
        time.sleep(0.2)


def xdotool(display, *args):
    subprocess.run(["xdotool"] + [str(a) for a in args], env=dict(os.environ, DISPLAY=display), check=True)


def main():
    program, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    server, display = start_x_server()
    try:
        gallery = Gallery(program, display)
        controls = {}
        while True:
            words = gallery.wait_for("", "the gallery's controls")
            if words and words[0] == "ready":
                break
            if len(words) == 6 and words[0] == "control":
                controls[words[1]] = [int(v) for v in words[2:]]

        box = controls["dropdown"]
        disabled = controls["disabled"]
        meter = controls["meter"]
        faded = tuple(round(b * (1 - DISABLED_ALPHA) + f * DISABLED_ALPHA) for b, f in zip(BACKGROUND, BUTTON))
        probe_screen(display, os.path.join(output, "gallery_screen.png"), [
            (700, 590, BACKGROUND, 2, "the content's background"),
            (box[0] + box[2] // 2, box[1] + box[3] - 12, BUTTON, 2, "the drop-down's body"),
            (disabled[0] + 6, disabled[1] + disabled[3] // 2, faded, 3, "a disabled button's fill at alpha 0.35"),
            (meter[0] + 4, meter[1] + meter[3] - 10, ACCENT, 3, "the input meter lit by the live sine"),
            (meter[0] + 4, meter[1] + 4, (0, 0, 0), 3, "the meter unlit above -6 dB"),
        ])

        # The drop-down: a real click opens its list, a click on a row picks it.
        x, y, w, h = controls["dropdown"]
        xdotool(display, "mousemove", x + w // 2, y + h - 12)
        xdotool(display, "click", "1")
        gallery.wait_for("list shown", "the drop-down's list")
        rows = {}
        while len(rows) < 5:
            words = gallery.wait_for("row", "the list's rows")
            rows[int(words[0])] = (int(words[1]), int(words[2]))
        xdotool(display, "mousemove", *rows[2])
        xdotool(display, "click", "1")
        # The pick is told to the listeners after the mouse handler, so the list may close first.
        after_pick = gallery.wait_for_each({"selected": "the picked item",
                                           "list hidden": "the list closing after the pick"})
        if after_pick["selected"] != ["2", "Dorian"]:
            fail("picked %s, expected item 2 Dorian" % after_pick["selected"])

        # A context menu: opened by a real right click, left with Escape and no result.
        x, y, w, h = controls["menu-area"]
        xdotool(display, "mousemove", x + w // 2, y + h // 2)
        xdotool(display, "click", "3")
        mx, my, mw, mh = [int(v) for v in gallery.wait_for("menu shown", "the context menu")]
        probe_screen(display, os.path.join(output, "gallery_menu.png"),
                     [(mx + mw // 2, my + mh - 20, POPUP, 6, "the menu's panel")])
        xdotool(display, "key", "Escape")
        gallery.wait_for("menu hidden", "the menu closing on Escape")

        # The track menu: a real right click on the track panel, a real click on "Force Mono",
        # which the real handler turns on for that track.
        x, y, w, h = controls["track"]
        xdotool(display, "mousemove", x + w // 2, y + h // 2)
        xdotool(display, "click", "3")
        mx, my, mw, mh = [int(v) for v in gallery.wait_for("menu shown", "the track menu")]
        items = {}
        while "Force Mono" not in items or "Delete" not in items:
            words = gallery.wait_for("menu row", "the track menu's rows")
            items[" ".join(words[3:])] = (int(words[1]), int(words[2]))
        probe_screen(display, os.path.join(output, "gallery_track_menu.png"),
                     [(mx + 20, my + mh // 2, POPUP, 6, "the track menu's panel")])
        xdotool(display, "mousemove", *items["Force Mono"])
        xdotool(display, "click", "1")
        gallery.wait_for_each({"track force mono 1": "the track's mono switch turned on",
                               "menu hidden": "the track menu closing after the pick"})

        # The file browser on the fixture tree: opened by a real click, left with Escape.
        x, y, w, h = controls["files"]
        xdotool(display, "mousemove", x + w // 2, y + h // 2)
        xdotool(display, "click", "1")
        dx, dy, dw, dh = [int(v) for v in gallery.wait_for("dialog shown", "the file browser dialog")]
        probe_screen(display, os.path.join(output, "gallery_file_browser.png"),
                     [(dx + dw // 2, dy + 30, POPUP, 6, "the dialog's panel"),
                      (dx + dw // 2, dy + dh // 2, (0, 0, 0), 6, "the file list's background")])
        xdotool(display, "key", "Escape")
        gallery.wait_for("dialog hidden", "the file browser closing on Escape")

        # A two-line question over the window, answered with Return.
        x, y, w, h = controls["ask"]
        xdotool(display, "mousemove", x + w // 2, y + h // 2)
        xdotool(display, "click", "1")
        dx, dy, dw, dh = [int(v) for v in gallery.wait_for("dialog shown", "the question")]
        probe_screen(display, os.path.join(output, "gallery_question.png"),
                     [(dx + 16, dy + dh // 2, POPUP, 6, "the question's panel")])
        xdotool(display, "key", "Return")
        answer = gallery.wait_for_each({"dialog result": "the question's answer", "dialog hidden": "the question closing"})
        if answer["dialog result"] != ["1"]:
            fail("Return answered %s, expected 1" % answer["dialog result"])

        # The song list: a real upward drag leaves it scrolling on by itself.
        x, y, w, h = controls["songs"]
        # One xdotool call for the whole gesture, its moves 20 ms apart: separate calls on a busy
        # machine space the moves out so far that the drag is too slow to fling.
        gesture = ["mousemove", x + w // 2, y + h - 10, "mousedown", "1"]
        for step in range(1, 5):
            gesture += ["sleep", "0.02", "mousemove", x + w // 2, y + h - 10 - 20 * step]
        xdotool(display, *(gesture + ["mouseup", "1"]))
        gallery.wait_for("songs offset", "the song list scrolling")
        gallery.wait_for_each({"songs offset": "the song list scrolling on"})
        screenshot(display, os.path.join(output, "gallery_fling.png"))
        flings = [line for line in gallery.seen if line.startswith("songs offset")]
        if not any(line.endswith("kinetic 1") for line in flings):
            fail("the song list did not go on by itself after the drag: %s" % flings)
        if gallery.quit() != 0:
            fail("the gallery did not end cleanly")
        results = [line for line in gallery.seen if line.startswith("menu result")]
        if results:
            fail("Escape gave a result: %s" % results)
        print("gallery smoke test passed; screenshots in " + output)
    finally:
        server.terminate()
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()


if __name__ == "__main__":
    main()
