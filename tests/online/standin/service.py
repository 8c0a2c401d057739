#!/usr/bin/env python3
"""A stand-in for the maker's web service, for the tests. Standard library only.

    service.py --port-file FILE [--log FILE] [--script FILE] [--fixtures DIR]
               [--cert PEM --key PEM]

Listens on 127.0.0.1 on an ephemeral port and writes the port (decimal text) to the port file
once it listens. With --cert and --key it speaks TLS, else plain HTTP. It ends when its stdin
(a pipe) closes or its parent process ends.

Script: a JSON object mapping a path under the base (such as "metrics/StartSession", no leading
slash) to a list of replies used in order; the last one repeats once the list is used up. The
file is read again whenever its text changes, which starts every list from its beginning.
A reply is one of:
    {"fixture": "name.xml"}         the file from the fixtures folder
    {"body": "<xml/>"}              the text itself
    {"file": "/abs/path"}           a file's bytes (downloads)
    {"fault": NAME}                 500, nonxml, empty, short, stall, drop,
                                    redirect-http, redirect-host
    {"redirect": "path"}            a redirect to another path under the same base
Paths without a script answer <Reply><Result>1</Result></Reply>.

Log: one JSON line per request, written before the reply: method, path, query (raw and as
decoded pairs in order), form (raw and pairs) and multipart parts (name, filename, type, size,
sha256).
"""

import argparse
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import ssl
import stat
import sys
import threading
import time
import urllib.parse

DEFAULT_REPLY = b"<Reply><Result>1</Result></Reply>"
STALL_SECONDS = 6


class State:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.script_text = None
        self.script = {}
        self.cursors = {}

    def next_reply(self, path):
        with self.lock:
            if self.args.script:
                try:
                    with open(self.args.script, encoding="utf-8") as f:
                        text = f.read()
                except OSError:
                    text = "{}"
                if text != self.script_text:
                    self.script_text = text
                    try:
                        self.script = json.loads(text) if text.strip() else {}
                    except ValueError:
                        self.script = {}
                    self.cursors = {}
            replies = self.script.get(path)
            if not replies:
                return None
            index = self.cursors.get(path, 0)
            self.cursors[path] = index + 1
            return replies[min(index, len(replies) - 1)]

    def log(self, record):
        if not self.args.log:
            return
        line = json.dumps(record, ensure_ascii=False) + "\n"
        with self.lock:
            with open(self.args.log, "a", encoding="utf-8") as f:
                f.write(line)
                f.flush()


def decode_pairs(raw):
    pairs = urllib.parse.parse_qsl(raw, keep_blank_values=True, encoding="utf-8", errors="replace")
    return [[k, v] for k, v in pairs]


def multipart_parts(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.default).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    if not message.is_multipart():
        return parts
    for part in message.iter_parts():
        data = part.get_payload(decode=True) or b""
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "type": part.get_content_type(),
            "size": len(data),
            "sha256": hashlib.sha256(data).hexdigest(),
        })
    return parts


def make_handler(state):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def handle_one(self, method):
            parsed = urllib.parse.urlsplit(self.path)
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length > 0 else b""
            content_type = self.headers.get("Content-Type") or ""
            record = {
                "method": method,
                "path": parsed.path,
                "query_raw": parsed.query,
                "query": decode_pairs(parsed.query),
                "form_raw": "",
                "form": [],
                "parts": [],
            }
            if content_type.startswith("application/x-www-form-urlencoded"):
                raw = body.decode("latin-1")
                record["form_raw"] = raw
                record["form"] = decode_pairs(raw)
            elif content_type.startswith("multipart/form-data"):
                record["parts"] = multipart_parts(content_type, body)
            state.log(record)

            key = parsed.path.lstrip("/")
            reply = state.next_reply(key)
            self.answer(reply, parsed.path)

        def send_body(self, status, data, content_type="text/xml; charset=utf-8"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()

        def redirect(self, location):
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            self.wfile.flush()

        def answer(self, reply, path):
            if reply is None:
                self.send_body(200, DEFAULT_REPLY)
                return
            if "fixture" in reply:
                with open(os.path.join(state.args.fixtures, reply["fixture"]), "rb") as f:
                    self.send_body(200, f.read())
                return
            if "body" in reply:
                self.send_body(int(reply.get("status", 200)), reply["body"].encode("utf-8"))
                return
            if "file" in reply:
                with open(reply["file"], "rb") as f:
                    self.send_body(200, f.read(), "application/octet-stream")
                return
            if "redirect" in reply:
                self.redirect(reply["redirect"])
                return
            fault = reply.get("fault")
            port = self.server.server_address[1]
            scheme = "https" if state.args.cert else "http"
            if fault == "500":
                self.send_body(500, b"<Reply><Result>1</Result></Reply>", "text/xml")
            elif fault == "nonxml":
                self.send_body(200, b"this is not XML at all", "text/plain")
            elif fault == "empty":
                self.send_body(200, b"")
            elif fault == "short":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(b"<Reply><Result>1</Res")
                self.wfile.flush()
                self.close_connection = True
                self.connection.close()
            elif fault == "stall":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
                time.sleep(STALL_SECONDS)
                self.close_connection = True
            elif fault == "drop":
                self.send_response(200)
                self.send_header("Content-Length", "100")
                self.end_headers()
                self.wfile.flush()
                self.close_connection = True
                self.connection.close()
            elif fault == "redirect-http":
                self.redirect("http://127.0.0.1:%d%s" % (port, path))
            elif fault == "redirect-host":
                self.redirect("%s://localhost:%d%s" % (scheme, port, path))
            else:
                self.send_body(200, DEFAULT_REPLY)

        def do_GET(self):
            self.handle_one("GET")

        def do_POST(self):
            self.handle_one("POST")

    return Handler


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        if self.context is not None:
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def finish_request(self, request, client_address):
        if self.context is not None:
            try:
                request.settimeout(10)
                request.do_handshake()
                request.settimeout(None)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def watch_stdin_and_parent(server):
    parent = os.getppid()

    def stdin_watch():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        os._exit(0)

    def parent_watch():
        while True:
            if os.getppid() != parent:
                os._exit(0)
            time.sleep(0.2)

    try:
        if stat.S_ISFIFO(os.fstat(sys.stdin.fileno()).st_mode):
            threading.Thread(target=stdin_watch, daemon=True).start()
    except (OSError, ValueError):
        pass
    threading.Thread(target=parent_watch, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log")
    parser.add_argument("--script")
    parser.add_argument("--fixtures", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    server = TlsServer(("127.0.0.1", 0), make_handler(State(args)), context)
    watch_stdin_and_parent(server)
    temporary = args.port_file + ".part"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
