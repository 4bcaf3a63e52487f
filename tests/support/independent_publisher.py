#!/usr/bin/env python3
"""Writes an update folder the way another tool would: from the folder format alone.

    independent_publisher.py SOURCE OUT [options]

SOURCE is a game folder, OUT the update folder (created when missing). Every file of SOURCE becomes
an entry of OUT/updates.lst:

    [files] fcount=N, F1..FN = path|crc|size|flag
    [self]  IAM = name|crc|size                   (with --self)
    [misc]  Server=..., ModifyHost=...            (with --server / --modify-host)
    [sha256] F<n>, IAM = archive size|archive SHA-256|file SHA-256   (with --sha256)

path is relative to SOURCE with backslashes, crc the unsigned decimal CRC-32 of the file, flag "c"
(checked at every start) or "n" (checked on a full check). The archive of an entry lies at
OUT/<path with "/">.7z and holds one item, the file under its bare name; the self archive is
OUT/<name>.7z holding <name>.New. Archives are made by the 7zz command.

Options:
  --startup GLOB          files with flag c (repeatable); globs match the "/" path, any letter case
  --full GLOB             files with flag n (repeatable); without it every other file gets n
  --self NAME             the launcher's file in SOURCE: the [self] entry, left out of [files]
  --self-item NAME        the item name in the self archive (default <NAME>.New)
  --size-field archive|file
                          the size field: the byte count of the entry's archive (default, the
                          format's meaning) or the unpacked file's size (as older publishers wrote)
  --entry-path SRC=PATH   publish the file SRC ("/" path in SOURCE) under the entry path PATH
                          (either separator), e.g. a name in another letter case than on disk
  --item-name PATH=ITEM   the item name inside the archive of the entry PATH ("/" path), e.g.
                          system/L2.ini=l2.ini
  --sha256                write the [sha256] section
  --line-ends crlf|lf     line ends of updates.lst (default crlf, as Windows tools write)
  --server ADDRESS        [misc] Server
  --modify-host VALUE     [misc] ModifyHost
"""

import argparse
import fnmatch
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zlib


def crc32_of(path):
    crc = 0
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            crc = zlib.crc32(block, crc)
    return crc & 0xFFFFFFFF


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def matches(path, globs):
    return any(fnmatch.fnmatchcase(path.lower(), glob.lower()) for glob in globs)


def pairs(values, option):
    table = {}
    for value in values:
        key, sep, target = value.partition("=")
        if not sep or not key or not target:
            sys.exit(f"{option} wants KEY=VALUE, not {value!r}")
        table[key.replace("\\", "/")] = target
    return table


def pack(source_file, item_name, archive):
    """One 7z archive at `archive` holding `source_file` as the single item `item_name`."""
    os.makedirs(os.path.dirname(archive), exist_ok=True)
    if os.path.exists(archive):
        os.remove(archive)
    with tempfile.TemporaryDirectory() as staging:
        shutil.copyfile(source_file, os.path.join(staging, item_name))
        subprocess.run(["7zz", "a", "-t7z", "-bso0", "-bsp0", os.path.abspath(archive), item_name],
                       cwd=staging, check=True)


def source_files(source):
    found = []
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(files):
            found.append(os.path.relpath(os.path.join(folder, name), source).replace(os.sep, "/"))
    return found


def main():
    parser = argparse.ArgumentParser(description="Writes an update folder from a game folder.")
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--startup", action="append", default=[])
    parser.add_argument("--full", action="append", default=[])
    parser.add_argument("--self", dest="self_name")
    parser.add_argument("--self-item")
    parser.add_argument("--size-field", choices=["archive", "file"], default="archive")
    parser.add_argument("--entry-path", action="append", default=[])
    parser.add_argument("--item-name", action="append", default=[])
    parser.add_argument("--sha256", action="store_true")
    parser.add_argument("--line-ends", choices=["crlf", "lf"], default="crlf")
    parser.add_argument("--server")
    parser.add_argument("--modify-host")
    args = parser.parse_args()

    entry_paths = pairs(args.entry_path, "--entry-path")
    item_names = pairs(args.item_name, "--item-name")
    os.makedirs(args.out, exist_ok=True)

    def record(source_file, archive):
        size = os.path.getsize(archive if args.size_field == "archive" else source_file)
        hashes = f"{os.path.getsize(archive)}|{sha256_of(archive)}|{sha256_of(source_file)}"
        return crc32_of(source_file), size, hashes

    files, hashes = [], []
    for relative in source_files(args.source):
        if relative == args.self_name:
            continue
        if matches(relative, args.startup):
            flag = "c"
        elif not args.full or matches(relative, args.full):
            flag = "n"
        else:
            continue
        path = entry_paths.get(relative, relative).replace("\\", "/")
        item = item_names.get(path, path.rsplit("/", 1)[-1])
        archive = os.path.join(args.out, path + ".7z")
        source_file = os.path.join(args.source, relative)
        pack(source_file, item, archive)
        crc, size, hashed = record(source_file, archive)
        files.append(f"{path.replace('/', chr(92))}|{crc}|{size}|{flag}")
        hashes.append(hashed)

    lines = ["[files]", f"fcount={len(files)}"]
    lines += [f"F{n}={entry}" for n, entry in enumerate(files, 1)]
    self_hashes = None
    if args.self_name:
        source_file = os.path.join(args.source, args.self_name)
        archive = os.path.join(args.out, args.self_name + ".7z")
        pack(source_file, args.self_item or args.self_name + ".New", archive)
        crc, size, self_hashes = record(source_file, archive)
        lines += ["[self]", f"IAM={args.self_name}|{crc}|{size}"]
    if args.server is not None or args.modify_host is not None:
        lines.append("[misc]")
        if args.server is not None:
            lines.append(f"Server={args.server}")
        if args.modify_host is not None:
            lines.append(f"ModifyHost={args.modify_host}")
    if args.sha256:
        lines.append("[sha256]")
        lines += [f"F{n}={hashed}" for n, hashed in enumerate(hashes, 1)]
        if self_hashes:
            lines.append(f"IAM={self_hashes}")

    end = "\r\n" if args.line_ends == "crlf" else "\n"
    manifest = os.path.join(args.out, "updates.lst")
    with open(manifest + ".tmp", "w", encoding="utf-8", newline="") as f:
        f.write(end.join(lines) + end)
    os.replace(manifest + ".tmp", manifest)


if __name__ == "__main__":
    main()
