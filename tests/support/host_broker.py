#!/usr/bin/env python3
"""The host's side of the Windows tests under Wine: starts the test servers and runs 7zz for them.

Usage: host_broker.py WINEPREFIX
A Windows test program in a prefix without a Z: drive can neither start this system's Python nor its
7zz, and must not reach this system's files. packaging/windows/wine_run.sh starts this broker beside
each test program and ends it after; the broker listens on a free port of 127.0.0.1 and prints
"<port> <token>" on the first line of its output, which wine_run.sh hands to the program in
ORVANE_TEST_BROKER (127.0.0.1:<port>) and ORVANE_TEST_BROKER_TOKEN.

A connection carries requests of one JSON object a line, each with the token, answered by one JSON
object a line ({"error": <text>} when refused). The verbs are fixed:
  {"verb": "start", "script": <name>, "args": [...]}
      starts a server script of SERVERS (tests/support) and answers {"id": <n>, "port": <port>} once
      it has printed its port (10 s at most)
  {"verb": "stop", "id": <n>}
      ends that server (of this connection) and answers {"stopped": <n>} once it is gone
  {"verb": "7zz", "args": [...], "folder": <path>}
      runs 7zz in the folder and answers {"status": <exit status>} (-1 when it was killed)
Paths are the program's Windows paths on C: ("C:\\users\\root\\Temp\\x" or with forward slashes),
mapped into WINEPREFIX/drive_c; anything that would lead out of drive_c (another drive, a UNC or rooted
path, ".." past the top, a link leading out) is refused. A server's other arguments are passed as
they are when they cannot name a place outside (no root, no "..").
Everything a connection started ends when the connection closes (the test program ended, even by a
crash), and everything the broker started ends with it: the children are killed by the system when
the broker's thread that started them goes.
"""
import hmac
import json
import os
import re
import secrets
import select
import signal
import socket
import socketserver
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
# the server scripts a test may start; each prints its port on its first line
SERVERS = ("http_server.py", "late_http_server.py", "plain_http_server.py")
# 7zz's commands and switches the tests use: none names a file or a folder of its own (-o, -w, -i@, -x@
# are refused), none prints to a terminal or reads one
SEVEN_ZIP_COMMANDS = ("a", "t", "l")
SEVEN_ZIP_SWITCH = re.compile(r"-(t\w+|m\S*|bs[oep][0-2]|bb[0-3]?|snl|snh|p\S*|y|r-?|stl|ssc-?|sse)")
PORT_WAIT_S = 10
RUN_WAIT_S = 300
MAX_REQUEST = 1 << 20

# Python's Debian interpreter: faster to start than a version-manager shim first on the PATH
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# each child is killed by the system when the thread that started it ends (PR_SET_PDEATHSIG), which is
# this connection's thread: a test that ended leaves nothing running, nor does a broker that was killed
RUN_SCRIPT = (
    "import ctypes, runpy, signal, sys\n"
    "ctypes.CDLL(None).prctl(1, signal.SIGKILL)\n"
    "sys.argv = sys.argv[1:]\n"
    "runpy.run_path(sys.argv[0], run_name='__main__')\n"
)
RUN_PROGRAM = (
    "import ctypes, os, signal, sys\n"
    "ctypes.CDLL(None).prctl(1, signal.SIGKILL)\n"
    "os.execvp(sys.argv[1], sys.argv[1:])\n"
)


class Refused(Exception):
    """A request the broker does not carry out; its text goes back to the program."""


