#!/usr/bin/env python3
"""Writes an update folder the way another tool would: from the folder format alone.

    independent_publisher.py SOURCE OUT [options]
    independent_publisher.py keygen KEYFILE [PUBLIC_FILE]
    independent_publisher.py keys OUT --root-key KEYFILE... --serial N [options]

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
  --sign-key KEYFILE      signs the manifest with this Ed25519 key (repeatable; implies --sha256):
                          a [release] section (format=1, serial=, expires=) and a [signature] line
                          ed25519.<key id>=<base64 signature> per key, over "orvane-manifest-v1", a
                          zero byte and every byte before the line [signature]
  --serial N              the release's serial (default: the Unix time)
  --expires TIME          the release's expiry, YYYY-MM-DDTHH:MM:SSZ, or "never" (default: 30 days on)

keygen writes a new Ed25519 private key (PKCS#8 PEM, made by the openssl command) and prints its
public key, base64 of the 32 raw bytes; its key id is the first 8 bytes of the key's SHA-256 in
lower-case hex. With PUBLIC_FILE, the public key is written there instead.

keys writes OUT/updates.keys, the list of signing keys a root key signs:

    [keys]    serial=N, K1..Kn = public key|expiry (YYYY-MM-DDTHH:MM:SSZ)
    [roots]   R1..Rn = a successor root's public key   (only with --next-root)
    [signature] ed25519.<root key id>=<base64 signature> per --root-key, over "orvane-keys-v1", a
              zero byte and every byte before the line [signature]

  --root-key KEYFILE      a root key that signs the list (repeatable)
  --serial N              the list's serial
  --key PUBLIC=EXPIRY     a listed signing key (repeatable)
  --next-root PUBLIC      a successor root announced (repeatable)
  --line-ends crlf|lf     line ends (default crlf, the list's one spelling)
  --blank-end             a blank line after the signature lines
  --blank-between         a blank line before every section but the first, as many INI files have
"""

import argparse
import base64
import datetime
import fnmatch
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

MANIFEST_CONTEXT = b"orvane-manifest-v1\0"
KEY_LIST_CONTEXT = b"orvane-keys-v1\0"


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


def public_key_of(key_file):
    """The raw 32 bytes of an Ed25519 private key file's public key, from openssl's DER form."""
    der = subprocess.run(["openssl", "pkey", "-in", key_file, "-pubout", "-outform", "DER"],
                         check=True, capture_output=True).stdout
    return der[-32:]


def key_id(public_raw):
    return hashlib.sha256(public_raw).hexdigest()[:16]


def signature_lines(message, key_files, end):
    """The [signature] section: one ed25519.<key id>=<base64> line per key, each over `message`."""
    lines = "[signature]" + end
    with tempfile.TemporaryDirectory() as work:
        message_file = os.path.join(work, "message")
        with open(message_file, "wb") as f:
            f.write(message)
        for key_file in key_files:
            signature = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key_file,
                                        "-in", message_file], check=True, capture_output=True).stdout
            if len(signature) != 64:
                sys.exit(f"openssl made no Ed25519 signature with {key_file}")
            encoded = base64.b64encode(signature).decode()
            lines += f"ed25519.{key_id(public_key_of(key_file))}={encoded}{end}"
    return lines


def utc_text(unix_time):
    return datetime.datetime.fromtimestamp(unix_time, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def write_whole(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def keygen(argv):
    parser = argparse.ArgumentParser(prog="independent_publisher.py keygen")
    parser.add_argument("key_file")
    parser.add_argument("public_file", nargs="?")
    args = parser.parse_args(argv)
    if os.path.exists(args.key_file):
        sys.exit(f"{args.key_file} exists")
    pem = subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519"], check=True,
                         capture_output=True).stdout
    # readable by its owner alone from the start
    with os.fdopen(os.open(args.key_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as f:
        f.write(pem)
    public = base64.b64encode(public_key_of(args.key_file)).decode()
    if args.public_file:
        write_whole(args.public_file, public.encode())
    else:
        print(public)


def keys(argv):
    parser = argparse.ArgumentParser(prog="independent_publisher.py keys")
    parser.add_argument("out")
    parser.add_argument("--root-key", action="append", required=True)
    parser.add_argument("--serial", type=int, required=True)
    parser.add_argument("--key", action="append", default=[])
    parser.add_argument("--next-root", action="append", default=[])
    parser.add_argument("--line-ends", choices=["crlf", "lf"], default="crlf")
    parser.add_argument("--blank-end", action="store_true")
    parser.add_argument("--blank-between", action="store_true")
    args = parser.parse_args(argv)

    end = "\r\n" if args.line_ends == "crlf" else "\n"
    lines = ["[keys]", f"serial={args.serial}"]
    for n, listed in enumerate(args.key, 1):
        # base64 ends in "=": the expiry follows the last one
        public, sep, expiry = listed.rpartition("=")
        if not sep or not public or not expiry:
            sys.exit(f"--key wants PUBLIC=EXPIRY, not {listed!r}")
        lines.append(f"K{n}={public}|{expiry}")
    if args.next_root:
        lines += [""] * args.blank_between + ["[roots]"]
        lines += [f"R{n}={root}" for n, root in enumerate(args.next_root, 1)]
    signed = end.join(lines + [""] * args.blank_between) + end
    text = signed + signature_lines(KEY_LIST_CONTEXT + signed.encode(), args.root_key, end)
    if args.blank_end:
        text += end
    write_whole(os.path.join(args.out, "updates.keys"), text.encode())


def source_files(source):
    found = []
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        for name in sorted(files):
            found.append(os.path.relpath(os.path.join(folder, name), source).replace(os.sep, "/"))
    return found


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("keygen", "keys"):
        return (keygen if sys.argv[1] == "keygen" else keys)(sys.argv[2:])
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
    parser.add_argument("--sign-key", action="append", default=[])
    parser.add_argument("--serial", type=int)
    parser.add_argument("--expires")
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
    if args.sha256 or args.sign_key:
        lines.append("[sha256]")
        lines += [f"F{n}={hashed}" for n, hashed in enumerate(hashes, 1)]
        if self_hashes:
            lines.append(f"IAM={self_hashes}")

    end = "\r\n" if args.line_ends == "crlf" else "\n"
    if args.sign_key:
        now = int(time.time())
        lines += ["[release]", "format=1", f"serial={args.serial if args.serial is not None else now}"]
        if args.expires != "never":
            lines.append(f"expires={args.expires or utc_text(now + 30 * 86400)}")
    text = end.join(lines) + end
    if args.sign_key:
        text += signature_lines(MANIFEST_CONTEXT + text.encode(), args.sign_key, end)
    write_whole(os.path.join(args.out, "updates.lst"), text.encode())


if __name__ == "__main__":
    main()
