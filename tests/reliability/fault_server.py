#!/usr/bin/env python3
"""Loopback server that breaks HTTP exchanges on purpose, over plain TCP or TLS.

Usage: fault_server.py ROOT [--tls CERT KEY]. Listens on 127.0.0.1 on a free port and prints it.

Paths (a first segment "a" applies the fault to *.7z files only and serves the rest whole):
  /<file>                  the file, whole
  /cut/<phase>/<file>      the exchange broken off in one phase:
      accept      the request is read and the connection closed without an answer
      status      only the status line goes out
      headers     the headers go out (Content-Length of the whole file), no body
      body        half of the body goes out
      last-byte   all but the last byte of the body
      chunked     chunked transfer, cut inside the second chunk
  /status/<code>/<file>    that status with a small HTML body
  /long/<n>/<file>         the file followed by n zero bytes (Content-Length counts them)
  /ftp-redirect/<file>     302 to an ftp:// address
  /loop/<file>             302 to itself
"""
import os
import socket
import ssl
import sys
import threading

ROOT = os.path.realpath(sys.argv[1])
TLS = sys.argv[3:5] if len(sys.argv) >= 5 and sys.argv[2] == "--tls" else None


def read_file(rel):
    path = os.path.realpath(os.path.join(ROOT, rel))
    if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(4096)
        if not piece:
            return None
        data += piece
    return data.split(b" ", 2)[1].decode("latin-1")


FAULTS = ("cut", "status", "long", "ftp-redirect", "loop")


def head(code, length, extra=b""):
    return b"HTTP/1.1 %d X\r\nContent-Length: %d\r\nConnection: close\r\n%s\r\n" % (code, length, extra)


def answer(conn, path):
    parts = path[1:].split("/")
    archives_only = parts[0] == "a"
    if archives_only:
        parts = parts[1:]
    kind = parts[0]
    takes_argument = kind in ("cut", "status", "long")
    rel = "/".join(parts[2:] if takes_argument else parts[1:]) if kind in FAULTS else "/".join(parts)
    data = read_file(rel)
    if kind not in FAULTS or (archives_only and not rel.endswith(".7z")):
        if data is None:
            return conn.sendall(head(404, 9) + b"not found")
        return conn.sendall(head(200, len(data)) + data)
    if kind == "status":
        body = b"<html><body>error</body></html>"
        return conn.sendall(head(int(parts[1]), len(body)) + body)
    if kind == "ftp-redirect":
        return conn.sendall(head(302, 0, b"Location: ftp://127.0.0.1/" + rel.encode() + b"\r\n"))
    if kind == "loop":
        return conn.sendall(head(302, 0, b"Location: " + path.encode() + b"\r\n"))
    if data is None:
        return conn.sendall(head(404, 9) + b"not found")
    if kind == "long":
        filler = b"\0" * int(parts[1])
        return conn.sendall(head(200, len(data) + len(filler)) + data + filler)
    phase = parts[1]
    if phase == "accept":
        return
    if phase == "status":
        return conn.sendall(b"HTTP/1.1 200 OK\r\n")
    if phase == "headers":
        return conn.sendall(head(200, len(data)))
    if phase == "body":
        return conn.sendall(head(200, len(data)) + data[: len(data) // 2])
    if phase == "last-byte":
        return conn.sendall(head(200, len(data)) + data[:-1])
    if phase == "chunked":
        half = len(data) // 2
        first = b"%x\r\n%s\r\n" % (half, data[:half])
        second = b"%x\r\n%s" % (len(data) - half, data[half : half + (len(data) - half) // 2])
        return conn.sendall(
            b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + first + second)
    conn.sendall(head(400, 0))


def serve(conn):
    try:
        if TLS:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(TLS[0], TLS[1])
            conn = context.wrap_socket(conn, server_side=True)
        path = read_request(conn)
        if path is not None:
            answer(conn, path)
    except (OSError, ssl.SSLError):
        pass  # the client refused the certificate or went away
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
