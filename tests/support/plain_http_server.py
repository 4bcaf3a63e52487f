#!/usr/bin/env python3
"""Python's own file server (as `python3 -m http.server` runs it: no ranges, no ETag) on a free port of
127.0.0.1. Usage: plain_http_server.py ROOT; prints the port on the first line of its output."""
import functools
import sys
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


class Quiet(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    handler = functools.partial(Quiet, directory=sys.argv[1])
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
