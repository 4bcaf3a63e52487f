#!/usr/bin/env python3
"""tools/sample_game.py <folder> <version>: a small game tree with deterministic content, for the demos.
Version 2 changes some files, adds some and keeps the rest."""
import os, random, sys

root, version = sys.argv[1], int(sys.argv[2])
words = [w.encode() for w in "sword shield elven dwarf castle siege quest potion armor guild".split()]

def binary(size, seed):
    return random.Random(seed).randbytes(size)

tokens = [w + b" %d" % n for w in words for n in range(200)]

def level(size, seed):  # compressible, like map data
    return b"\n".join(random.Random(seed).choices(tokens, k=size // 8 + 1))[:size]

files = {
    "system/l2.exe": b"stand-in for the game client, version %d\n" % version,
    "system/core.dll": binary(1 << 20, 3),
    "system/engine.dll": binary(3 << 20, 10 + version),
    "system/l2.ini": b"[Engine]\r\nVersion=%d\r\n" % version,
    "maps/22_21.unr": level(4 << 20, 5),
    "maps/23_21.unr": level(2 << 20, 20 + version),
    "music/theme.ogg": binary(500 << 10, 7),
    "readme.txt": b"Sample game, version %d.\n" % version,
}
if version >= 2:
    files["system/interface.u"] = binary(400 << 10, 8)
    files["textures/Monsters.utx"] = level(2 << 20, 9)
for path, content in files.items():
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(content)
