#!/usr/bin/env python3
"""A local stand-in for the web service, for tests.

Plain HTTP on 127.0.0.1 with an ephemeral port, written to --port-file once the socket listens.
Every request is logged to --log as one JSON line before it is answered, so a client that has
its reply can read its request. Replies come from --script, a JSON object that maps a request
path to a list of replies, used in order (the last one repeats):

    { "/prod/ReportCrash": [ {"status": 200, "body": "<Reply><CrashID> 52 </CrashID></Reply>"} ],
      "/UploadMiniDumpFile": [ {"status": 200, "body": "<Reply/>"} ] }

A key with a base ("/prod/..." or "/dev/...") matches under that base only; a key without one
matches under both, with or without its leading "/". A reply may carry "content_type", "headers"
(an object) and "body_base64" instead of "body". Unscripted paths and paths outside both bases get
404 (or, with --default-body, unscripted paths under a base get that body with status 200).
Standard library only.

Further replies for the web-service client's tests:
    {"fixture": "name.xml"}     a file of the --fixtures folder
    {"file": "/abs/path"}       a file's bytes (downloads)
    {"redirect": "path"}        a 302 to that path under the request's base (or to a full URL)
    {"fault": NAME}             500, nonxml, empty, short (a body short of its Content-Length),
                                stall (headers, then nothing for a while), drop (closed after the
                                headers), redirect-http, redirect-host (to http:// or to localhost)
    {"devices": [ROW, ...]}     a device list reply: "<Reply><User_LocalDevices>" with one
                                "<Device>" per row, holding the row's keys (DeviceID, DeviceName,
                                LocalIPAddresses, LocalPort, LastSessionID) as child elements
    {"trickle": REPLY, "interval": s}  REPLY's body ("body" or "devices") one byte per interval
                                (default 0.25 s), so the client's low-speed limit never ends it;
                                a client that closes first is logged as {"dropped": path, "sent": n}
The script is read again whenever its text changes, which starts every list from its beginning.

With --cert and --key it speaks TLS (the test makes the certificates), else plain HTTP.

The service ends when its stdin closes, so it cannot outlive the test that started it.
"""

import argparse
import base64
import hashlib
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BASES = ("/prod/", "/dev/")

