#!/ usr / bin / env python3
"""Loopback HTTP server for the tests: serves files from a folder, plus paths that misbehave.

Usage: http_server.py ROOT [LOG]. Listens on 127.0.0.1 on a free port and prints the port on stdout.
Every request is appended to LOG as "<path>\t<User-Agent>".

Special paths:
  /_/status/<code>        that status with a small HTML body
  /_/redirect/<path>      302 to /<path>
  /_/loop                 302 to itself
  /_/file-redirect        302 to a file:// address
  /_/drop/<path>          announces the whole file, sends half of it, then drops the connection
  /_/stall/<path>         announces the file, sends a few bytes, then sends nothing more (a manifest,
                          *.lst, is served normally, so that a pass reaches its archives)
  /_/drip/<path>          the file in 512-byte pieces, 20 ms apart
  /_/headers              the request's header lines as the body
"""
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.realpath(sys.argv[1])
LOG = sys.argv[2] if len(sys.argv) > 2 else None
log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        if LOG:
            with log_lock, open(LOG, "a", encoding="utf-8") as f:
                f.write("%s\t%s\n" % (self.path, self.headers.get("User-Agent", "")))

    def send_body(self, code, body, content_type="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_body(302, b"moved", "text/plain", [("Location", location)])

    def read_file(self, rel):
        path = os.path.realpath(os.path.join(ROOT, rel))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def not_found(self):
        self.send_body(404, b"<html><body><h1>404 Not Found</h1></body></html>", "text/html")

    def announce(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()

    def do_GET(self):
        self.record()
        path = urllib.parse.unquote(self.path.split("?", 1)[0])
        if not path.startswith("/_/"):
            return self.serve_file(path[1:])
        parts = path[3:].split("/", 1)
        kind, rest = parts[0], (parts[1] if len(parts) > 1 else "")
        if kind == "status":
            return self.send_body(int(rest), b"<html><body>error %s</body></html>" % rest.encode(), "text/html")
        if kind == "redirect":
            return self.redirect("/" + rest)
        if kind == "loop":
            return self.redirect("/_/loop")
        if kind == "file-redirect":
            return self.redirect("file:///etc/hostname")
        if kind == "headers":
            body = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode()
            return self.send_body(200, body, "text/plain")
        data = self.read_file(rest)
        if data is None:
            return self.not_found()
        if kind == "drop":
            self.announce(len(data))
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if kind == "stall" and not rest.endswith(".lst"):
            self.announce(len(data))
            self.wfile.write(data[:16])
            self.wfile.flush()
            time.sleep(3600)
            return
        if kind == "stall":
            return self.send_body(200, data)
        if kind == "drip":
            self.announce(len(data))
            for at in range(0, len(data), 512):
                self.wfile.write(data[at : at + 512])
                self.wfile.flush()
                time.sleep(0.02)
            return
        self.not_found()

    def serve_file(self, rel):
        full = os.path.realpath(os.path.join(ROOT, rel))
        if not full.startswith(ROOT + os.sep) or not os.path.isfile(full):
            return self.not_found()
        size = os.path.getsize(full)
        self.announce(size)
#large files(the benchmark) go out without being read into memory
        with open(full, "rb") as f:
            offset = 0
            while offset < size:
                offset += os.sendfile(self.connection.fileno(), f.fileno(), offset, size - offset)


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
