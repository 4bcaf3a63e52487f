#!/usr/bin/env python3
"""A loopback file server that answers every request DELAY_MS late, as a distant server does, and
counts the connections its clients hold open at once.

Usage: late_http_server.py ROOT DELAY_MS PEAK_FILE [RATE]
Serves the files under ROOT over HTTP/1.1 with keep-alive on a free port of 127.0.0.1 and prints the
port on the first line of its output; with RATE, each answer's body goes at that many bytes per second.
Each time more connections are open at once than ever before, their number is written to PEAK_FILE
(replaced whole)."""
import functools
import os
import sys
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Late(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.server.opened()

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.closed()

    def do_GET(self):
        time.sleep(self.server.delay)
        super().do_GET()

    def copyfile(self, source, outputfile):
        rate = self.server.rate
        if not rate:
            return super().copyfile(source, outputfile)
        piece = max(1, rate // 20)
        while data := source.read(piece):
            outputfile.write(data)
            outputfile.flush()
            time.sleep(len(data) / rate)

    def log_message(self, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, root, delay, peak_path, rate):
        self.delay = delay
        self.rate = rate
        self.peak_path = peak_path
        self.lock = threading.Lock()
        self.open = 0
        self.peak = 0
        super().__init__(("127.0.0.1", 0), functools.partial(Late, directory=root))

    def opened(self):
        with self.lock:
            self.open += 1
            if self.open > self.peak:
                self.peak = self.open
                with open(self.peak_path + ".part", "w") as f:
                    f.write(f"{self.peak}\n")
                os.replace(self.peak_path + ".part", self.peak_path)

    def closed(self):
        with self.lock:
            self.open -= 1


def main():
    root, delay_ms, peak_path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rate = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    server = Server(root, delay_ms / 1000, peak_path, rate)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
