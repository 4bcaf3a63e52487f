#!/usr/bin/env python3
"""A loopback TCP proxy that holds every request for a while before passing it on, as a distant server
would: each piece the client sends waits DELAY_MS before it goes to the server; answers pass at once.

Usage: delay_proxy.py UPSTREAM_PORT DELAY_MS
Listens on a free port of 127.0.0.1 and prints it on the first line of its output."""
import asyncio
import sys


async def pump(reader, writer, delay):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if delay:
                await asyncio.sleep(delay)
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
    upstream, delay = int(sys.argv[1]), int(sys.argv[2]) / 1000

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", upstream)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay), pump(server_reader, client_writer, 0))

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
