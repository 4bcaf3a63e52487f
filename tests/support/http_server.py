#!/usr/bin/env python3
"""Loopback HTTP server for the tests: serves a folder, and misbehaves on the paths of one table.

Usage: http_server.py ROOT [--log FILE] [--sent FILE] [--faults FILE] [--tls CERT KEY]
Listens on 127.0.0.1 on a free port (over TLS when given a certificate and key) and prints the port
on the first line of its output. With --log, every request is appended to FILE as it arrives, as
"<path as sent>\t<User-Agent>\t<Range>"; with --sent, every answer to FILE once it has gone out, as
"<path as sent>\t<bytes of file content sent>"; with --faults, every fault the chaos path chose, as
"<fault>\t<path as sent>".

/<file>  the file under ROOT (404 when there is none), with an ETag and a Last-Modified. A request with
         "Range: bytes=<a>-" or "bytes=<a>-<b>" gets 206 and that part (416 when <a> is past the end),
         unless its If-Range names another version of the file.

Fault paths. Each fault is a first segment; <file> is a path under ROOT, so a fault path ending in "/"
is an update base address to which the program appends its file names. Segments are URL-decoded one
by one. A file whose first folder has a fault's name cannot be served plainly.
  /a/<fault path>            the fault for *.7z files only: every other file is served plainly
  /status/<code>/[<any>]     that status with a small HTML body
  /bigstatus/<code>/[<any>]  that status with an HTML body of 256 KiB, larger than a small archive
  /cut/<phase>/<file>        the exchange broken off in one phase:
      accept      the request is read and the connection closed without an answer
      status      only the status line goes out
      headers     the headers go out (Content-Length of the whole file), no body
      body        half of the body goes out
      last-byte   all but the last byte of the body
      chunked     chunked transfer, cut inside the second chunk
  /stall/<file>              the headers and 16 bytes of the body, then nothing until the client closes the connection
  /drip/<bytes per second>/<file>   the whole file (Content-Length announced), sent at that rate
  /long/<n>/<file>           the file followed by n zero bytes, Content-Length counting them
  /endless/<file>            the file followed by zero bytes until the client leaves; no Content-Length
  /redirect/<target>[/<file>]   302 to the URL-encoded <target> (an absolute address of any scheme, or
                                a path) with <file> appended
  /loop/[<any>]              302 to itself
  /headers/                  the request's header lines as the body
  /cutat/<o1>,<o2>,.../<file>   the file as /<file> (ranges, validators), but the connection is closed
                             once the file's byte at the first offset past the answer's start is due
                             (a resumed request cuts at the next offset)
  /slow/<bytes per second>/<file>   the file as /<file> (ranges, validators), sent at that rate
  /flaky/<n>:<code>[:<s>]/<file>   the first n requests for this path get that status (with
                             Retry-After: <s> when given), the later ones the file as /<file>
  /after/<n>:<code>[:<s>]/<file>   an outage: the first n requests under this prefix (whatever the
                             file) get the file as /<file>, every later one that status (with
                             Retry-After: <s> when given)
  /chaos/<percent>[:<bytes per second>]/<file>   the file as /<file> (at that rate when given), except
                             for about <percent> of the requests, which
                             meet one fault each, chosen at random: "cut" (the connection closed at a
                             random offset of the body), "503", "503-retry-after" (Retry-After: 1),
                             "stall" (16 bytes of the body, then nothing until the client closes the
                             connection, for 3 s at most)
"""
import argparse
import email.utils
import mimetypes
import os
import random
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# number of arguments each fault takes before the file path
FAULTS = {
    "status": 1,
    "bigstatus": 1,
    "cut": 1,
    "stall": 0,
    "drip": 1,
    "long": 1,
    "endless": 0,
    "redirect": 1,
    "loop": 0,
    "headers": 0,
    "cutat": 1,
    "slow": 1,
    "flaky": 1,
    "after": 1,
    "chaos": 1,
}

CHAOS_FAULTS = ("cut", "503", "503-retry-after", "stall")


