#!/usr/bin/env python3
"""Stores 24-bit PNG pictures again without row filters, in place: for these flat, drawn pictures that
is both the smallest of the encodings tried and the quickest to decode (the main skin decodes in about
half the time of the filtered form), which the window's construction waits for.

usage: store_png.py PICTURE.png...   (needs ImageMagick's convert and identify)
"""

import struct
import subprocess
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def store(path):
    width, height = map(int, subprocess.run(["identify", "-format", "%w %h", path], check=True,
                                            capture_output=True, text=True).stdout.split())
    pixels = subprocess.run(["convert", path, "-alpha", "off", "-depth", "8", "rgb:-"], check=True,
                            capture_output=True).stdout
    stride = width * 3
    if len(pixels) != stride * height:
        sys.exit(f"{path}: {len(pixels)} bytes of pixels, expected {stride * height}")
    # filter type 0 on every row
    rows = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


for picture in sys.argv[1:]:
    store(picture)
