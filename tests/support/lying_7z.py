#!/usr/bin/env python3
"""Writes a one-item 7z archive whose header declares a size of our choosing, whatever its stream holds.

Usage: lying_7z.py ARCHIVE ITEM_NAME DECLARED_SIZE KIND AMOUNT

Kinds of stream (method Copy, LZMA or LZMA2) and of lie:
  copy N               the stream is N bytes of "x" stored as they are (method Copy)
  lzma-zeros N         the stream is raw LZMA of N zero bytes, a few kilobytes however large N is
  files N              16 bytes stored, the header counting N items
  folders N            16 bytes stored, the header counting N folders
  pack-streams N       16 bytes stored, the header counting N packed streams
  substreams N         16 bytes stored, the folder counted as N files
  lzma2-zeros N        an honest LZMA2 stream of N zero bytes (the lie is in DECLARED_SIZE alone)
  lzma2-claims N       N LZMA2 chunk headers, each claiming 2 MiB from one packed byte
  lzma2-past-end N     one stored LZMA2 chunk claiming 64 KiB, cut after N bytes
  lzma2-bad-end N      an LZMA2 stream of N bytes of "n" in two blocks (each starting with a dictionary
                       reset), its end mark (a zero byte) damaged
  lzma2-overlap N      two blocks of N bytes, each starting with a dictionary reset; the first's first
                       chunk claims 64 KiB less than it holds, so the second starts inside the first

The header is written uncompressed with no CRC for the item, so the declared size is the only claim a
reader has: a bomb declares a few bytes and decodes to gigabytes, or declares terabytes and holds a few.
"""
import lzma
import struct
import sys
import zlib

LZMA2_DICT = 1 << 20
LZMA2_PROPERTY = 16  # 1 MiB, the coder's one property byte


def number(value):
    """A 7z NUMBER: the first byte's leading one bits count the bytes that follow (little-endian)."""
    for extra in range(8):
        if value < (1 << (7 * (extra + 1))):
            high = value >> (8 * extra)
            first = (0xFF00 >> extra) & 0xFF
            return bytes([first | high]) + value.to_bytes(8, "little")[:extra]
    return b"\xff" + value.to_bytes(8, "little")


def lzma2(data):
    """A raw LZMA2 stream of `data`, its end mark cut off, so streams can be joined as blocks."""
    encoder = lzma.LZMACompressor(format=lzma.FORMAT_RAW,
                                  filters=[{"id": lzma.FILTER_LZMA2, "dict_size": LZMA2_DICT, "preset": 1}])
    stream = encoder.compress(data) + encoder.flush()
    assert stream[-1] == 0
    return stream[:-1]


def lzma2_zeros(amount):
    encoder = lzma.LZMACompressor(format=lzma.FORMAT_RAW,
                                  filters=[{"id": lzma.FILTER_LZMA2, "dict_size": LZMA2_DICT, "preset": 1}])
    chunk = bytes(1 << 20)
    parts = [encoder.compress(chunk) for _ in range(amount >> 20)]
    parts.append(encoder.compress(bytes(amount & ((1 << 20) - 1))))
    parts.append(encoder.flush())
    return b"".join(parts)


def stream(kind, amount):
    """The packed stream and its coder's description."""
    copy_coder = b"\x01\x00"  # id size 1, simple coder, id 00 (Copy)
    lzma2_coder = b"\x21\x21" + number(1) + bytes([LZMA2_PROPERTY])  # id size 1 with properties, 21
    if kind == "copy":
        return b"x" * amount, copy_coder
    if kind in ("files", "folders", "pack-streams", "substreams"):
        return b"x" * 16, copy_coder
    if kind == "lzma-zeros":
        filters = [{"id": lzma.FILTER_LZMA1, "dict_size": LZMA2_DICT, "lc": 3, "lp": 0, "pb": 2}]
        encoder = lzma.LZMACompressor(format=lzma.FORMAT_RAW, filters=filters)
        chunk = bytes(1 << 20)
        parts = [encoder.compress(chunk) for _ in range(amount >> 20)]
        parts.append(encoder.compress(bytes(amount & ((1 << 20) - 1))))
        parts.append(encoder.flush())
        props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", LZMA2_DICT)
        return b"".join(parts), b"\x23\x03\x01\x01" + number(len(props)) + props  # id 030101
    if kind == "lzma2-zeros":
        return lzma2_zeros(amount), lzma2_coder
    if kind == "lzma2-claims":
        # an LZMA chunk: control with the high bits of (unpacked - 1), then its low 16 bits and
        # (packed - 1); the first resets the dictionary and sets the properties (lc 3, lp 0, pb 2)
        first = bytes([0xE0 | 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x5D, 0x00])
        later = bytes([0x80 | 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x00])
        return first + later * (amount - 1) + b"\x00", lzma2_coder
    if kind == "lzma2-past-end":
        # a stored chunk that resets the dictionary, claiming 65536 bytes
        return bytes([0x01, 0xFF, 0xFF]) + b"x" * amount, lzma2_coder
    if kind == "lzma2-bad-end":
        return lzma2(b"n" * (amount // 2)) + lzma2(b"n" * (amount - amount // 2)) + b"\x03", lzma2_coder
    if kind == "lzma2-overlap":
        first = bytearray(lzma2(b"a" * amount))
        second = lzma2(b"b" * amount)
        assert first[0] & 0xE0 == 0xE0
        claimed = (((first[0] & 0x1F) << 16) | (first[1] << 8) | first[2]) - 65536
        first[0] = 0xE0 | (claimed >> 16)
        first[1:3] = (claimed & 0xFFFF).to_bytes(2, "big")
        return bytes(first) + second + b"\x00", lzma2_coder
    raise SystemExit("unknown stream kind " + kind)


def main():
    archive, name, declared, kind, amount = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
    packed, coder = stream(kind, amount)
    files = amount if kind == "files" else 1
    folders = amount if kind == "folders" else 1
    pack_streams = amount if kind == "pack-streams" else 1
    substreams = b"\x08" + (b"\x0d" + number(amount) if kind == "substreams" else b"") + b"\x00"
    utf16 = name.encode("utf-16-le") + b"\0\0"
    header = (
        b"\x01"  # Header
        + b"\x04"  # MainStreamsInfo
        + b"\x06" + number(0) + number(pack_streams) + b"\x09" + number(len(packed)) + b"\x00"  # PackInfo
        + b"\x07" + b"\x0b" + number(folders) + b"\x00" + number(1) + coder  # UnpackInfo, one coder
        + b"\x0c" + number(declared) + b"\x00"  # the folder's unpacked size: the lie
        + substreams  # SubStreamsInfo: no digest
        + b"\x00"  # end of MainStreamsInfo
        + b"\x05" + number(files) + b"\x11" + number(len(utf16) + 1) + b"\x00" + utf16 + b"\x00"  # FilesInfo
        + b"\x00"  # end of Header
    )
    start = struct.pack("<QQI", len(packed), len(header), zlib.crc32(header))
    with open(archive, "wb") as out:
        out.write(b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start)
        out.write(packed)
        out.write(header)


if __name__ == "__main__":
    main()