def content_type(name):
    return mimetypes.guess_type(name)[0] or "application/octet-stream"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # the handshake runs on the connection's own thread: a client refusing the certificate stops
        # only its own exchange
        if self.server.tls_context:
            self.request = self.server.tls_context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def record(self):
        if self.server.log_path:
            with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(
                    "%s\t%s\t%s\n" % (self.path, self.headers.get("User-Agent", ""), self.headers.get("Range", ""))
                )

    def record_sent(self):
        if self.server.sent_path:
            with self.server.log_lock, open(self.server.sent_path, "a", encoding="utf-8") as log:
                log.write("%s\t%d\n" % (self.path, self.sent))

    # answers

    def head(self, code, length=None, extra=(), rel=""):
        """Status and headers; the content type is the file's (a page is shown by a browser, not saved)."""
        self.send_response(code)
        self.send_header("Content-Type", content_type(rel))
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def send_body(self, code, body, extra=(), rel=""):
        self.head(code, len(body), extra, rel)
        self.wfile.write(body)

    def not_found(self):
        self.send_body(404, b"<html><body><h1>404 Not Found</h1></body></html>", rel="error.html")

    def cut_off(self, data=b""):
        """Sends the bytes given, then ends the connection."""
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def file_path(self, rel):
        root = self.server.root
        path = os.path.realpath(os.path.join(root, rel))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        return path

    def read_file(self, rel):
        path = self.file_path(rel)
        if path is None:
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        self.sent = 0
        self.record()
        try:
            self.answer()
        finally:
            self.record_sent()

    def answer(self):
        raw = self.path.split("?", 1)[0]
        segments = [urllib.parse.unquote(s) for s in raw[1:].split("/")]
        archives_only = segments[0] == "a" and len(segments) > 1 and segments[1] in FAULTS
        if archives_only:
            segments = segments[1:]
        kind = segments[0]
        if kind not in FAULTS:
            return self.serve_file("/".join(segments))
        count = FAULTS[kind]
        arguments, rel = segments[1 : 1 + count], "/".join(segments[1 + count :])
        if len(arguments) < count:
            return self.send_body(400, b"missing argument")
        if archives_only and not rel.endswith(".7z"):
            return self.serve_file(rel)
        getattr(self, "fault_" + kind)(rel, *arguments)

    def serve_file(self, rel, cut_points=(), rate=None):
        path = self.file_path(rel)
        if path is None:
            return self.not_found()
        info = os.stat(path)
        size = info.st_size
        etag = '"%x-%x"' % (info.st_mtime_ns, size)
        modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        validators = [("ETag", etag), ("Last-Modified", modified), ("Accept-Ranges", "bytes")]
        start, end = 0, size
        wanted = self.requested_range(size)
        if_range = self.headers.get("If-Range")
        if wanted is not None and if_range not in (None, etag, modified):
            wanted = None  # the client holds another version: it gets the whole file
        if wanted == "unsatisfiable":
            return self.send_body(416, b"", [("Content-Range", "bytes */%d" % size)] + validators)
        if wanted is not None:
            start, end = wanted
            part = [("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))]
            self.head(206, end - start, part + validators, rel)
        else:
            self.head(200, size, validators, rel)
        cut = min((point for point in cut_points if start < point < end), default=None)
        # large files (the benchmark) go out without being read into memory
        with open(path, "rb") as f:
            if rate:
                return self.send_slowly(f, start, end if cut is None else cut, rate, cut is not None)
            if cut is not None:
                self.sent += self.connection.sendfile(f, start, cut - start)
                return self.cut_off()
            if end > start:
                self.sent += self.connection.sendfile(f, start, end - start)

    def requested_range(self, size):
        """(start, end) of a single "bytes=" range, "unsatisfiable", or None to send the whole file."""
        header = self.headers.get("Range", "")
        if not header.startswith("bytes=") or "," in header:
            return None
        first, _, last = header[len("bytes=") :].strip().partition("-")
        if not first.isdigit() or not (last == "" or last.isdigit()):
            return None  # suffix ranges and malformed ones are ignored, as the standard allows
        start = int(first)
        end = size if last == "" else min(int(last) + 1, size)
        if start >= size:
            return "unsatisfiable"
        if end <= start:
            return None
        return start, end

    # the faults, one method each: fault_<name>(file, arguments...)

    def fault_status(self, _rel, code):
        self.send_body(int(code), b"<html><body>error %s</body></html>" % code.encode(), rel="error.html")

    def fault_bigstatus(self, _rel, code):
        page = b"<html><body>error %s" % code.encode() + b" " * (256 << 10) + b"</body></html>"
        self.send_body(int(code), page, rel="error.html")

    def fault_loop(self, _rel):
        self.send_body(302, b"moved", [("Location", self.path)])

    def fault_redirect(self, rel, target):
        self.send_body(302, b"moved", [("Location", target + urllib.parse.quote(rel))])

    def fault_headers(self, _rel):
        body = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items()).encode()
        self.send_body(200, body, rel="headers.txt")

    def fault_cut(self, rel, phase):
        data = self.read_file(rel)
        if data is None:
            return self.not_found()
        if phase == "accept":
            return self.cut_off()
        if phase == "status":
            return self.cut_off(b"HTTP/1.1 200 OK\r\n")
        if phase == "chunked":
            self.send_response(200)
            self.send_header("Content-Type", content_type(rel))
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            half = len(data) // 2
            first = b"%x\r\n%s\r\n" % (half, data[:half])
            second = b"%x\r\n%s" % (len(data) - half, data[half : half + (len(data) - half) // 2])
            return self.cut_off(first + second)
        sent = {"headers": 0, "body": len(data) // 2, "last-byte": len(data) - 1}.get(phase)
        if sent is None:
            return self.send_body(400, b"unknown phase")
        self.head(200, len(data), rel=rel)
        self.cut_off(data[:sent])

    def fault_stall(self, rel):
        data = self.read_file(rel)
        if data is None:
            return self.not_found()
        self.head(200, len(data), rel=rel)
        self.stall_after(data[:16])

    def stall_after(self, start, longest=None):
        """Sends `start` of the body, then nothing until the client gives up and closes the connection
        (or `longest` seconds have passed), and closes it."""
        try:
            self.wfile.write(start)
            self.wfile.flush()
            self.connection.settimeout(longest)
            while self.connection.recv(4096):
                pass
        except OSError:  # the client's reset, or the time is up
            pass
        self.close_connection = True

    def fault_drip(self, rel, rate):
        data = self.read_file(rel)
        if data is None:
            return self.not_found()
        rate = max(1, int(rate))
        piece = max(1, rate // 20)  # twenty pieces a second
        self.head(200, len(data), rel=rel)
        began = time.monotonic()
        for at in range(0, len(data), piece):
            self.wfile.write(data[at : at + piece])
            self.wfile.flush()
            # the next piece leaves when the bytes sent so far are due
            delay = began + (at + piece) / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)

    def send_slowly(self, f, start, end, rate, cut):
        f.seek(start)
        piece = max(1, rate // 20)  # twenty pieces a second
        began = time.monotonic()
        for at in range(start, end, piece):
            data = f.read(min(piece, end - at))
            try:
                self.wfile.write(data)
                self.wfile.flush()
            except OSError:
                self.close_connection = True
                return
            self.sent += len(data)
            delay = began + (at + len(data) - start) / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        if cut:
            self.cut_off()

    def fault_slow(self, rel, rate):
        self.serve_file(rel, rate=max(1, int(rate)))

    def fault_cutat(self, rel, offsets):
        self.serve_file(rel, [int(o) for o in offsets.split(",") if o.isdigit()])

    def fault_flaky(self, rel, argument):
        parts = argument.split(":")
        count, code = int(parts[0]), int(parts[1])
        with self.server.log_lock:
            seen = self.server.counts.get(self.path, 0)
            self.server.counts[self.path] = seen + 1
        if seen >= count:
            return self.serve_file(rel)
        extra = [("Retry-After", parts[2])] if len(parts) > 2 else []
        self.send_body(code, b"<html><body>busy</body></html>", extra, rel="error.html")

    def fault_after(self, rel, argument):
        parts = argument.split(":")
        count, code = int(parts[0]), int(parts[1])
        key = "after/" + argument
        with self.server.log_lock:
            seen = self.server.counts.get(key, 0)
            self.server.counts[key] = seen + 1
        if seen < count:
            return self.serve_file(rel)
        extra = [("Retry-After", parts[2])] if len(parts) > 2 else []
        self.send_body(code, b"<html><body>down</body></html>", extra, rel="error.html")

    def fault_chaos(self, rel, argument):
        percent, _, rate = argument.partition(":")
        rate = max(1, int(rate)) if rate else None
        with self.server.log_lock:
            faulty = self.server.random.uniform(0, 100) < float(percent)
            fault = self.server.random.choice(CHAOS_FAULTS)
            fraction = self.server.random.random()
        path = self.file_path(rel)
        if not faulty or path is None:
            return self.serve_file(rel, rate=rate)
        if self.server.faults_path:
            with self.server.log_lock, open(self.server.faults_path, "a", encoding="utf-8") as log:
                log.write("%s\t%s\n" % (fault, self.path))
        if fault.startswith("503"):
            extra = [("Retry-After", "1")] if fault == "503-retry-after" else []
            return self.send_body(503, b"<html><body>busy</body></html>", extra, rel="error.html")
        size = os.path.getsize(path)
        if fault == "cut":
            # somewhere in the part asked for: a resumed request is cut again past its start
            wanted = self.requested_range(size)
            start, end = wanted if isinstance(wanted, tuple) else (0, size)
            return self.serve_file(rel, [start + 1 + int(fraction * max(end - start - 1, 0))], rate)
        with open(path, "rb") as f:
            data = f.read(16)
        self.head(200, size, rel=rel)
        self.stall_after(data, longest=3)

    def fault_long(self, rel, extra):
        data = self.read_file(rel)
        if data is None:
            return self.not_found()
        filler = b"\0" * int(extra)
        self.send_body(200, data + filler, rel=rel)

    def fault_endless(self, rel):
        data = self.read_file(rel)
        if data is None:
            return self.not_found()
        self.head(200, rel=rel)  # no length: the body would end with the connection
        self.wfile.write(data)
        zeros = b"\0" * 65536
        try:
            while True:
                self.wfile.write(zeros)
        except OSError:
            pass  # the client gave up, as it should


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, log_path, sent_path, tls_context, faults_path=None):
        self.root = os.path.realpath(root)
        self.log_path = log_path
        self.sent_path = sent_path
        self.faults_path = faults_path
        self.random = random.Random()
        self.counts = {}
        self.log_lock = threading.Lock()
        self.tls_context = tls_context
        super().__init__(("127.0.0.1", 0), Handler)

    def handle_error(self, request, client_address):
        pass  # a client that refused the certificate or went away


def main():
    parser = argparse.ArgumentParser(description="Loopback HTTP server for the tests")
    parser.add_argument("root")
    parser.add_argument("--log")
    parser.add_argument("--sent")
    parser.add_argument("--faults")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    options = parser.parse_args()
    context = None
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*options.tls)
    server = Server(options.root, options.log, options.sent, context, options.faults)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
