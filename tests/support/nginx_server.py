#!/usr/bin/env python3
"""nginx serving a folder on a free port of 127.0.0.1, for the tests that need a real server's ranges
and validators (ETag, Last-Modified, If-Range, 206 and 416, If-None-Match and 304), and gzip for a
client that asks.

Usage: nginx_server.py ROOT WORK [CERTIFICATE KEY]
Writes its configuration and logs under WORK, starts nginx (one process, in the foreground, ended by
the system when this script ends), and prints the port on the first line of its output once nginx
accepts connections. The
access log in WORK/access.log has one line per request: "<path>\t<status>\t<Range>\t<body bytes sent>".
With a certificate and its key, nginx speaks TLS and offers HTTP/2, and WORK/protocols.log has one line
per request: "<path>\t<protocol>\t<connection number>".
"""
import ctypes
import os
import signal
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    root, work = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    tls = ""
    if len(sys.argv) == 5:
        certificate, key = os.path.realpath(sys.argv[3]), os.path.realpath(sys.argv[4])
        tls = (" ssl http2;\n        ssl_certificate {};\n        ssl_certificate_key {};\n"
               "        access_log {}/protocols.log protocols".format(certificate, key, work))
    port = free_port()
    config = os.path.join(work, "nginx.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(
            """daemon off;
master_process off;
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 256; }}
http {{
    access_log off;
    client_body_temp_path {work}/body;
    proxy_temp_path {work}/proxy;
    fastcgi_temp_path {work}/fastcgi;
    uwsgi_temp_path {work}/uwsgi;
    scgi_temp_path {work}/scgi;
    log_format ranges '$uri\\t$status\\t$http_range\\t$body_bytes_sent';
    log_format protocols '$uri\\t$server_protocol\\t$connection';
    # compressed only for a client that asks (Accept-Encoding): archives and their ranges are sent as they are
    gzip on;
    gzip_types *;
    gzip_min_length 64;
    server {{
        listen 127.0.0.1:{port}{tls};
        root {root};
        access_log {work}/access.log ranges;
    }}
}}
""".format(work=work, root=root, port=port, tls=tls)
        )
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_pdeathsig = 1
    server = subprocess.Popen(
        ["/usr/sbin/nginx", "-p", work, "-c", config, "-e", os.path.join(work, "error.log")],
        preexec_fn=lambda: libc.prctl(pr_set_pdeathsig, signal.SIGKILL),
    )
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            break
        except OSError:
            if server.poll() is not None:
                sys.exit("nginx did not start")
            time.sleep(0.02)
    print(port, flush=True)
    server.wait()


if __name__ == "__main__":
    main()
