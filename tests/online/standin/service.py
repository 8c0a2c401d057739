#!/usr/bin/env python3
"""A local stand-in for the web service, for tests.

Plain HTTP on 127.0.0.1 with an ephemeral port, written to --port-file once the socket listens.
Every request is logged to --log as one JSON line before it is answered, so a client that has
its reply can read its request. Replies come from --script, a JSON object that maps a request
path to a list of replies, used in order (the last one repeats):

    { "/prod/ReportCrash": [ {"status": 200, "body": "<Reply><CrashID> 52 </CrashID></Reply>"} ],
      "/UploadMiniDumpFile": [ {"status": 200, "body": "<Reply/>"} ] }

A key with a base ("/prod/..." or "/dev/...") matches under that base only; a key without one
matches under both. A reply may carry "content_type", "headers" (an object) and "body_base64"
instead of "body". Unscripted paths and paths outside both bases get 404. Standard library only.

The service ends when its stdin closes, so it cannot outlive the test that started it.
"""

import argparse
import base64
import hashlib
import json
import os
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BASES = ("/prod/", "/dev/")


def parse_multipart(content_type, body):
    """The parts of a multipart/form-data body: name, filename, content type, size, sha256."""
    boundary = None
    for param in content_type.split(";")[1:]:
        key, _, value = param.strip().partition("=")
        if key.lower() == "boundary":
            boundary = value.strip('"')
    if not boundary:
        return []

    parts = []
    delimiter = b"--" + boundary.encode("latin-1")
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break  # the closing delimiter
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        part = {"name": None, "filename": None, "content_type": None}
        for line in head.decode("latin-1").split("\r\n"):
            field, _, value = line.partition(":")
            field = field.strip().lower()
            if field == "content-disposition":
                for param in value.split(";")[1:]:
                    key, _, v = param.strip().partition("=")
                    if key in ("name", "filename"):
                        part[key] = v.strip('"')
            elif field == "content-type":
                part["content_type"] = value.strip()
        part["size"] = len(data)
        part["sha256"] = hashlib.sha256(data).hexdigest()
        parts.append(part)
    return parts


class Service:
    def __init__(self, script, log_path):
        self.script = script
        self.used = {}
        self.lock = threading.Lock()
        self.log = open(log_path, "a", encoding="utf-8")

    def next_reply(self, path):
        """The next scripted reply for the path, or None."""
        base = next((b for b in BASES if path.startswith(b)), None)
        if base is None:
            return None
        for key in (path, path[len(base) - 1:]):
            replies = self.script.get(key)
            if replies:
                with self.lock:
                    index = self.used.get(key, 0)
                    self.used[key] = index + 1
                return replies[min(index, len(replies) - 1)]
        return None

    def write_log(self, entry):
        with self.lock:
            self.log.write(json.dumps(entry) + "\n")
            self.log.flush()


def make_handler(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass  # the JSON log is the record

        def read_body(self):
            if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
                body = b""
                while True:
                    size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                    if size == 0:
                        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                            pass
                        return body
                    body += self.rfile.read(size)
                    self.rfile.readline()
            return self.rfile.read(int(self.headers.get("Content-Length", 0) or 0))

        def handle_any(self):
            body = self.read_body()
            url = urllib.parse.urlsplit(self.path)
            content_type = self.headers.get("Content-Type", "")
            entry = {
                "method": self.command,
                "path": url.path,
                "query": urllib.parse.parse_qsl(url.query, keep_blank_values=True),
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_base64": base64.b64encode(body).decode("ascii"),
                "form": [],
                "parts": [],
            }
            if content_type.lower().startswith("application/x-www-form-urlencoded"):
                entry["form"] = urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True)
            elif content_type.lower().startswith("multipart/form-data"):
                entry["parts"] = parse_multipart(content_type, body)
            service.write_log(entry)

            reply = service.next_reply(url.path)
            if reply is None:
                reply = {"status": 404, "body": "not scripted"}
            if "body_base64" in reply:
                data = base64.b64decode(reply["body_base64"])
            else:
                data = reply.get("body", "").encode("utf-8")
            self.send_response(reply.get("status", 200))
            self.send_header("Content-Type", reply.get("content_type", "text/xml; charset=utf-8"))
            for key, value in reply.get("headers", {}).items():
                self.send_header(key, value)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script", required=True)
    args = parser.parse_args()

    with open(args.script, encoding="utf-8") as f:
        script = json.load(f)

    service = Service(script, args.log)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(service))
    server.daemon_threads = True

    # Written under another name and renamed, so a reader never sees half a number.
    temp = args.port_file + ".part"
    with open(temp, "w", encoding="ascii") as f:
        f.write(str(server.server_address[1]))
    os.replace(temp, args.port_file)

    def wait_for_stdin():
        while sys.stdin.buffer.read(4096):
            pass
        server.shutdown()

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
