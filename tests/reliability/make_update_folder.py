#!/usr/bin/env python3
"""Writes two versions (a and b) of a small game's files and their update folders for the launcher.

Usage: make_update_folder.py OUT BIG_MIB [METHOD]. Creates OUT/a/ and OUT/b/, each holding the files
(l2.ini, system/big1.dat, system/big2.dat of BIG_MIB MiB of text), their 7z archives (7zz, METHOD, by
default LZMA2) and updates.lst listing them as start-up entries.
"""
import os
import random
import subprocess
import sys
import zlib

out, big_mib = sys.argv[1], float(sys.argv[2])
method = sys.argv[3] if len(sys.argv) > 3 else "LZMA2"
words = [w.encode() for w in "orc elf castle sword shield potion dragon quest guild raid".split()]
for version in ("a", "b"):
    root = os.path.join(out, version)
    os.makedirs(os.path.join(root, "system"), exist_ok=True)
    rng = random.Random(version)
    files = {
        "l2.ini": b"[version]\nname=%s\n" % version.encode(),
        "system/big1.dat": b" ".join(rng.choice(words) for _ in range(int(big_mib * 1024 * 1024 / 6))),
        "system/big2.dat": b" ".join(rng.choice(words) for _ in range(int(big_mib * 1024 * 1024 / 6))),
    }
    entries = []
    for rel, data in files.items():
        path = os.path.join(root, rel)
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["7zz", "a", "-bso0", "-bsp0", "-mx=1", "-m0=" + method, path + ".7z", path], check=True,
                       cwd=os.path.dirname(path))
        entries.append("%s|%d|%d|c" % (rel.replace("/", "\\"), zlib.crc32(data), len(data)))
    with open(os.path.join(root, "updates.lst"), "w") as f:
        f.write("[files]\nfcount=%d\n" % len(entries))
        for i, entry in enumerate(entries):
            f.write("F%d=%s\n" % (i + 1, entry))