class Drive:
    """The prefix's C: drive, and the program's paths on it as this system's."""

    def __init__(self, prefix):
        self.top = os.path.realpath(os.path.join(prefix, "drive_c"))
        if not os.path.isdir(self.top):
            raise SystemExit(f"host_broker: {prefix} has no drive_c")

    def inside(self, path):
        real = os.path.realpath(path)
        if os.path.commonpath([real, self.top]) != self.top:
            raise Refused(f"outside drive C: {path}")
        return real

    @staticmethod
    def names(text):
        if "\0" in text:
            raise Refused("a path with a NUL character")
        names = [n for n in re.split(r"[\\/]+", text) if n not in ("", ".")]
        if any(":" in n for n in names):
            raise Refused(f"a path with a drive or a stream in it: {text}")
        return names

    def walk(self, start, names, text):
        """`start` followed by `names` as Windows reads them: ".." taken away by name, each name found
        whatever its case; then resolved, links included, and refused when it lands outside drive_c."""
        path = start
        for name in names:
            if name == "..":
                if path == self.top:
                    raise Refused(f"a path that leaves drive C: {text}")
                path = os.path.dirname(path)
                continue
            path = os.path.join(path, self.case_of(path, name))
        return self.inside(path)

    @staticmethod
    def case_of(folder, name):
        if os.path.lexists(os.path.join(folder, name)):
            return name
        try:
            folded = name.casefold()
            for entry in os.listdir(folder):
                if entry.casefold() == folded:
                    return entry
        except OSError:
            pass
        return name

    def host_path(self, text):
        """The program's absolute path on C:, as a path of this system inside drive_c."""
        m = re.fullmatch(r"([A-Za-z]):([\\/].*)?", text, re.S)
        if not m:
            raise Refused(f"not an absolute path on drive C: {text}")
        if m.group(1).lower() != "c":
            raise Refused(f"a path on another drive than C: {text}")
        return self.walk(self.top, self.names(m.group(2) or ""), text)

    def relative_path(self, folder, text):
        """A relative name under `folder` (a path of this system), checked as host_path checks."""
        if re.match(r"[\\/]", text) or re.match(r"[A-Za-z]:", text):
            raise Refused(f"not a relative path: {text}")
        return self.walk(folder, self.names(text), text)


def is_windows_path(text):
    return bool(re.match(r"[A-Za-z]:|[\\/]{2}", text))


class Children:
    """What one connection started, killed when it closes."""

    def __init__(self):
        self.servers = {}
        self.next_id = 1

    def add(self, process):
        self.servers[self.next_id] = process
        self.next_id += 1
        return self.next_id - 1

    def stop(self, ident):
        process = self.servers.pop(ident, None)
        if process is None:
            raise Refused(f"no server {ident} on this connection")
        end(process)

    def stop_all(self):
        for ident in list(self.servers):
            self.stop(ident)


def end(process):
    if process.poll() is None:
        process.kill()
    process.wait()


def first_line(fd, seconds):
    """The first line written to `fd` within `seconds`, and what came after it; b"" when none came."""
    got = b""
    deadline = time.monotonic() + seconds
    while b"\n" not in got:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return b"", b""
        piece = os.read(fd, 4096)
        if not piece:
            return b"", b""
        got += piece
    line, _, rest = got.partition(b"\n")
    return line, rest


