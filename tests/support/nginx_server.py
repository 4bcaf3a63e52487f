#!/usr/bin/env python3
"""nginx serving a folder on a free port of 127.0.0.1, for the tests that need a real server's ranges
and validators (ETag, Last-Modified, If-Range, 206 and 416, If-None-Match and 304), and gzip for a
client that asks.

Usage: nginx_server.py ROOT WORK [CERTIFICATE KEY]
       nginx_server.py ROOT WORK --cache [BYTES_PER_SECOND]
       nginx_server.py UPSTREAM WORK --cache-of [BYTES_PER_SECOND]
Writes its configuration and logs under WORK, starts nginx (one process, in the foreground, ended by
the system when this script ends), and prints the port on the first line of its output once nginx
accepts connections. The
access log in WORK/access.log has one line per request: "<path>\t<status>\t<Range>\t<body bytes sent>".
WORK/wire.log has what each exchange cost on the wire: "<path>\t<status>\t<request bytes>\t<answer
bytes, headers included>". With a certificate and its key, nginx speaks TLS and offers HTTP/2, and WORK/protocols.log has one line
per request: "<path>\t<protocol>\t<connection number>".

With --cache, ROOT is served as an operator's guide says to serve an update folder (objects/ cached
for a year, legacy archives a minute, updates.lst no-cache) by an origin, and the printed port is a
content network in front of it: nginx's proxy_cache honouring the origin's Cache-Control, one request
to the origin per missing object however many players ask at once, each player's connection limited
to BYTES_PER_SECOND when given. WORK/origin.port holds the origin's port, WORK/origin.log has a line
per request the origin answered ("<path>\t<status>\t<bytes sent, headers included>"), and WORK/access.log the cache's own lines with
"\t<cache status>\t<User-Agent>" appended (HIT, MISS, EXPIRED...).

With --cache-of, the cache is the same but its origin is the update folder's address UPSTREAM (object
storage's, whose Cache-Control the pushing tool set); there is no origin of its own. In both cache
modes, /old/<file> is the cache's /<file> as a launcher from before release serials and objects reads
it: the manifest's [release] section carries another name, so such a launcher fetches "<path>.7z".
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


def origin_server(root, work):
    """An origin serving ROOT with the guide's Cache-Control rules: (its address, its server block)."""
    origin = free_port()
    with open(os.path.join(work, "origin.port"), "w", encoding="utf-8") as f:
        f.write("{}\n".format(origin))
    return "http://127.0.0.1:{}".format(origin), """    log_format origin '$uri\\t$status\\t$bytes_sent';
    server {{
        listen 127.0.0.1:{origin};
        root {root};
        access_log {work}/origin.log origin;
        types {{ }}
        default_type application/octet-stream;
        location = /updates.lst {{
            add_header Cache-Control "no-cache";
        }}
        location /objects/ {{
            add_header Cache-Control "public, max-age=31536000, immutable";
        }}
        location / {{
            add_header Cache-Control "public, max-age=60";
        }}
        location ~ ^/(history/|\\.orvane-) {{
            return 404;
        }}
    }}
""".format(work=work, root=root, origin=origin)


def cache_server(upstream, work, port, rate):
    """The cache in front of `upstream` (an address without its last "/")."""
    return """    log_format cached '$uri\\t$status\\t$http_range\\t$body_bytes_sent\\t$upstream_cache_status\\t$http_user_agent';
    proxy_cache_path {work}/cache levels=1:2 keys_zone=updates:1m max_size=256m inactive=1d use_temp_path=off;
    server {{
        listen 127.0.0.1:{port};
        access_log {work}/access.log cached;
        location / {{
            proxy_pass {upstream}/;
            proxy_cache updates;
            proxy_cache_lock on;
            proxy_cache_lock_timeout 60s;
            proxy_cache_revalidate on;
            proxy_cache_valid 404 1s;
            # the cache compresses for its own clients; what it keeps is the origin's bytes
            proxy_set_header Accept-Encoding "";
            limit_rate {rate};
        }}
        location /old/ {{
            proxy_pass http://127.0.0.1:{port}/;
            proxy_set_header Accept-Encoding "";
            sub_filter_types *;
            sub_filter "[release]" "[release-unknown]";
            limit_rate {rate};
        }}
    }}
""".format(work=work, upstream=upstream, port=port, rate=rate)


def plain_server(root, work, port, tls):
    return """    server {{
        listen 127.0.0.1:{port}{tls};
        root {root};
        access_log {work}/access.log ranges;
        access_log {work}/wire.log wire;
    }}
""".format(work=work, root=root, port=port, tls=tls)


def main():
    root, work = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    tls = ""
    port = free_port()
    cached = len(sys.argv) >= 4 and sys.argv[3] in ("--cache", "--cache-of")
    if cached:
        rate = sys.argv[4] if len(sys.argv) == 5 else "0"
        if sys.argv[3] == "--cache":
            upstream, origin = origin_server(root, work)
            servers = origin + cache_server(upstream, work, port, rate)
        else:
            servers = cache_server(sys.argv[1].rstrip("/"), work, port, rate)
    elif len(sys.argv) == 5:
        certificate, key = os.path.realpath(sys.argv[3]), os.path.realpath(sys.argv[4])
        tls = (" ssl http2;\n        ssl_certificate {};\n        ssl_certificate_key {};\n"
               "        access_log {}/protocols.log protocols".format(certificate, key, work))
    if not cached:
        servers = plain_server(root, work, port, tls)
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
    log_format wire '$uri\\t$status\\t$request_length\\t$bytes_sent';
    # compressed only for a client that asks (Accept-Encoding): archives and their ranges are sent as they are
    gzip on;
    gzip_types *;
    gzip_min_length 64;
{servers}}}
""".format(work=work, servers=servers)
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
