#!/usr/bin/env python3
"""The test server's paths do what its table says: a fault that quietly became a 404 would let every
test that expects a failure pass for the wrong reason."""
import os
import socket
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = bytes(range(256)) * 40  # 10240 bytes, no zero run at its end
PAGE = b"<html><body>news</body></html>"


class Response:
    def __init__(self, raw):
        self.raw = raw
        head, _, self.body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        self.status_line = lines[0]
        self.code = int(lines[0].split(" ")[1]) if lines[0].startswith("HTTP/1.1 ") else None
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = os.path.join(cls.folder.name, "root")
        os.makedirs(os.path.join(root, "sub"))
        for name, data in (("file.bin", CONTENT), ("file.7z", CONTENT), ("sub/page.html", PAGE)):
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)
        cls.log = os.path.join(cls.folder.name, "requests")
        cls.server = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "http_server.py"), root, "--log", cls.log, "--sent", cls.log + ".sent"],
            stdout=subprocess.PIPE)
        cls.port = int(cls.server.stdout.readline())

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()
        cls.server.stdout.close()
        cls.folder.cleanup()

    def exchange(self, path, headers=(), limit=None):
        """The raw answer to a GET, read until the server closes or `limit` bytes arrived; a server
        that goes quiet for 2 s ends the read too (the stall)."""
        with socket.create_connection(("127.0.0.1", self.port)) as conn:
            request = "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: server-test\r\nConnection: close\r\n" % path
            request += "".join("%s: %s\r\n" % header for header in headers) + "\r\n"
            conn.sendall(request.encode())
            conn.settimeout(2)
            raw = b""
            try:
                while limit is None or len(raw) < limit:
                    piece = conn.recv(65536)
                    if not piece:
                        break
                    raw += piece
            except socket.timeout:
                pass
            return Response(raw)

    def test_plain_files(self):
        etag = self.exchange("/file.bin").headers["etag"]
        modified = self.exchange("/file.bin").headers["last-modified"]
        size = len(CONTENT)
        cases = [
            # name, path, request headers, status, body, Content-Range
            ("whole", "/file.bin", (), 200, CONTENT, None),
            ("in a folder", "/sub/page.html", (), 200, PAGE, None),
            ("missing", "/nothing.bin", (), 404, None, None),
            ("outside the root", "/../requests", (), 404, None, None),
            ("from an offset", "/file.bin", [("Range", "bytes=100-")], 206, CONTENT[100:],
             "bytes 100-%d/%d" % (size - 1, size)),
            ("a span", "/file.bin", [("Range", "bytes=10-19")], 206, CONTENT[10:20], "bytes 10-19/%d" % size),
            ("a span past the end", "/file.bin", [("Range", "bytes=10-99999")], 206, CONTENT[10:],
             "bytes 10-%d/%d" % (size - 1, size)),
            ("the last byte", "/file.bin", [("Range", "bytes=%d-" % (size - 1))], 206, CONTENT[-1:],
             "bytes %d-%d/%d" % (size - 1, size - 1, size)),
            ("past the end", "/file.bin", [("Range", "bytes=%d-" % size)], 416, b"", "bytes */%d" % size),
            ("same version by tag", "/file.bin", [("Range", "bytes=5-"), ("If-Range", etag)], 206, CONTENT[5:],
             "bytes 5-%d/%d" % (size - 1, size)),
            ("same version by date", "/file.bin", [("Range", "bytes=5-"), ("If-Range", modified)], 206,
             CONTENT[5:], "bytes 5-%d/%d" % (size - 1, size)),
            ("another version", "/file.bin", [("Range", "bytes=5-"), ("If-Range", '"other"')], 200, CONTENT, None),
            ("several ranges", "/file.bin", [("Range", "bytes=1-2,5-6")], 200, CONTENT, None),
        ]
        for name, path, headers, code, body, content_range in cases:
            with self.subTest(name):
                answer = self.exchange(path, headers)
                self.assertEqual(answer.code, code)
                if body is not None:
                    self.assertEqual(answer.body, body)
                    self.assertEqual(answer.headers["content-length"], str(len(body)))
                self.assertEqual(answer.headers.get("content-range"), content_range)
                if code in (200, 206):
                    self.assertIn("etag", answer.headers)
                    self.assertIn("last-modified", answer.headers)
                if code in (200, 206) and path == "/file.bin":
                    self.assertEqual(answer.headers["etag"], etag)
        self.assertEqual(self.exchange("/sub/page.html").headers["content-type"], "text/html")

    def test_answers_in_full(self):
        cases = [
            # name, path, status, body, header that must be there
            ("status", "/status/503/file.bin", 503, None, None),
            ("status without a file", "/status/500/", 500, None, None),
            ("archives only: an archive", "/a/status/404/file.7z", 404, None, None),
            ("archives only: another file", "/a/status/404/file.bin", 200, CONTENT, None),
            ("long", "/long/100/file.bin", 200, CONTENT + b"\0" * 100, None),
            ("drip", "/drip/200000/file.bin", 200, CONTENT, None),
            ("redirect to an address", "/redirect/ftp%3A%2F%2F127.0.0.1%2F/sub/file.bin", 302, None,
             ("location", "ftp://127.0.0.1/sub/file.bin")),
            ("redirect to a path", "/redirect/%2Ffile.bin", 302, None, ("location", "/file.bin")),
            ("loop", "/loop/x", 302, None, ("location", "/loop/x")),
        ]
        for name, path, code, body, header in cases:
            with self.subTest(name):
                answer = self.exchange(path)
                self.assertEqual(answer.code, code)
                if body is not None:
                    self.assertEqual(answer.body, body)
                    self.assertEqual(answer.headers["content-length"], str(len(body)))
                if header is not None:
                    self.assertEqual(answer.headers.get(header[0]), header[1])
        echoed = self.exchange("/headers/", [("X-Probe", "1")]).body.decode()
        self.assertIn("User-Agent: server-test\n", echoed)
        self.assertIn("X-Probe: 1\n", echoed)

    def test_broken_answers(self):
        half = len(CONTENT) // 2
        cases = [
            # name, path, what arrives: status line, Content-Length, body
            ("cut on accept", "/cut/accept/file.bin", None, None, b""),
            ("cut after the status line", "/cut/status/file.bin", "HTTP/1.1 200 OK", None, b""),
            ("cut after the headers", "/cut/headers/file.bin", "HTTP/1.1 200 OK", str(len(CONTENT)), b""),
            ("cut in the body", "/cut/body/file.bin", "HTTP/1.1 200 OK", str(len(CONTENT)), CONTENT[:half]),
            ("cut before the last byte", "/cut/last-byte/file.bin", "HTTP/1.1 200 OK", str(len(CONTENT)),
             CONTENT[:-1]),
            ("stall", "/stall/file.bin", "HTTP/1.1 200 OK", str(len(CONTENT)), CONTENT[:16]),
            ("archives only: cut", "/a/cut/body/file.7z", "HTTP/1.1 200 OK", str(len(CONTENT)), CONTENT[:half]),
        ]
        for name, path, status_line, length, body in cases:
            with self.subTest(name):
                answer = self.exchange(path)
                if status_line is None:
                    self.assertEqual(answer.raw, b"")
                    continue
                self.assertEqual(answer.status_line, status_line)
                self.assertEqual(answer.headers.get("content-length"), length)
                self.assertEqual(answer.body, body)
        chunked = self.exchange("/cut/chunked/file.bin")
        self.assertEqual(chunked.headers["transfer-encoding"], "chunked")
        self.assertTrue(chunked.body.startswith(b"%x\r\n%s\r\n" % (half, CONTENT[:half])))
        self.assertFalse(chunked.body.endswith(b"0\r\n\r\n"))

    def test_endless(self):
        extra = 1 << 20
        answer = self.exchange("/endless/file.bin", limit=len(CONTENT) + extra + 4096)
        self.assertEqual(answer.code, 200)
        self.assertNotIn("content-length", answer.headers)
        self.assertEqual(answer.body[: len(CONTENT)], CONTENT)
        self.assertGreaterEqual(len(answer.body), len(CONTENT) + extra)
        self.assertEqual(answer.body[len(CONTENT) :].count(0), len(answer.body) - len(CONTENT))

    def test_every_request_is_logged_with_its_user_agent_and_range(self):
        self.exchange("/sub/page%2Ehtml")
        self.exchange("/file.bin", [("Range", "bytes=7-")])
        with open(self.log, encoding="utf-8") as log:
            text = log.read()
        self.assertIn("/sub/page%2Ehtml\tserver-test\t\n", text)
        self.assertIn("/file.bin\tserver-test\tbytes=7-\n", text)
        with open(self.log + ".sent", encoding="utf-8") as sent:
            self.assertIn("/file.bin\t%d\n" % (len(CONTENT) - 7), sent.read())

    def test_cuts_at_offsets_and_flaky_answers(self):
        size = len(CONTENT)
        whole = self.exchange("/cutat/1000,5000/file.bin")
        self.assertEqual(whole.code, 200)
        self.assertEqual(whole.headers["content-length"], str(size))
        self.assertEqual(whole.body, CONTENT[:1000])
        self.assertIn("etag", whole.headers)
        rest = self.exchange("/cutat/1000,5000/file.bin", [("Range", "bytes=1000-")])
        self.assertEqual(rest.code, 206)
        self.assertEqual(rest.body, CONTENT[1000:5000])
        last = self.exchange("/cutat/1000,5000/file.bin", [("Range", "bytes=5000-")])
        self.assertEqual(last.body, CONTENT[5000:])
        slow = self.exchange("/slow/400000/file.bin", [("Range", "bytes=10-")])
        self.assertEqual((slow.code, slow.body), (206, CONTENT[10:]))
        answers = [self.exchange("/flaky/2:503:7/file.bin") for _ in range(3)]
        self.assertEqual([a.code for a in answers], [503, 503, 200])
        self.assertEqual(answers[0].headers.get("retry-after"), "7")
        self.assertEqual(answers[2].body, CONTENT)
        self.assertEqual([self.exchange("/flaky/1:429/none.7z").code for _ in range(2)], [429, 404])

    def test_an_outage_after_some_answers(self):
        # the count is the prefix's, whatever file is asked for
        codes = [self.exchange(path).code for path in
                 ("/after/2:503:4/file.bin", "/after/2:503:4/sub/page.html", "/after/2:503:4/file.bin",
                  "/after/2:503:4/file.7z")]
        self.assertEqual(codes, [200, 200, 503, 503])
        self.assertEqual(self.exchange("/after/2:503:4/file.bin").headers.get("retry-after"), "4")
        self.assertEqual(self.exchange("/after/0:500/file.bin").code, 500)

    def test_chaos(self):
        # nothing at 0 %, a fault from the list every time at 100 %, each one as it is described
        self.assertEqual({self.exchange("/chaos/0/file.bin").body for _ in range(5)}, {CONTENT})
        self.assertEqual(self.exchange("/chaos/0:400000/file.bin", [("Range", "bytes=9-")]).body, CONTENT[9:])
        seen = set()
        for _ in range(40):
            answer = self.exchange("/chaos/100/file.bin")
            if answer.code == 503:
                seen.add("503-retry-after" if answer.headers.get("retry-after") == "1" else "503")
            else:
                self.assertEqual(answer.code, 200)
                self.assertEqual(answer.headers["content-length"], str(len(CONTENT)))
                self.assertLess(len(answer.body), len(CONTENT))
                self.assertEqual(answer.body, CONTENT[: len(answer.body)])
                seen.add("stall" if len(answer.body) == 16 else "cut")
            if len(seen) == 4:
                break
        self.assertEqual(seen, {"cut", "503", "503-retry-after", "stall"})
        self.assertEqual(self.exchange("/chaos/100/none.bin").code, 404)


if __name__ == "__main__":
    unittest.main()
