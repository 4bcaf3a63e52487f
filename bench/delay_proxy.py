#!/usr/bin/env python3
"""A loopback TCP proxy that plays a distant server behind a player's line: each piece the client sends
waits DELAY_MS before it goes to the server, and with --rate every answer shares one line of that many
bytes per second (all connections together, as on a real line).

Usage: delay_proxy.py UPSTREAM_PORT DELAY_MS [--rate BYTES_PER_SECOND] [--count FILE]
Listens on a free port of 127.0.0.1 and prints it on the first line of its output. With --count, the
bytes passed to clients are written to FILE when the proxy is ended (SIGTERM)."""
import argparse
import asyncio
import os
import signal
import time


class Line:
    """One line shared by every answer: a piece may go once the pieces before it have gone."""

    def __init__(self, rate):
        self.rate = rate
        self.free_at = time.monotonic()
        self.sent = 0

    async def carry(self, size):
        self.sent += size
        if not self.rate:
            return
        now = time.monotonic()
        self.free_at = max(now, self.free_at) + size / self.rate
        await asyncio.sleep(self.free_at - now)


async def pump(reader, writer, delay, line=None):
    try:
        while True:
            data = await reader.read(16384 if line and line.rate else 65536)
            if not data:
                break
            if delay:
                await asyncio.sleep(delay)
            if line:
                await line.carry(len(data))
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            writer.close()
        except OSError:
            pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("upstream", type=int)
    parser.add_argument("delay_ms", type=int)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--count")
    args = parser.parse_args()
    delay = args.delay_ms / 1000
    line = Line(args.rate)

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.upstream)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay), pump(server_reader, client_writer, 0, line))

    ended = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, ended.set)
    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await ended.wait()
    if args.count:
        with open(args.count + ".part", "w") as f:
            f.write(f"{line.sent}\n")
        os.replace(args.count + ".part", args.count)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
