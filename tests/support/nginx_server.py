#!/usr/bin/env python3
"""nginx serving a folder on a free port of 127.0.0.1, for the tests that need a real server's ranges
and validators (ETag, Last-Modified, If-Range, 206 and 416).

Usage: nginx_server.py ROOT WORK
Writes its configuration and logs under WORK, prints the port on the first line of its output, then
becomes nginx (one process, in the foreground), so that ending this process ends the server. The
access log in WORK/access.log has one line per request: "<path>\t<status>\t<Range>\t<body bytes sent>".
"""
import os
import socket
import sys


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    root, work = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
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
    server {{
        listen 127.0.0.1:{port};
        root {root};
        access_log {work}/access.log ranges;
    }}
}}
""".format(work=work, root=root, port=port)
        )
    print(port, flush=True)
    os.execv("/usr/sbin/nginx", ["nginx", "-p", work, "-c", config, "-e", os.path.join(work, "error.log")])


if __name__ == "__main__":
    main()