def drain(fd, rest):
    # a server's further output goes to the test's, never filling a pipe nobody reads
    piece = rest
    while piece:
        sys.stderr.buffer.write(piece)
        sys.stderr.flush()
        piece = os.read(fd, 4096)
    os.close(fd)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        children = Children()
        try:
            while True:
                line = self.rfile.readline(MAX_REQUEST + 1)
                if not line:
                    return
                try:
                    answer = self.answer(json.loads(line), children)
                except Refused as refusal:
                    answer = {"error": str(refusal)}
                except (ValueError, TypeError, KeyError) as error:
                    answer = {"error": f"a request that does not parse: {error}"}
                self.wfile.write(json.dumps(answer).encode() + b"\n")
                self.wfile.flush()
                if "error" in answer and answer.get("fatal"):
                    return
        except OSError:
            pass  # the program went away
        finally:
            children.stop_all()

    def answer(self, request, children):
        token = request.get("token")
        if not isinstance(token, str) or not hmac.compare_digest(token, self.server.token):
            # nothing more on this connection: whoever it is does not have the token
            return {"error": "a request without the broker's token", "fatal": True}
        verb = request.get("verb")
        if verb == "start":
            return self.start(request["script"], strings(request["args"]), children)
        if verb == "stop":
            children.stop(int(request["id"]))
            return {"stopped": request["id"]}
        if verb == "7zz":
            return {"status": self.seven_zip(strings(request["args"]), request["folder"])}
        raise Refused(f"no such verb: {verb}")

    def start(self, script, arguments, children):
        if script not in SERVERS:
            raise Refused(f"not a server script the tests may start: {script}")
        drive = self.server.drive
        command = [PYTHON, "-c", RUN_SCRIPT, os.path.join(HERE, script)]
        for argument in arguments:
            if is_windows_path(argument):
                command.append(drive.host_path(argument))
            elif argument.startswith(("/", "\\")) or ".." in re.split(r"[\\/]", argument):
                raise Refused(f"an argument that could name a place outside drive C: {argument}")
            else:
                command.append(argument)
        reader, writer = os.pipe()
        try:
            process = subprocess.Popen(command, cwd=drive.top, stdin=subprocess.DEVNULL, stdout=writer)
        finally:
            os.close(writer)
        ident = children.add(process)
        line, rest = first_line(reader, PORT_WAIT_S)
        try:
            port = int(line.strip())
        except ValueError:
            os.close(reader)
            children.stop(ident)
            raise Refused(f"{script} printed no port within {PORT_WAIT_S} s") from None
        threading.Thread(target=drain, args=(reader, rest), daemon=True).start()
        return {"id": ident, "port": port}

    def seven_zip(self, arguments, folder):
        drive = self.server.drive
        cwd = drive.host_path(folder)
        if not arguments or arguments[0] not in SEVEN_ZIP_COMMANDS:
            raise Refused(f"not a 7zz command the tests use: {arguments[:1]}")
        command = ["7zz", arguments[0]]
        names = []
        for argument in arguments[1:]:
            if argument.startswith("-"):
                if not SEVEN_ZIP_SWITCH.fullmatch(argument):
                    raise Refused(f"not a 7zz switch the tests may use: {argument}")
                command.append(argument)
            elif is_windows_path(argument):
                names.append(drive.host_path(argument))
                command.append(names[-1])
            else:
                names.append(drive.relative_path(cwd, argument))
                command.append(argument.replace("\\", "/"))
        # the files packed are read through their links: none may lead out of drive_c
        for name in names[1:]:
            for root, folders, files in os.walk(name):
                for entry in folders + files:
                    drive.inside(os.path.join(root, entry))
        process = subprocess.Popen(
            [PYTHON, "-c", RUN_PROGRAM] + command,
            cwd=cwd,
            stdin=subprocess.DEVNULL,
            stdout=sys.stderr,
        )
        deadline = time.monotonic() + RUN_WAIT_S
        try:
            while process.poll() is None:
                if time.monotonic() > deadline or self.connection_closed():
                    break
                try:
                    process.wait(timeout=0.05)
                except subprocess.TimeoutExpired:
                    pass
        finally:
            end(process)
        return process.returncode if process.returncode >= 0 else -1

    def connection_closed(self):
        ready, _, _ = select.select([self.connection], [], [], 0)
        return bool(ready) and self.connection.recv(1, socket.MSG_PEEK) == b""


def strings(values):
    if not isinstance(values, list) or not all(isinstance(v, str) for v in values):
        raise Refused("arguments that are not a list of texts")
    return values


class Broker(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, prefix):
        self.drive = Drive(prefix)
        self.token = secrets.token_hex(32)
        super().__init__(("127.0.0.1", 0), Handler)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__.split("\n\n")[1])
    broker = Broker(sys.argv[1])
    # ended by its pid: the handler threads' children go with the process
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print(broker.server_address[1], broker.token, flush=True)
    broker.serve_forever()


if __name__ == "__main__":
    main()