# SoundCloud's API under a third base: "/soundcloud/oauth2/token", "/soundcloud/tracks.json" and
# "/soundcloud/tracks/<id>.json" are scripted like the web service's paths (JSON bodies).
BASES = BASES + ("/soundcloud/",)
STALL_SECONDS = 6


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
    def __init__(self, script_path, log_path, fixtures=None, default_body=None):
        self.script_path = script_path
        self.script_text = None
        self.script = {}
        self.used = {}
        self.lock = threading.Lock()
        self.log_path = log_path
        self.fixtures = fixtures
        self.default_body = default_body
        self.reload()

    def reload(self):
        """Reads the script again when its text changed; the lists start again then."""
        try:
            with open(self.script_path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return
        with self.lock:
            if text == self.script_text:
                return
            self.script_text = text
            try:
                self.script = json.loads(text) if text.strip() else {}
            except ValueError:
                self.script = {}
            self.used = {}

    @staticmethod
    def base_of(path):
        return next((b for b in BASES if path.startswith(b)), None)

    def next_reply(self, path):
        """The next scripted reply for the path, or None."""
        self.reload()
        base = self.base_of(path)
        if base is None:
            return None
        for key in (path, path[len(base) - 1:], path[len(base):]):
            replies = self.script.get(key)
            if replies:
                with self.lock:
                    index = self.used.get(key, 0)
                    self.used[key] = index + 1
                return replies[min(index, len(replies) - 1)]
        return None

    def write_log(self, entry):
        # Opened for each line, so that a test may empty the log between its steps.
        with self.lock:
            with open(self.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")


def device_list_body(rows):
    """A device list reply of scripted rows (the device transfer's peers)."""
    from xml.sax.saxutils import escape
    items = []
    for row in rows:
        fields = "".join("<%s>%s</%s>" % (key, escape(str(value)), key) for key, value in row.items())
        items.append("<Device>%s</Device>" % fields)
    return ("<Reply><Result>1</Result><User_LocalDevices>%s</User_LocalDevices></Reply>" % "".join(items)).encode("utf-8")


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
                "query_raw": url.query,
                "form_raw": "",
                "query": urllib.parse.parse_qsl(url.query, keep_blank_values=True),
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_base64": base64.b64encode(body).decode("ascii"),
                "form": [],
                "parts": [],
            }
            if content_type.lower().startswith("application/x-www-form-urlencoded"):
                entry["form_raw"] = body.decode("latin-1")
                entry["form"] = urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                                       encoding="utf-8", errors="replace")
            elif content_type.lower().startswith("multipart/form-data"):
                entry["parts"] = parse_multipart(content_type, body)
            service.write_log(entry)

            reply = service.next_reply(url.path)
            if reply is None:
                if service.default_body is not None and service.base_of(url.path) is not None:
                    reply = {"status": 200, "body": service.default_body}
                else:
                    reply = {"status": 404, "body": "not scripted"}
            if self.answer_special(reply, url.path):
                return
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

        def send_bytes(self, status, data, content_type="text/xml; charset=utf-8"):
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

        def headers_then(self, declared):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(declared))
            self.end_headers()
            self.wfile.flush()

        def answer_special(self, reply, path):
            """The replies beyond status and body; False when the reply is a plain one."""
            if "trickle" in reply:
                self.answer_trickle(reply, path)
                return True
            if self.answer_package_fault(reply):
                return True
            if "fixture" in reply:
                with open(os.path.join(service.fixtures or ".", reply["fixture"]), "rb") as f:
                    self.send_bytes(200, f.read())
            elif "file" in reply:
                with open(reply["file"], "rb") as f:
                    self.send_bytes(200, f.read(), "application/octet-stream")
            elif "redirect" in reply:
                target = reply["redirect"]
                if "://" not in target:
                    target = (service.base_of(path) or "/").rstrip("/") + "/" + target.lstrip("/")
                self.redirect(target)
            elif "devices" in reply:
                self.send_bytes(200, device_list_body(reply["devices"]))
            elif "fault" in reply:
                fault = reply["fault"]
                port = self.server.server_address[1]
                scheme = "https" if self.server.context is not None else "http"
                if fault == "500":
                    self.send_bytes(500, b"<Reply><Result>1</Result></Reply>")
                elif fault == "nonxml":
                    self.send_bytes(200, b"this is not XML at all", "text/plain")
                elif fault == "empty":
                    self.send_bytes(200, b"")
                elif fault == "short":
                    self.headers_then(1000)
                    self.wfile.write(b"<Reply><Result>1</Res")
                    self.wfile.flush()
                    self.close_connection = True
                    self.connection.close()
                elif fault == "stall":
                    self.headers_then(100)
                    time.sleep(STALL_SECONDS)
                    self.close_connection = True
                elif fault == "drop":
                    self.headers_then(100)
                    self.close_connection = True
                    self.connection.close()
                elif fault == "redirect-http":
                    self.redirect("http://127.0.0.1:%d%s" % (port, path))
                elif fault == "redirect-host":
                    self.redirect("%s://localhost:%d%s" % (scheme, port, path))
                else:
                    self.send_bytes(200, b"<Reply><Result>1</Result></Reply>")
            else:
                return False
            return True

        def answer_trickle(self, reply, path):
            inner = reply["trickle"]
            data = device_list_body(inner["devices"]) if "devices" in inner else inner.get("body", "").encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            sent = 0
            try:
                self.wfile.flush()
                for i in range(len(data)):
                    time.sleep(reply.get("interval", 0.25))
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    sent += 1
            except OSError:
                service.write_log({"dropped": path, "sent": sent})
            self.close_connection = True

        # Byte-level faults of package downloads:
        #   {"file": path, "cut": 0.5}     the full Content-Length, then that share of the bytes, then closed
        #   {"file": path, "stall": 0.5}   that share, then nothing for a while
        #                                  ("hold": seconds, when the usual while is too short)
        #   {"endless": true}              a body without a length that never ends
        def answer_package_fault(self, reply):
            if "file" in reply and ("cut" in reply or "stall" in reply):
                with open(reply["file"], "rb") as f:
                    data = f.read()
                share = reply.get("cut", reply.get("stall"))
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                try:
                    self.wfile.write(data[:int(len(data) * share)])
                    self.wfile.flush()
                    if "stall" in reply:
                        time.sleep(reply.get("hold", STALL_SECONDS))
                except OSError:
                    pass
                self.close_connection = True
                self.connection.close()
                return True
            if reply.get("endless"):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Connection", "close")
                self.end_headers()
                block = b"\0" * 65536
                try:
                    for _ in range(100000):
                        self.wfile.write(block)
                except OSError:
                    pass
                self.close_connection = True
                return True
            return False

        do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any

    return Handler


class Server(ThreadingHTTPServer):
    """Plain HTTP, or TLS with the handshake on the request's own thread."""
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
                return  # a client that refuses the certificate ends here
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--fixtures", help="the folder of the \"fixture\" replies")
    parser.add_argument("--default-body", help="the body of unscripted paths under a base (status 200)")
    parser.add_argument("--cert", help="PEM certificate chain: speak TLS")
    parser.add_argument("--key", help="PEM key of the certificate")
    args = parser.parse_args()

    with open(args.script, encoding="utf-8") as f:
        json.load(f)  # a broken script fails the start, as before

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    service = Service(args.script, args.log, args.fixtures, args.default_body)
    server = Server(("127.0.0.1", 0), make_handler(service), context)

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
