#!/usr/bin/env python3
"""Orvane's benchmarks against the reference tools, measured in the same run.

    bench/bench.py <release build dir>

Makes its data under a temporary folder (deterministic, removed at the end), runs every measure and its
reference a few times, alternating, and prints one table of medians; the table also goes to
bench/RESULTS.md. Environment: ORVANE_BENCH_SCALE (default 1) shrinks the data sizes for a quick run,
ORVANE_BENCH_RUNS (default 3) sets the runs per measure (ORVANE_BENCH_PUBLISH_RUNS, default 1, for the
publishing one, which packs the whole tree), ORVANE_BENCH_ONLY (comma-separated keys:
crc, check, download, unpack, pass, entries, small, resume, launch, stream, idle-launch, release-cache, refusal,
skin, branding, startup, publish, publish-small, publish-many, publish-incremental, patches,
patches-small) picks measures; ORVANE_BENCH_SMALL_100K=0 leaves out the 100,000 small files. Exits
non-zero only when a measurement could not be taken.
"""

import base64
import datetime
import filecmp
import hashlib
import json
import os
import platform
import shutil
import socket
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time
import zlib
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MiB = 1 << 20


class Skip(Exception):
    """A measure that cannot run on this tree yet (its program is not built)."""


def log(text):
    print(text, file=sys.stderr, flush=True)


def run(args, **kw):
    return subprocess.run([str(a) for a in args], check=True, **kw)


def timed(args, **kw):
    start = time.perf_counter()
    run(args, **kw)
    return time.perf_counter() - start


def json_line(output):
    """The last line of a program's output that is a JSON object."""
    for line in reversed(output.splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError("no result in: " + output[-300:])


def program_result(args):
    """The JSON result of one of our programs; its own account of a failure when it fails."""
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if done.returncode != 0:
        try:
            reason = json_line(done.stdout).get("failed", "")
        except (RuntimeError, ValueError):
            reason = ""
        lines = (reason or done.stderr.strip() or done.stdout.strip()).splitlines()
        raise RuntimeError(f"{Path(str(args[0])).name} exited with {done.returncode}: "
                           + (lines[-1] if lines else "no output"))
    return json_line(done.stdout)


def pass_problem(result):
    """Why a pass of bench_pass did not end as an up-to-date tree, or None."""
    if result["status"] == "All the files have been updated":
        return None
    return result["status"] + (f" ({result['error']})" if result.get("error") else "")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_process(process):
    """Asks a program the bench started to end, and kills it when it has not within 10 s."""
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Nginx:
    """nginx in the foreground with its own prefix, serving one folder on a free loopback port."""

    def __init__(self, work, root):
        self.prefix = work / "nginx"
        (self.prefix / "logs").mkdir(parents=True)
        self.port = free_port()
        user = "user root;\n" if os.getuid() == 0 else ""  # the temporary folders are private
        conf = self.prefix / "nginx.conf"
        conf.write_text(
            f"{user}worker_processes 1;\ndaemon off;\nerror_log {self.prefix}/logs/error.log;\n"
            f"pid {self.prefix}/nginx.pid;\nevents {{ worker_connections 64; }}\n"
            "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
            "  default_type application/octet-stream;\n"
            f"  client_body_temp_path {self.prefix}/tmp;\n  proxy_temp_path {self.prefix}/tmp;\n"
            f"  fastcgi_temp_path {self.prefix}/tmp;\n  uwsgi_temp_path {self.prefix}/tmp;\n"
            f"  scgi_temp_path {self.prefix}/tmp;\n"
            f"  server {{ listen 127.0.0.1:{self.port}; root {root};\n"
            # the same files at a fast player's line speed, and at two players' lines (bytes per second)
            f"    location /slow/ {{ alias {root}/; limit_rate 100m; }}\n"
            f"    location /line10/ {{ alias {root}/; limit_rate 10000000; }}\n"
            f"    location /line50/ {{ alias {root}/; limit_rate 50000000; }} }}\n}}\n")
        (self.prefix / "tmp").mkdir()
        self.process = subprocess.Popen(["nginx", "-p", str(self.prefix), "-c", str(conf)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(100):
            if self.process.poll() is not None:
                raise RuntimeError("nginx did not start: " + self.process.stderr.read().decode())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.05)
        self.url = f"http://127.0.0.1:{self.port}/"

    def stop(self):
        end_process(self.process)


class Helper:
    """A helper script that prints its port on its first line, ended with the run."""

    def __init__(self, args):
        self.process = subprocess.Popen([str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode().strip()
        if not line.isdigit():
            self.stop()
            raise RuntimeError(f"{Path(str(args[1])).name} printed no port")
        self.url = f"http://127.0.0.1:{line}/"

    def stop(self):
        end_process(self.process)


def manifest_sections(text):
    """An updates.lst's sections, each {key: the value's fields split at "|"}."""
    sections, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = sections.setdefault(line[1:-1], {})
        elif section is not None and "=" in line:
            key, value = line.split("=", 1)
            section[key] = value.split("|")
    return sections


def entry_paths(sections):
    """{entry key: path with "/" separators} of the [files] section, in the manifest's order."""
    return {key: fields[0].replace("\\", "/") for key, fields in sections.get("files", {}).items()
            if key != "fcount"}


def manifest_paths(manifest):
    """The entries' paths of an updates.lst, with "/" separators."""
    return list(entry_paths(manifest_sections(manifest.decode())).values())


def patch_sizes(manifest):
    """(path, size of its patch from the version before, size of its archive) for each entry of an
    updates.lst with patches; the patch size is 0 when there is none."""
    sections = manifest_sections(manifest)
    patched = {}
    for value in sections.get("patches", {}).values():
        patched[value[0]] = min(patched.get(value[0], int(value[2])), int(value[2]))
    return [(path, patched.get(key, 0), int(sections["sha256"][key][0]))
            for key, path in sorted(entry_paths(sections).items())]


class Bench:
    def __init__(self, build):
        self.build = Path(build).resolve()
        self.scale = float(os.environ.get("ORVANE_BENCH_SCALE", "1"))
        self.runs = max(1, int(os.environ.get("ORVANE_BENCH_RUNS", "3")))
        only = os.environ.get("ORVANE_BENCH_ONLY", "")
        self.only = {k.strip() for k in only.split(",") if k.strip()}
        base = os.environ.get("TMPDIR", "/var/tmp")
        self.work = Path(tempfile.mkdtemp(prefix="orvane-bench.", dir=base))
        self.rows = []
        self.failed = False
        self.nginx = None
        self.load_at_start = os.getloadavg()[0]
        os.environ["no_proxy"] = os.environ["NO_PROXY"] = "127.0.0.1,localhost"

    def program(self, name):
        path = self.build / "bench" / name
        if not path.exists():
            path = self.build / "bin" / name
        if not path.exists():
            raise Skip(f"{name} is not built")
        return path

    def mib(self, full):
        return max(8, int(full * self.scale))

    def row(self, measure, ours, reference, ratio, target, met=None):
        self.rows.append((measure, ours, reference, ratio, target, met))
        log(f"  {measure}: {ours} | {reference} | {ratio} | {target}")

    def measure(self, key, title, body):
        if self.only and key not in self.only:
            return
        log(f"== {title}")
        try:
            body()
        except Skip as reason:
            self.row(title, "not measured", str(reason), "", "", None)
        except Exception as error:  # noqa: BLE001 - every failure becomes a row and a non-zero exit
            self.failed = True
            self.row(title, "FAILED", str(error).splitlines()[0][:120] if str(error) else type(error).__name__,
                     "", "", False)

    def server(self):
        if self.nginx is None:
            (self.work / "www").mkdir(exist_ok=True)
            self.nginx = Nginx(self.work, self.work / "www")
        return self.nginx

    # --- measures -------------------------------------------------------------------------------

    def crc(self):
        out = run([self.program("bench_crc"), "--benchmark_filter=256MiB",
                   f"--benchmark_repetitions={self.runs}", "--benchmark_report_aggregates_only=true",
                   "--benchmark_format=json"], capture_output=True, text=True).stdout
        medians = {}
        for b in json.loads(out)["benchmarks"]:
            if b.get("aggregate_name") == "median":
                medians[b["run_name"].split("/")[0]] = b["bytes_per_second"] / 1e9
        ours = medians["BM_UpdateCRC32_256MiB"]
        deflate = medians["BM_LibdeflateCRC32_256MiB"]
        table = medians["BM_TableCRC32_256MiB"]
        self.row("UpdateCRC32, 256 MiB in memory", f"{ours:.1f} GB/s",
                 f"libdeflate {deflate:.1f} GB/s; table {table:.2f} GB/s",
                 f"{ours / deflate:.2f}x libdeflate, {ours / table:.0f}x table", ">= 25 GB/s", ours >= 25)

    def full_check(self):
        # the bench's quick tree (a quarter of the full one) and the full one, whatever the scale
        for full_mib, full_files in ((768, 750), (3072, 3000)):
            self.full_check_of(self.mib(full_mib), max(100, int(full_files * min(1.0, self.scale))))

    def full_check_of(self, total, files):
        tree = self.work / "tree"
        log(f"  making {total} MiB in {files} files")
        run([self.program("bench_gen"), "tree", tree, total, files, "n"])
        # the launch pass takes the manifest only from the update folder
        served = self.work / "www" / "check"
        served.mkdir(parents=True)
        shutil.copyfile(tree / "updates.lst", served / "updates.lst")
        result = program_result([self.program("bench_pass"), "check", tree, self.server().url + "check/",
                                 self.runs])
        if pass_problem(result):
            raise RuntimeError("the full check ended with: " + pass_problem(result))
        ours, ref = statistics.median(result["ours"]), statistics.median(result["reference"])
        ratio = ours / ref
        self.row(f"full check, up to date, {total / 1024:.1f} GiB in {result['files']} files, warm cache",
                 f"{ours:.3f} s", f"read loop, one thread, 1 MiB reads {ref:.3f} s", f"{ratio:.2f}x", "<= 1.0x",
                 ratio <= 1.0)
        shutil.rmtree(tree)
        shutil.rmtree(served)

    def download(self):
        size = self.mib(1024)
        www = self.work / "www"
        www.mkdir(exist_ok=True)
        run([self.program("bench_gen"), "file", www / "big.7z", size * MiB, 11])
        url = self.server().url + "big.7z"
        out = self.work / "dl"
        out.mkdir()
        program = self.program("bench_download")
        with open(www / "big.7z", "rb") as archive:
            expected = hashlib.file_digest(archive, "sha256").hexdigest()

        def fetch(address, mode, times):
            target = out / "ours.bin"
            result = program_result([program, address, target, mode] + ([str(size * MiB)] if "sha" in mode else []))
            if not result["ok"] or result["bytes"] != size * MiB:
                raise RuntimeError(f"bench_download {mode} did not fetch the whole file")
            if mode == "queue-sha256" and result["sha256"] != expected:
                raise RuntimeError("bench_download hashed the archive wrongly")
            times.append(result["seconds"])
            growth.append((result["rss_peak_kib"] - result["rss_start_kib"]) / 1024)
            target.unlink()
            for leftover in out.iterdir():
                leftover.unlink()

        queued, hashed, ref, growth = [], [], [], []
        for _ in range(self.runs):
            target = out / "curl.bin"
            ref.append(timed(["curl", "-s", "-f", "-o", target, url]))
            if target.stat().st_size != size * MiB:
                raise RuntimeError("curl fetched a short file")
            target.unlink()
            for mode, times in (("queue", queued), ("queue-sha256", hashed)):
                fetch(url, mode, times)
        q, h, r = (statistics.median(t) for t in (queued, hashed, ref))
        rate = lambda s: f"{size / s:.0f} MiB/s"  # noqa: E731
        self.row(f"download of a {size} MiB archive from nginx on 127.0.0.1 through TransferQueue (every "
                 "download: the manifest, a pass's archives, the self-update)", rate(q), f"curl -s -o {rate(r)}",
                 f"{r / q:.2f}x throughput", ">= 1.0x", r / q >= 1.0)
        cost = h / q - 1
        self.row("the same hashed with SHA-256 while it arrives (signed archives)", rate(h),
                 f"not hashed {rate(q)}", f"{cost * 100:+.1f} % time", "<= +5 %", cost <= 0.05)
        # at a fast player's line speed (nginx limit_rate)
        plain, hashed = [], []
        for _ in range(self.runs):
            for mode, times in (("queue", plain), ("queue-sha256", hashed)):
                fetch(self.server().url + "slow/big.7z", mode, times)
        p, h = statistics.median(plain), statistics.median(hashed)
        cost = h / p - 1
        self.row("the same at 100 MB/s, hashed while it arrives", rate(h), f"not hashed {rate(p)}",
                 f"{cost * 100:+.1f} % time", "<= +5 %", cost <= 0.05)
        worst = max(growth)
        self.row("resident memory growth during those downloads (sampled every 50 ms)", f"+{worst:.1f} MB (worst run)",
                 "its value at the download's start", "", "< 10 MB", worst < 10)
        (www / "big.7z").unlink()

    def unpack(self):
        size = self.mib(1024)
        src = self.work / "unpack-src"
        src.mkdir()
        run([self.program("bench_gen"), "file", src / "content.bin", size * MiB, 21])
        archive = self.work / "content.7z"
        log(f"  packing {size} MiB with 7zz -mx=5")
        run(["7zz", "a", "-bd", "-m0=lzma2", "-mx=5", archive, src / "content.bin"], stdout=subprocess.DEVNULL)
        # as 7-Zip packs on four threads or more: the stream in blocks that decode apart
        blocks = self.work / "blocks.7z"
        block = max(16, size // 4)
        log(f"  packing {size} MiB with 7zz -mx=5 in blocks of {block} MiB")
        run(["7zz", "a", "-bd", f"-m0=lzma2:c={block}m", "-mx=5", "-mmt=4", blocks, src / "content.bin"],
            stdout=subprocess.DEVNULL)
        shutil.rmtree(src)
        program = self.program("bench_unpack")

        def ours(path, one_core=False):
            target = self.work / "x-ours"
            target.mkdir()
            pin = ["taskset", "-c", "0"] if one_core else []
            seconds = json_line(run(pin + [program, path, "content.bin", target / "content.bin"], capture_output=True,
                                    text=True).stdout)["seconds"]
            if (target / "content.bin").stat().st_size != size * MiB:
                raise RuntimeError("UnpackSingleItem wrote a short file")
            shutil.rmtree(target)
            return seconds

        def reference(path):
            target = self.work / "x-7zz"
            target.mkdir()
            seconds = timed(["7zz", "x", "-bd", "-y", f"-o{target}", path], stdout=subprocess.DEVNULL)
            shutil.rmtree(target)
            return seconds

        times = {key: [] for key in ("ours", "ref", "blocks", "blocks-ref", "blocks-one-core")}
        for _ in range(self.runs):
            times["ref"].append(reference(archive))
            times["ours"].append(ours(archive))
            times["blocks-ref"].append(reference(blocks))
            times["blocks"].append(ours(blocks))
            times["blocks-one-core"].append(ours(blocks, one_core=True))
        m = {key: statistics.median(values) for key, values in times.items()}
        packed = archive.stat().st_size / MiB
        ratio = m["ours"] / m["ref"]
        self.row(f"unpack a {size} MiB LZMA2 7z archive ({packed:.0f} MiB packed)", f"{m['ours']:.2f} s",
                 f"7zz x {m['ref']:.2f} s", f"{ratio:.2f}x time", "<= 1.1x", ratio <= 1.1)
        ratio = m["blocks"] / m["blocks-ref"]
        self.row(f"the same packed in blocks of {block} MiB (7zz -mmt=4), decoded on every core",
                 f"{m['blocks']:.2f} s", f"7zz x {m['blocks-ref']:.2f} s", f"{ratio:.2f}x time", "<= 1.1x",
                 ratio <= 1.1)
        ratio = m["blocks"] / m["blocks-one-core"]
        self.row("that archive decoded on every core, against one core (taskset -c 0: the archive library)",
                 f"{m['blocks']:.2f} s", f"one core {m['blocks-one-core']:.2f} s", f"{ratio:.2f}x time", "< 1.0x",
                 ratio < 1.0)
        archive.unlink()
        blocks.unlink()

    def many_entries(self):
        """The launch pass over 100,000 current start-up files against `cat` reading the same files, warm
        cache; its peak resident memory (from outside, the kernel's account of the finished process) per
        entry."""
        count = max(1000, int(100000 * min(1.0, self.scale)))
        tree = self.work / "entries-tree"
        total = max(1, count * 4 // 1024)  # about 4 KiB a file
        log(f"  making {count} files, {total} MiB")
        run([self.program("bench_gen"), "tree", tree, total, count, "c", 1, "even"])
        served = self.work / "www" / "entries"
        served.mkdir(parents=True)
        shutil.move(tree / "updates.lst", served / "updates.lst")
        listed = self.work / "entries-files"
        listed.write_bytes(b"".join(bytes(tree / rel) + b"\0" for rel in
                                    manifest_paths((served / "updates.lst").read_bytes())))
        program = self.program("bench_pass")
        url = self.server().url + "entries/"
        cat = lambda: timed(["xargs", "-0", "-a", listed, "cat"], stdout=subprocess.DEVNULL)  # noqa: E731
        cat()  # page cache warm for both
        ours, ref, peaks = [], [], []
        for _ in range(self.runs):
            ref.append(cat())
            child = subprocess.Popen([str(program), "launch", str(tree), url], stdout=subprocess.PIPE, text=True)
            output = child.stdout.read()
            _, status, usage = os.wait4(child.pid, 0)
            child.returncode = os.waitstatus_to_exitcode(status)
            result = json_line(output)
            if child.returncode != 0 or result["failures"] or result.get("error"):
                raise RuntimeError("the launch pass did not find every file current: " + result.get("status", ""))
            ours.append(result["seconds"])
            peaks.append(usage.ru_maxrss * 1024)  # KiB on Linux
        o, r = statistics.median(ours), statistics.median(ref)
        self.row(f"launch pass over {count} current start-up files ({total} MiB), warm cache", f"{o:.2f} s",
                 f"cat of the same files {r:.2f} s", f"{o / r:.2f}x time", "<= 1.2x", o / r <= 1.2)
        peak = max(peaks)
        self.row("its peak resident memory (whole process, from outside) per entry",
                 f"{peak / count:.0f} bytes ({peak / MiB:.0f} MiB)", "", "", "reported", None)
        shutil.rmtree(tree)
        shutil.rmtree(served)
        listed.unlink()

    def update_pass(self):
        size = self.mib(1024)
        count = 200
        www = self.work / "www"
        www.mkdir(exist_ok=True)
        made = self.work / "upd"
        run([self.program("bench_gen"), "tree", made, size, count, "n", 5001, "even"])
        manifest = (made / "updates.lst").read_bytes()
        (www / "updates.lst").write_bytes(manifest)  # fetched by the launch pass
        log(f"  packing {count} archives ({size} MiB) with 7zz -mx=5")
        paths = manifest_paths(manifest)
        for rel in paths:
            source = made / rel
            archive = www / (rel + ".7z")
            archive.parent.mkdir(parents=True, exist_ok=True)
            run(["7zz", "a", "-bd", "-m0=lzma2", "-mx=5", archive, source.name], cwd=source.parent,
                stdout=subprocess.DEVNULL)
        shutil.rmtree(made)
        base = self.server().url
        game = self.work / "game"
        ref_dir = self.work / "game-ref"
        program = self.program("bench_pass")
        ours, ref = [], []
        for _ in range(self.runs):
            ref_dir.mkdir()
            start = time.perf_counter()
            for rel in paths:
                target = ref_dir / rel
                target.parent.mkdir(parents=True, exist_ok=True)
                temp = Path(str(target) + ".utmp")
                run(["curl", "-s", "-f", "-o", temp, base + rel + ".7z"])
                run(["7zz", "x", "-bd", "-y", f"-o{target.parent}", temp], stdout=subprocess.DEVNULL)
                temp.unlink()
            ref.append(time.perf_counter() - start)
            shutil.rmtree(ref_dir)
            game.mkdir()
            result = program_result([program, "update", game, base])
            if pass_problem(result):
                raise RuntimeError("the pass ended with: " + pass_problem(result))
            if not all((game / rel).exists() for rel in paths):
                raise RuntimeError("the pass left files out")
            ours.append(result["seconds"])
            shutil.rmtree(game)
        o, r = statistics.median(ours), statistics.median(ref)
        ratio = o / r
        self.row(f"pass updating {count} changed files ({size} MiB) from 127.0.0.1", f"{o:.2f} s",
                 f"curl then 7zz x, one by one {r:.2f} s", f"{ratio:.2f}x time", "<= 1.05x", ratio <= 1.05)

    def small_files(self):
        count = max(200, int(2000 * min(1.0, self.scale)))
        tree = self.work / "small-tree"
        # sizes evenly spread around 34 KiB (17 to 51 KiB)
        run([self.program("bench_gen"), "tree", tree, max(1, count * 34 // 1024), count, "n", 1, "even"])
        (tree / "updates.lst").unlink()
        www = self.work / "www" / "small"
        log(f"  publishing {count} small files")
        run([self.program("orvane-publish"), "build", tree, www, "--level", "5"], stdout=subprocess.DEVNULL)
        shutil.rmtree(tree)
        paths = manifest_paths((www / "updates.lst").read_bytes())
        proxy = Helper([sys.executable, ROOT / "bench" / "delay_proxy.py", self.server().port, 20])
        try:
            base = proxy.url + "small/"
            out = self.work / "small-curl"
            config = self.work / "small-curl.conf"
            config.write_text("".join(f'url = "{base}{rel}.7z"\noutput = "{out}/{i}.7z"\n'
                                      for i, rel in enumerate(paths)))
            listing = self.work / "small-aria2.txt"
            listing.write_text("".join(f"{base}{rel}.7z\n  out={i}.7z\n" for i, rel in enumerate(paths)))
            aria2 = ["aria2c", "-q", "-j", "8", "--file-allocation=none", "--dir", out, "--input-file", listing]
            program = self.program("bench_pass")
            game = self.work / "small-game"
            ours, one, four, eight = [], [], [], []
            for _ in range(self.runs):
                for times, fetch in ((one, ["curl", "-s", "-f", "--config", config]),
                                     (four, ["curl", "-s", "-f", "--parallel", "--parallel-max", "4",
                                             "--config", config]),
                                     (eight, aria2)):
                    out.mkdir()
                    times.append(timed(fetch, stderr=subprocess.DEVNULL))
                    if len(list(out.iterdir())) != len(paths):
                        raise RuntimeError(f"{fetch[0]} did not fetch every archive")
                    shutil.rmtree(out)
                game.mkdir()
                result = program_result([program, "update", game, base])
                if pass_problem(result):
                    raise RuntimeError("the pass ended with: " + pass_problem(result))
                ours.append(result["seconds"])
                shutil.rmtree(game)
        finally:
            proxy.stop()
        o, s1, s4, a8 = (statistics.median(t) for t in (ours, one, four, eight))
        self.row(f"pass updating {len(paths)} files of 17-51 KiB, each answer 20 ms late", f"{o:.2f} s",
                 f"curl one after the other {s1:.2f} s", f"{s1 / o:.2f}x faster", ">= 3x", s1 / o >= 3)
        self.row("the same pass against 4 transfers at once", f"{o:.2f} s",
                 f"curl --parallel --parallel-max 4 {s4:.2f} s", f"{o / s4:.2f}x time", "<= 1.3x", o / s4 <= 1.3)
        self.row("the same pass against 8 transfers at once", f"{o:.2f} s", f"aria2c -j 8 {a8:.2f} s",
                 f"{o / a8:.2f}x time", "<= 1.0x", o / a8 <= 1.0)
        shutil.rmtree(www)

    def resume(self):
        import random
        size = self.mib(256)
        root = self.work / "resume"
        root.mkdir()
        run([self.program("bench_gen"), "file", root / "big.7z", size * MiB, 41])
        sent_log = self.work / "resume-sent.log"
        worst = 0.0
        for _ in range(self.runs):
            sent_log.unlink(missing_ok=True)
            server = Helper([sys.executable, ROOT / "tests" / "support" / "http_server.py", root, "--sent", sent_log])
            try:
                cuts = sorted(random.sample(range(1, size * MiB), 3))
                target = self.work / "resumed.bin"
                result = program_result([self.program("bench_download"),
                                         server.url + "cutat/" + ",".join(map(str, cuts)) + "/big.7z", target,
                                         "queue"])
                if not result["ok"] or target.stat().st_size != size * MiB:
                    raise RuntimeError("the cut transfer did not end whole")
                if not filecmp.cmp(target, root / "big.7z", shallow=False):
                    raise RuntimeError("the cut transfer does not match the file")
                target.unlink()
            finally:
                server.stop()
            sent = sum(int(line.split("\t")[1]) for line in sent_log.read_text().splitlines() if line)
            worst = max(worst, sent / (size * MiB))
        self.row(f"resume: a {size} MiB archive cut at three random points", f"{worst:.3f}x its size sent (worst run)",
                 "", "", "<= 1.05x", worst <= 1.05)

    def launch_pass(self):
        size = self.mib(400)
        src = self.work / "launch-src"
        src.mkdir()
        run([self.program("bench_gen"), "file", src / "l2.dat", size * MiB, 51])
        www = self.work / "www" / "launch"
        (www / "system").mkdir(parents=True)
        log(f"  packing {size} MiB with 7zz -mx=5 (its default threads)")
        run(["7zz", "a", "-bd", "-m0=lzma2", "-mx=5", www / "system" / "l2.dat.7z", "l2.dat"], cwd=src,
            stdout=subprocess.DEVNULL)
        crc = 0
        with open(src / "l2.dat", "rb") as f:
            for block in iter(lambda: f.read(MiB), b""):
                crc = zlib.crc32(block, crc)
        (www / "updates.lst").write_text(f"[files]\nfcount=1\nF1=system\\l2.dat|{crc}|{size * MiB}|c\n")
        shutil.rmtree(src)
        url = self.server().url + "launch/"
        program = self.program("bench_pass")
        game = self.work / "launch-game"
        ref_dir = self.work / "launch-ref"
        ours, ref, pass_only = [], [], []
        for _ in range(self.runs):
            ref_dir.mkdir()
            temp = ref_dir / "l2.dat.7z"
            ref.append(timed(["curl", "-s", "-f", "-o", temp, url + "system/l2.dat.7z"]) +
                       timed(["7zz", "x", "-bd", "-y", f"-o{ref_dir}", temp], stdout=subprocess.DEVNULL))
            shutil.rmtree(ref_dir)
            game.mkdir()
            start = time.perf_counter()
            result = program_result([program, "launch", game, url])
            ours.append(time.perf_counter() - start)
            if result["failures"] or result.get("error") or (game / "system" / "l2.dat").stat().st_size != size * MiB:
                raise RuntimeError("the launch pass did not bring the file: " + result["status"])
            pass_only.append(result["seconds"])
            shutil.rmtree(game)
        # where the time goes: each step alone, ours and the reference tools', on the same archive
        archive = www / "system" / "l2.dat.7z"
        steps = self.work / "launch-steps"
        steps.mkdir()
        fetch = program_result([self.program("bench_download"), url + "system/l2.dat.7z", steps / "a.7z", "queue"])
        curl_fetch = timed(["curl", "-s", "-f", "-o", steps / "b.7z", url + "system/l2.dat.7z"])
        unpack = json_line(run([self.program("bench_unpack"), archive, "l2.dat", steps / "l2.dat"],
                               capture_output=True, text=True).stdout)["seconds"]
        seven = timed(["7zz", "x", "-bd", "-y", f"-o{steps / 'x'}", archive], stdout=subprocess.DEVNULL)
        shutil.rmtree(steps)
        o, r = statistics.median(ours), statistics.median(ref)
        p = statistics.median(pass_only)
        self.row(f"launch pass of one {size} MiB start-up file (7-Zip archive), program start included",
                 f"{o:.2f} s (pass {p:.2f} s)", f"curl -o then 7zz x {r:.2f} s", f"{o / r:.2f}x time", "<= 1.3x",
                 o / r <= 1.3)
        self.row("its steps: program start and end (outside the pass) / transfer alone / unpack with CRC-32 alone",
                 f"{o - p:.2f} s / {fetch['seconds']:.2f} s / {unpack:.2f} s",
                 f"curl -o {curl_fetch:.2f} s, 7zz x {seven:.2f} s", f"unpack {unpack / seven:.2f}x 7zz x", "", None)
        shutil.rmtree(www)

    def unsigned_refusal(self):
        """A launcher with a key refusing a huge unsigned manifest: it costs the reading, not a parse."""
        count = max(100000, int(1000000 * min(1.0, self.scale)))
        www = self.work / "www" / "refusal"
        www.mkdir(parents=True)
        with open(www / "updates.lst", "w", newline="") as f:
            f.write(f"[files]\r\nfcount={count}\r\n")
            f.writelines(f"F{i}={i:x}|1|1|c\r\n" for i in range(1, count + 1))
        (www / "tiny").mkdir()
        (www / "tiny" / "updates.lst").write_bytes(b"[files]\r\nfcount=1\r\nF1=a|1|1|c\r\n")
        size = (www / "updates.lst").stat().st_size
        url = self.server().url + "refusal/"
        program = self.program("bench_pass")
        env = dict(os.environ, ORVANE_BENCH_UPDATE_KEYS=base64.b64encode(os.urandom(32)).decode())

        def refused(address):
            """Wall seconds and peak RSS in bytes of one launch pass, measured from outside."""
            game = self.work / "refusal-game"
            game.mkdir()
            start = time.perf_counter()
            process = subprocess.Popen([str(program), "launch", str(game), address], env=env,
                                       stdout=subprocess.PIPE, text=True)
            output = process.stdout.read()
            _, status, usage = os.wait4(process.pid, 0)
            seconds = time.perf_counter() - start
            shutil.rmtree(game)
            if os.waitstatus_to_exitcode(status) != 0 or json_line(output)["status"] != "ERROR: the update list was refused":
                raise RuntimeError("the pass did not refuse the list: " + output.strip()[-200:])
            return seconds, usage.ru_maxrss * 1024

        ours, rss, base, ref = [], [], [], []
        for _ in range(self.runs):
            seconds, peak = refused(url)
            ours.append(seconds)
            rss.append(peak)
            base.append(refused(url + "tiny/")[1])
            ref.append(timed(["curl", "-s", "-f", "-o", self.work / "refusal.lst", url + "updates.lst"]))
        o, r = statistics.median(ours), statistics.median(ref)
        extra = statistics.median(rss) - statistics.median(base)
        self.row(f"launch pass with a key refusing an unsigned {count}-entry manifest ({size / MiB:.0f} MiB), "
                 "program start included", f"{o:.3f} s", f"curl -o {r:.3f} s", f"{o / r:.2f}x time", "<= 3x",
                 o / r <= 3)
        self.row("its peak RSS beyond the same refusal of a one-entry list", f"{extra / MiB:.1f} MiB",
                 f"the manifest {size / MiB:.1f} MiB", f"{extra / size:.2f}x its size", "<= 1.5x",
                 extra / size <= 1.5)
        shutil.rmtree(www)

    def wire_lines(self, log, at_least, timeout=5.0):
        """The lines of an nginx log split at tabs, once it has at least `at_least` of them (nginx
        writes a line a moment after the answer has gone)."""
        deadline = time.monotonic() + timeout
        while True:
            lines = [line.split("\t") for line in log.read_text().splitlines() if line] if log.exists() else []
            if len(lines) >= at_least or time.monotonic() > deadline:
                return lines
            time.sleep(0.05)

    def idle_launch(self):
        count = 5000
        src, out, game = self.work / "idle-src", self.work / "idle-www", self.work / "idle-game"
        for i in range(count):
            path = src / f"textures{i // 500:02d}" / f"text_file_{i:05d}.dat"
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(b"texture %d\n" % i)
        keygen = run([self.program("orvane-publish"), "keygen", self.work / "idle.pem"], capture_output=True,
                     text=True).stdout
        public = next(line.split()[1] for line in keygen.splitlines() if line.startswith("public-key "))
        run([self.program("orvane-publish"), "build", src, out, "--startup", "**", "--sign-key", self.work / "idle.pem",
             "--expires", "1d", "--level", "1", "-q", "--progress", "none"])
        shutil.copytree(src, game)
        listed = (out / "updates.lst").stat().st_size
        nginx_work = self.work / "idle-nginx"
        nginx_work.mkdir()
        server = Helper([sys.executable, ROOT / "tests" / "support" / "nginx_server.py", out, nginx_work])
        wire = nginx_work / "wire.log"
        try:
            # before the kept copy: the whole list, uncompressed, at every launch
            run(["curl", "-s", "-f", "-o", os.devnull, server.url + "updates.lst"])
            lines = self.wire_lines(wire, 1)
            curl_bytes = int(lines[-1][2]) + int(lines[-1][3])
            launches = []
            for _ in range(1 + self.runs):
                before = len(lines)
                result = program_result([self.program("bench_pass"), "launch", game, server.url, public,
                                         self.work / "idle-state"])
                if result["failures"] or result.get("error"):
                    raise RuntimeError("the launch did not end up to date: " + result["status"])
                lines = self.wire_lines(wire, before + 1)
                mine = lines[before:]
                launches.append((len(mine), sum(int(f[2]) + int(f[3]) for f in mine), [f[1] for f in mine]))
        finally:
            server.stop()
        first, later = launches[0], launches[1:]
        worst = max(later, key=lambda launch: (launch[0], launch[1]))
        self.row(f"a launch with nothing to do, {count:,} signed entries ({listed:,}-byte updates.lst): requests "
                 "and bytes on the wire, request and answer",
                 f"{worst[0]} request ({'/'.join(worst[2])}), {worst[1]:,} B; the first launch, nothing kept: "
                 f"{first[0]} request, {first[1]:,} B compressed",
                 f"curl -o, the whole list as every launch fetched it before: 1 request, {curl_bytes:,} B",
                 f"{worst[1] / curl_bytes:.5f}x bytes", "1 request, < 1 KB",
                 worst[0] == 1 and worst[1] < 1024)
        for folder in (src, game, out):
            shutil.rmtree(folder)

    def release_cache(self):
        import concurrent.futures
        import random
        launches, files = 1000, 10
        src, out = self.work / "cache-src", self.work / "cache-www"

        def publish(release):
            for i in range(files):
                path = src / "system" / f"part{i}.dat"
                path.parent.mkdir(parents=True, exist_ok=True)
                data = bytearray(random.Random(i).randbytes(16 * 1024))
                data[:4] = release.to_bytes(4, "little")  # every file changes in every release
                path.write_bytes(bytes(data))
            run([self.program("orvane-publish"), "build", src, out, "--startup", "**", "--level", "1", "-q",
                 "--progress", "none"])

        publish(1)
        nginx_work = self.work / "cache-nginx"
        nginx_work.mkdir()
        cache = Helper([sys.executable, ROOT / "tests" / "support" / "nginx_server.py", out, nginx_work, "--cache"])

        def launch(i):
            if i == launches // 2:
                publish(2)  # while the other players go on launching
            game = self.work / "cache-games" / f"g{i}"
            game.mkdir(parents=True)
            result = program_result([self.program("bench_pass"), "launch", game, cache.url])
            shutil.rmtree(game)
            return result

        try:
            with concurrent.futures.ThreadPoolExecutor(8) as pool:
                results = list(pool.map(launch, range(launches)))
            origin = self.wire_lines(nginx_work / "origin.log", 1)
            served = self.wire_lines(nginx_work / "access.log", launches)
        finally:
            cache.stop()
        failed = [r for r in results if r["failures"] or r.get("error")]
        if failed:
            raise RuntimeError(f"{len(failed)} launches did not end up to date: " + failed[0]["status"])
        per_object = Counter(f[0] for f in origin if f[0].startswith("/objects/"))
        lists = sum(1 for f in origin if f[0] == "/updates.lst")
        whole_lists = sum(1 for f in origin if f[0] == "/updates.lst" and f[1] == "200")
        origin_bytes = sum(int(f[2]) for f in origin)
        player_bytes = sum(int(f[3]) for f in served)
        most = max(per_object.values(), default=0)
        self.row(f"{launches:,} launches of new players behind the cache during a release ({files} files of 16 KiB, "
                 "release 2 published at launch 500): the origin's requests and bytes",
                 f"{len(origin):,} requests ({lists:,} for updates.lst, {whole_lists:,} of them whole, "
                f"{sum(per_object.values())} for "
                 f"{len(per_object)} objects, each at most {most}x), {origin_bytes / MiB:.2f} MiB",
                 f"the cache sent the players {player_bytes / MiB:.1f} MiB", f"{origin_bytes / player_bytes:.4f}x bytes",
                 "each object at most once from the origin", most == 1 and len(per_object) == 2 * files)
        shutil.rmtree(out)
        shutil.rmtree(src)

    def streaming(self):
        """A signed start-up file whose archive is in LZMA2 blocks, unpacked while it arrives."""
        size = self.mib(400)
        src = self.work / "stream-src"
        src.mkdir()
        run([self.program("bench_gen"), "file", src / "l2.dat", size * MiB, 51])
        www = self.work / "www" / "stream"
        (www / "system").mkdir(parents=True)
        archive = www / "system" / "l2.dat.7z"
        # the blocks orvane-publish asks for (MethodSwitch)
        block = 4 if size < 32 else 8
        log(f"  packing {size} MiB with 7zz -mx=5 in blocks of {block} MiB, as orvane-publish does")
        run(["7zz", "a", "-bd", f"-m0=lzma2:c={block}m", "-mx=5", "-mmt=4", "-mf=off", archive, "l2.dat"], cwd=src,
            stdout=subprocess.DEVNULL)
        crc, sha = 0, hashlib.sha256()
        with open(src / "l2.dat", "rb") as f:
            for piece in iter(lambda: f.read(MiB), b""):
                crc = zlib.crc32(piece, crc)
                sha.update(piece)
        packed = archive.read_bytes()
        (www / "updates.lst").write_text(
            f"[files]\nfcount=1\nF1=system\\l2.dat|{crc}|{len(packed)}|c\n"
            f"[sha256]\nF1={len(packed)}|{hashlib.sha256(packed).hexdigest()}|{sha.hexdigest()}\n"
            f"[sizes]\nF1={size * MiB}\n")
        del packed
        shutil.rmtree(src)
        program = self.program("bench_pass")
        game = self.work / "stream-game"
        ref_dir = self.work / "stream-ref"
        packed_bytes = archive.stat().st_size

        def ours(url):
            game.mkdir()
            start = time.perf_counter()
            result = program_result([program, "launch", game, url])
            wall = time.perf_counter() - start
            if result["failures"] or result.get("error") or (game / "system" / "l2.dat").stat().st_size != size * MiB:
                raise RuntimeError("the launch pass did not bring the file: " + result["status"])
            shutil.rmtree(game)
            return result["seconds"], wall

        for rate in (10, 50):
            url = self.server().url + f"line{rate}/stream/"
            line = packed_bytes / (rate * 1e6)
            runs = [ours(url) for _ in range(self.runs)]
            p = statistics.median(r[0] for r in runs)
            w = statistics.median(r[1] for r in runs)
            self.row(f"launch pass of one {size} MiB start-up file ({packed_bytes / MiB:.0f} MiB packed, "
                     f"{-(-size // block)} blocks) on a {rate} MB/s line (nginx limit_rate)",
                     f"{p:.2f} s (with program start {w:.2f} s)", f"line time {line:.2f} s", f"{p / line:.3f}x time",
                     "<= 1.05x", p / line <= 1.05)

        url = self.server().url + "stream/"
        mine, ref = [], []
        for _ in range(self.runs):
            ref_dir.mkdir()
            temp = ref_dir / "l2.dat.7z"
            ref.append(timed(["curl", "-s", "-f", "-o", temp, url + "system/l2.dat.7z"]) +
                       timed(["7zz", "x", "-bd", "-y", f"-o{ref_dir}", temp], stdout=subprocess.DEVNULL))
            shutil.rmtree(ref_dir)
            mine.append(ours(url))
        p = statistics.median(r[0] for r in mine)
        w = statistics.median(r[1] for r in mine)
        r = statistics.median(ref)
        self.row("the same from 127.0.0.1, unpacked while it arrives", f"{p:.2f} s (with program start {w:.2f} s)",
                 f"curl -o then 7zz x {r:.2f} s", f"{p / r:.2f}x time", "<= 1.0x", p / r <= 1.0)
        shutil.rmtree(www)

    def publish(self):
        program = self.program("orvane-publish")
        total = self.mib(3072)
        files = max(100, int(3000 * min(1.0, self.scale)))
        tree = self.work / "ptree"
        log(f"  making {total} MiB in {files} files")
        run([self.program("bench_gen"), "tree", tree, total, files, "n"])
        (tree / "updates.lst").unlink()
        sources = sorted(p.relative_to(tree) for p in tree.rglob("*") if p.is_file())
        runs = max(1, int(os.environ.get("ORVANE_BENCH_PUBLISH_RUNS", "1")))
        ours, ref = [], []
        for _ in range(runs):
            out = self.work / "pout"
            ours.append(timed([program, "build", tree, out, "--level", "5"], stdout=subprocess.DEVNULL))
            if not (out / "updates.lst").exists():
                raise RuntimeError("orvane-publish wrote no manifest")
            shutil.rmtree(out)
            out.mkdir()
            start = time.perf_counter()
            for rel in sources:
                run(["7zz", "a", "-bd", "-m0=lzma2", "-mx=5", out / (str(rel).replace("/", "_") + ".7z"), rel],
                    cwd=tree, stdout=subprocess.DEVNULL)
            ref.append(time.perf_counter() - start)
            shutil.rmtree(out)
        o, r = statistics.median(ours), statistics.median(ref)
        ratio = o / r
        self.row(f"orvane-publish build, {total / 1024:.1f} GiB in {files} files, LZMA2 level 5, "
                 f"{os.cpu_count()} cores", f"{o:.1f} s", f"7zz a of each file, one by one {r:.1f} s",
                 f"{ratio:.2f}x time", "<= 0.6x", ratio <= 0.6)
        shutil.rmtree(tree)

    def small_tree(self, tree, count, size):
        """`count` files of `size` bytes, 100 to a folder: half noise, half a repeated text page."""
        import random
        rng = random.Random(count)
        page = (b"Orvane bench page: the quick brown fox jumps over the lazy dog. " * 64)[:size - size // 2]
        for i in range(count):
            folder = tree / f"d{i // 100:04d}"
            if i % 100 == 0:
                folder.mkdir(parents=True)
            (folder / f"f {i:06d}.bin").write_bytes(rng.randbytes(size // 2) + page)

    def publish_small(self):
        """Many small files packed by the tool's own one-item 7z writer against libarchive's writer, which
        it replaced, one after the other on one thread (bench_pack); then a whole orvane-publish build of
        them. Processor time is user + system."""
        pack = self.program("bench_pack")
        publish = self.program("orvane-publish")
        for count in self.small_counts():
            tree = self.work / "small-tree"
            log(f"  making {count} files of 4 KiB")
            self.small_tree(tree, count, 4096)
            results = {"own": [], "library": []}
            for _ in range(self.runs):
                for kind in ("library", "own"):
                    out = self.work / "small-out"
                    out.mkdir()
                    results[kind].append(program_result([pack, kind, tree, out, 5]))
                    shutil.rmtree(out)

            def cpu(kind):
                return statistics.median(r["user"] + r["sys"] for r in results[kind])

            def wall(kind):
                return statistics.median(r["wall"] for r in results[kind])

            own_user = statistics.median(r["user"] for r in results["own"])
            own_sys = statistics.median(r["sys"] for r in results["own"])
            lib_user = statistics.median(r["user"] for r in results["library"])
            lib_sys = statistics.median(r["sys"] for r in results["library"])
            ratio = cpu("own") / cpu("library")
            self.row(f"pack {count} files of 4 KiB one by one (one thread), LZMA2 level 5: processor time",
                     f"{cpu('own'):.2f} s (user {own_user:.2f} + sys {own_sys:.2f})",
                     f"libarchive's writer {cpu('library'):.2f} s (user {lib_user:.2f} + sys {lib_sys:.2f})",
                     f"{ratio:.3f}x", "<= 0.1x", ratio <= 0.1)
            self.row(f"the same, wall time (own: one sync at the end; libarchive's: an fsync each)", f"{wall('own'):.2f} s",
                     f"libarchive's writer {wall('library'):.2f} s", f"{wall('own') / wall('library'):.2f}x",
                     "", None)

            out = self.work / "small-publish"
            before = os.times()
            start = time.perf_counter()
            run([publish, "build", tree, out, "--level", "5", "-q"], stdout=subprocess.DEVNULL)
            seconds = time.perf_counter() - start
            after = os.times()
            used = (after.children_user - before.children_user) + (after.children_system - before.children_system)
            self.row(f"orvane-publish build of those {count} files, level 5, {os.cpu_count()} cores",
                     f"{used:.2f} s processor, {seconds:.2f} s wall", "", "", "", None)
            shutil.rmtree(out)
            shutil.rmtree(tree)

    def processor_and_wall(self, args):
        """Processor seconds (user + system, with its children) and wall seconds of one run of a program."""
        before = os.times()
        start = time.perf_counter()
        run(args, stdout=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        after = os.times()
        return (after.children_user - before.children_user) + (after.children_system - before.children_system), seconds

    def small_counts(self):
        counts = [max(100, int(10000 * min(1.0, self.scale)))]
        if self.scale >= 1 and os.environ.get("ORVANE_BENCH_SMALL_100K", "1") != "0":
            counts.append(100000)
        return counts

    def publish_many(self):
        """orvane-publish build of many files of 4 KiB into an empty folder, against the same program built
        at ORVANE_BENCH_OLD_COMMIT, the two alternating in the same run."""
        new = self.program("orvane-publish")
        olds, sha = self.old_programs()
        for count in self.small_counts():
            tree = self.work / "many-tree"
            log(f"  making {count} files of 4 KiB")
            self.small_tree(tree, count, 4096)
            results = {"old": [], "new": []}
            for _ in range(self.runs):
                for kind, program in (("old", olds["orvane-publish"]), ("new", new)):
                    out = self.work / "many-out"
                    results[kind].append(self.processor_and_wall([program, "build", tree, out, "--level", "5", "-q"]))
                    shutil.rmtree(out)
            cpu = {kind: statistics.median(r[0] for r in runs) for kind, runs in results.items()}
            wall = {kind: statistics.median(r[1] for r in runs) for kind, runs in results.items()}
            ratio = cpu["new"] / cpu["old"]
            self.row(f"orvane-publish build of {count} files of 4 KiB, level 5, {os.cpu_count()} cores: processor time",
                     f"{cpu['new']:.2f} s", f"the same at {sha} {cpu['old']:.2f} s", f"{ratio:.3f}x", "<= 0.1x",
                     ratio <= 0.1)
            self.row(f"the same, wall time", f"{wall['new']:.2f} s", f"at {sha} {wall['old']:.2f} s",
                     f"{wall['new'] / wall['old']:.2f}x", "", None)
            shutil.rmtree(tree)

    def publish_incremental(self):
        """A build of 100,000 files of 4 KiB after 1 % of them changed, against reading just the changed
        files (find -newer the manifest, cat), and against the program built at ORVANE_BENCH_OLD_COMMIT."""
        new = self.program("orvane-publish")
        olds, sha = self.old_programs()
        count = max(1000, int(100000 * min(1.0, self.scale)))
        tree = self.work / "incremental-tree"
        log(f"  making {count} files of 4 KiB and publishing them once with each program")
        self.small_tree(tree, count, 4096)
        # a file changed within two seconds of a build is read again by the next one
        time.sleep(2.5)
        outs = {"old": self.work / "incremental-old", "new": self.work / "incremental-new"}
        programs = {"old": olds["orvane-publish"], "new": new}
        for kind in ("old", "new"):
            run([programs[kind], "build", tree, outs[kind], "--level", "5", "-q"], stdout=subprocess.DEVNULL)
        import random
        files = sorted(tree.rglob("*.bin"))
        rng = random.Random(11)
        results = {"find": [], "old": [], "new": []}
        for _ in range(self.runs):
            for path in rng.sample(files, count // 100):
                path.write_bytes(rng.randbytes(2048) + b"changed " * 256)
            results["find"].append(self.processor_and_wall(
                ["sh", "-c", 'find "$1" -type f -newer "$2/updates.lst" -exec cat {} + > /dev/null', "sh", tree,
                 outs["new"]]))
            for kind in ("old", "new"):
                results[kind].append(self.processor_and_wall(
                    [programs[kind], "build", tree, outs[kind], "--level", "5", "-q"]))
        cpu = {kind: statistics.median(r[0] for r in runs) for kind, runs in results.items()}
        wall = {kind: statistics.median(r[1] for r in runs) for kind, runs in results.items()}
        self.row(f"orvane-publish build of {count} files of 4 KiB with 1 % changed: wall (processor)",
                 f"{wall['new']:.2f} s ({cpu['new']:.2f} s)",
                 f"find -newer updates.lst, cat {wall['find']:.2f} s ({cpu['find']:.2f} s)",
                 f"{wall['new'] / wall['find']:.1f}x time", "", None)
        self.row(f"the same build at {sha}", f"{wall['old']:.2f} s ({cpu['old']:.2f} s)",
                 f"now {wall['new']:.2f} s", f"now {wall['new'] / wall['old']:.2f}x time", "", None)
        shutil.rmtree(tree)
        for out in outs.values():
            shutil.rmtree(out)

    def old_programs(self):
        """orvane and orvane-publish built in release at an earlier commit (ORVANE_BENCH_OLD_COMMIT, by
        default HEAD~10), kept in the build folder so later runs reuse them."""
        commit = os.environ.get("ORVANE_BENCH_OLD_COMMIT", "HEAD~10")
        sha = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--verify", commit + "^{commit}"],
                             capture_output=True, text=True, check=True).stdout.strip()
        kept = self.build / "bench-old" / sha[:12]
        names = ("orvane", "orvane-publish")
        if not all((kept / name).exists() for name in names):
            log(f"  building {', '.join(names)} at {sha[:12]} ({commit})")
            src, build = self.work / "old-src", self.work / "old-build"
            src.mkdir()
            archive = subprocess.Popen(["git", "-C", str(ROOT), "archive", sha], stdout=subprocess.PIPE)
            run(["tar", "-x", "-C", src], stdin=archive.stdout)
            if archive.wait() != 0:
                raise RuntimeError(f"git archive {sha[:12]} failed")
            launcher = []
            cache = (self.build / "CMakeCache.txt").read_text()
            if "CMAKE_CXX_COMPILER_LAUNCHER:STRING=ccache" in cache:
                launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
            run(["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DORVANE_BUILD_TESTS=OFF", "-DORVANE_BUILD_BENCH=OFF", *launcher], stdout=subprocess.DEVNULL)
            run(["cmake", "--build", build, "--target", *names], stdout=subprocess.DEVNULL)
            kept.mkdir(parents=True, exist_ok=True)
            for name in names:
                shutil.copy2(build / "bin" / name, kept / name)
            shutil.rmtree(src)
            shutil.rmtree(build)
        return {name: kept / name for name in names}, sha[:12]

    def asset_pack(self, path, size, replaced_every):
        """An uncompressed pack of files taken from the installed Debian packages (/usr/share), in a
        fixed order; with replaced_every, every n-th entry holds another file's bytes under its name."""
        pool = sorted(p for p in Path("/usr/share").rglob("*")
                      if p.is_file() and not p.is_symlink() and 1024 <= p.stat().st_size <= 512 * 1024)
        chosen, total = [], 0
        for p in pool:
            if total >= size:
                break
            chosen.append(p)
            total += p.stat().st_size
        if total < size:
            raise RuntimeError(f"/usr/share holds only {total / MiB:.0f} MiB of usable files")
        spare = iter(pool[len(chosen):])
        with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as pack:
            for n, source in enumerate(chosen):
                content = source
                if replaced_every and n % replaced_every == replaced_every - 1:
                    content = next(spare)
                info = tarfile.TarInfo(str(source.relative_to("/usr/share")))
                info.size = content.stat().st_size
                with open(content, "rb") as f:
                    pack.addfile(info, f)
        return len(chosen)

    def patches(self):
        publish = self.program("orvane-publish")
        old, old_commit = self.old_programs()
        new = {name: self.program(name) for name in old}
        pack_size = self.mib(48) * MiB
        releases = {}
        for version, programs, replaced in (("v1", old, 0), ("v2", new, 25)):
            tree = self.work / f"patch-{version}"
            (tree / "system").mkdir(parents=True)
            (tree / "tools").mkdir()
            for name, path in programs.items():
                shutil.copy2(path, tree / "tools" / name)
            entries = self.asset_pack(tree / "system" / "assets.pak", pack_size, replaced)
            releases[version] = tree
        log(f"  corpus: orvane and orvane-publish at {old_commit} and now, a {pack_size / MiB:.0f} MiB pack of "
            f"{entries} files with every 25th replaced")
        www = self.work / "www"
        with_patches, without = www / "patched", www / "whole"
        run([publish, "build", releases["v1"], with_patches, "--level", "5"], stdout=subprocess.DEVNULL)
        shutil.copytree(with_patches, without)
        k3 = timed([publish, "build", releases["v2"], with_patches, "--level", "5"], stdout=subprocess.DEVNULL)
        k0 = timed([publish, "build", releases["v2"], without, "--level", "5", "--patch-history", "0"],
                   stdout=subprocess.DEVNULL)
        listed = (with_patches / "updates.lst").read_text()
        if "[patches]" not in listed:
            raise RuntimeError("the build made no patch")
        rate = 10 * 1000 * 1000
        program = self.program("bench_pass")
        game = self.work / "patch-game"
        times = {"patched": [], "whole": []}
        loopback = {"patched": [], "whole": []}
        sent = {}

        def update(folder, base):
            shutil.copytree(releases["v1"], game)
            result = program_result([program, "update", game, base + folder + "/"])
            if pass_problem(result):
                raise RuntimeError("the pass ended with: " + pass_problem(result))
            for name in ("tools/orvane", "tools/orvane-publish", "system/assets.pak"):
                if not filecmp.cmp(game / name, releases["v2"] / name, shallow=False):
                    raise RuntimeError(f"the pass from {folder}/ left {name} unlike the release")
            shutil.rmtree(game)
            return result["seconds"]

        for _ in range(self.runs):
            for folder in ("whole", "patched"):
                count = self.work / f"sent-{folder}"
                proxy = Helper([sys.executable, ROOT / "bench" / "delay_proxy.py", self.server().port, 0,
                                "--rate", rate, "--count", count])
                try:
                    times[folder].append(update(folder, proxy.url))
                finally:
                    proxy.stop()
                sent[folder] = int(count.read_text())
                loopback[folder].append(update(folder, self.server().url))
        ratio = sent["patched"] / sent["whole"]
        self.row(f"bytes a pass downloads: orvane and orvane-publish at {old_commit} then now, a "
                 f"{pack_size / MiB:.0f} MiB pack of {entries} Debian files with 4 % replaced",
                 f"{sent['patched'] / MiB:.2f} MiB with patches", f"full archives {sent['whole'] / MiB:.2f} MiB",
                 f"{ratio:.3f}x", "<= 0.25x", ratio <= 0.25)
        p, w = statistics.median(times["patched"]), statistics.median(times["whole"])
        self.row("that pass on a 10 MB/s line (every transfer sharing it)", f"{p:.2f} s",
                 f"without patches {w:.2f} s", f"{p / w:.2f}x time", "<= 0.5x", p / w <= 0.5)
        p, w = statistics.median(loopback["patched"]), statistics.median(loopback["whole"])
        self.row("that pass from 127.0.0.1", f"{p:.2f} s", f"without patches {w:.2f} s", f"{p / w:.2f}x time",
                 "<= 0.7x", p / w <= 0.7)
        self.row("per file: its patch from the previous release / its archive", "; ".join(
            f"{name} {patch / 1024:.0f} / {archive / 1024:.0f} KiB" for name, patch, archive in
            patch_sizes(listed)), "", "", "", None)
        self.row("orvane-publish build of that release, patches from 3 versions", f"{k3:.1f} s",
                 f"--patch-history 0 {k0:.1f} s", f"{k3 / k0:.2f}x time", "", None)
        for tree in releases.values():
            shutil.rmtree(tree)
        shutil.rmtree(with_patches)
        shutil.rmtree(without)

    def small_edits(self, tree, count, edited):
        """A release of `count` Perl modules of Debian's packages (/usr/share/perl*, 4 to 256 KiB, in name
        order) under tree/lib/<n>/; with `edited`, three lines of each end with a comment, as a
        maintenance release touches many files a little."""
        pool = sorted(p for share in Path("/usr/share").glob("perl*") for p in share.rglob("*.pm")
                      if p.is_file() and not p.is_symlink() and 4096 <= p.stat().st_size <= 256 * 1024)
        if len(pool) < count:
            raise RuntimeError(f"/usr/share/perl* holds only {len(pool)} usable modules")
        for n, source in enumerate(pool[:count]):
            data = source.read_bytes()
            if edited:
                lines = data.split(b"\n")
                for k in (len(lines) // 4, len(lines) // 2, 3 * len(lines) // 4):
                    lines[k] += b" # edited"
                data = b"\n".join(lines)
            target = tree / "lib" / f"{n:03d}" / source.name
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(data)

    def patches_small(self):
        count = 138
        publish = self.program("orvane-publish")
        releases = {}
        for version, edited in (("v1", False), ("v2", True)):
            releases[version] = self.work / f"edits-{version}"
            self.small_edits(releases[version], count, edited)
        www = self.work / "www"
        with_patches, without = www / "edits-patched", www / "edits-whole"
        run([publish, "build", releases["v1"], with_patches, "--level", "5"], stdout=subprocess.DEVNULL)
        shutil.copytree(with_patches, without)
        run([publish, "build", releases["v2"], with_patches, "--level", "5"], stdout=subprocess.DEVNULL)
        run([publish, "build", releases["v2"], without, "--level", "5", "--patch-history", "0"],
            stdout=subprocess.DEVNULL)
        listed = manifest_sections((with_patches / "updates.lst").read_text())
        if len(listed.get("patches", {})) < count:
            raise RuntimeError(f"the build made {len(listed.get('patches', {}))} patches for {count} files")
        program = self.program("bench_pass")
        game = self.work / "edits-game"
        times = {"line": {"patched": [], "whole": []}, "loopback": {"patched": [], "whole": []}}

        def update(folder, base):
            shutil.copytree(releases["v1"], game)
            result = program_result([program, "update", game, base + folder.name + "/"])
            if pass_problem(result):
                raise RuntimeError("the pass ended with: " + pass_problem(result))
            wanted = [p.relative_to(releases["v2"]) for p in releases["v2"].rglob("*.pm")]
            if not all(filecmp.cmp(game / rel, releases["v2"] / rel, shallow=False) for rel in wanted):
                raise RuntimeError(f"the pass from {folder.name}/ left files unlike the release")
            shutil.rmtree(game)
            return result["seconds"]

        for _ in range(self.runs):
            for kind, folder in (("whole", without), ("patched", with_patches)):
                proxy = Helper([sys.executable, ROOT / "bench" / "delay_proxy.py", self.server().port, 0,
                                "--rate", 10 * 1000 * 1000])
                try:
                    times["line"][kind].append(update(folder, proxy.url))
                finally:
                    proxy.stop()
                times["loopback"][kind].append(update(folder, self.server().url))
        size = sum(p.stat().st_size for p in releases["v2"].rglob("*.pm"))
        for where, title, target in (("loopback", "from 127.0.0.1", 0.7), ("line", "on a 10 MB/s line", 0.5)):
            p, w = (statistics.median(times[where][kind]) for kind in ("patched", "whole"))
            self.row(f"pass over {count} Perl modules of Debian ({size / MiB:.1f} MiB), 3 lines edited in each, "
                     f"{title}", f"{p:.3f} s with patches", f"without patches {w:.3f} s", f"{p / w:.2f}x time",
                     f"<= {target}x", p / w <= target)
        for tree in releases.values():
            shutil.rmtree(tree)
        shutil.rmtree(with_patches)
        shutil.rmtree(without)

    def skin_medians(self, pattern):
        out = run([self.program("bench_skin"), f"--benchmark_filter={pattern}",
                   f"--benchmark_repetitions={self.runs}", "--benchmark_report_aggregates_only=true",
                   "--benchmark_format=json"], capture_output=True, text=True).stdout
        medians = {b["run_name"]: b["real_time"] for b in json.loads(out)["benchmarks"]
                   if b.get("aggregate_name") == "median"}  # the unit is milliseconds
        if not medians:
            raise RuntimeError("bench_skin gave no median")
        return medians

    def skin(self):
        # the reference: the skin's PNG decoded once, which ApplySkin cannot go below
        medians = self.skin_medians("BM_ApplySkin$|BM_DecodeSkin$")
        ms, decode = medians["BM_ApplySkin"], medians["BM_DecodeSkin"]
        self.row("ApplySkin on the main skin (offscreen)", f"{ms:.2f} ms", f"one decode of it {decode:.2f} ms",
                 f"{ms / decode:.2f}x", "< 2 ms", ms < 2)

    def branding(self):
        # every picture of a branding folder (the built-in ones copied out) read, decoded and checked
        ms = self.skin_medians("BM_CheckBrandingFolder$")["BM_CheckBrandingFolder"]
        self.row("branding folder of 36 pictures checked at start", f"{ms:.1f} ms", "", "", "< 50 ms", ms < 50)

    def startup(self):
        orvane = self.program("orvane")
        probe = self.build / "bench" / "bench_window_probe"
        out = run([ROOT / "bench" / "window_startup.sh", orvane, probe, self.runs], capture_output=True, text=True,
                  timeout=600).stdout
        mapped, skinned, news = [], [], []
        for line in out.splitlines():
            if "window mapped after" in line:
                mapped.append(int(line.split("window mapped after")[1].split("ms")[0]) / 1000)
                skinned.append(int(line.split("skinned after")[1].split("ms")[0]) / 1000)
                news.append(int(line.split("showing after")[1].split("ms")[0]) / 1000)
        if not mapped:
            raise RuntimeError("no start-up was timed: " + out[-200:])
        m, s, n = statistics.median(mapped), statistics.median(skinned), statistics.median(news)
        self.row("orvane start to window mapped, under Xvfb", f"{m:.2f} s", "", "", "< 0.4 s", m < 0.4)
        self.row("orvane start to first skinned frame, under Xvfb", f"{s:.2f} s", "", "", "< 0.4 s", s < 0.4)
        self.row("window mapped to first skinned frame (median)",
                 f"{statistics.median(b - a for a, b in zip(mapped, skinned)) * 1000:.0f} ms", "", "", "", None)
        self.row("orvane start to news panel shown (page on 127.0.0.1)", f"{n:.2f} s", "", "", "< 1.5 s",
                 n < 1.5)

    # --- output ---------------------------------------------------------------------------------

    def table(self):
        lines = ["| measure | Orvane | reference tool, same run | ratio | target | met |",
                 "|---|---|---|---|---|---|"]
        for measure, ours, reference, ratio, target, met in self.rows:
            mark = "" if met is None else ("yes" if met else "no")
            lines.append(f"| {measure} | {ours} | {reference} | {ratio} | {target} | {mark} |")
        return "\n".join(lines)

    def machine(self):
        cpu = "unknown"
        try:
            for line in Path("/proc/cpuinfo").read_text().splitlines():
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
        except OSError:
            pass
        mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / (1 << 30)
        load = os.getloadavg()[0]
        return (f"{cpu}, {os.cpu_count()} cores, {mem:.0f} GiB, Linux {platform.release()}; "
                f"load average {self.load_at_start:.1f} at the start, {load:.1f} at the end")

    def commit(self):
        try:
            head = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"], capture_output=True,
                                  text=True, check=True).stdout.strip()
            dirty = subprocess.run(["git", "-C", str(ROOT), "status", "--porcelain", "--untracked-files=no"],
                                   capture_output=True, text=True).stdout.strip()
            return head + (" (with uncommitted changes)" if dirty else "")
        except (OSError, subprocess.CalledProcessError):
            return "unknown"

    def report(self):
        table = self.table()
        print(table)
        when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        text = (f"# Benchmark results\n\nWritten by `./run bench` (bench/bench.py). Every ratio compares "
                f"Orvane with the reference tool measured in the same run, so it holds on a busy machine; "
                f"times are medians of {self.runs} runs.\n\n"
                f"- date: {when}\n- commit: {self.commit()}\n- machine: {self.machine()}\n"
                f"- scale: {self.scale:g} (ORVANE_BENCH_SCALE; 1 is the full size)\n\n{table}\n")
        notes = ROOT / "bench" / "NOTES.md"
        if notes.exists():
            text += "\n" + notes.read_text()
        if not self.only:
            (ROOT / "bench" / "RESULTS.md").write_text(text)
        else:
            log("(a partial run: bench/RESULTS.md left as it was)")

    def main(self):
        try:
            self.measure("crc", "UpdateCRC32", self.crc)
            self.measure("check", "full check", self.full_check)
            self.measure("download", "download", self.download)
            self.measure("unpack", "unpack", self.unpack)
            self.measure("pass", "update pass", self.update_pass)
            self.measure("entries", "launch pass of many current entries", self.many_entries)
            self.measure("small", "small files behind a late server", self.small_files)
            self.measure("resume", "resume after cuts", self.resume)
            self.measure("launch", "launch pass of one large file", self.launch_pass)
            self.measure("refusal", "an unsigned manifest refused for its signature", self.unsigned_refusal)
            self.measure("idle-launch", "a launch with nothing to do", self.idle_launch)
            self.measure("release-cache", "launches behind a cache during a release", self.release_cache)
            self.measure("stream", "launch pass of one large file unpacked while it arrives", self.streaming)
            self.measure("skin", "ApplySkin", self.skin)
            self.measure("branding", "branding folder check", self.branding)
            self.measure("startup", "start-up", self.startup)
            self.measure("publish", "orvane-publish", self.publish)
            # also alone, as publish-small: the other publishing measure takes many minutes
            self.measure("publish" if "publish" in self.only else "publish-small", "orvane-publish, many small files",
                         self.publish_small)
            self.measure("publish-many", "orvane-publish, many small files against its earlier build",
                         self.publish_many)
            self.measure("publish-incremental", "orvane-publish, 1 % of 100,000 small files changed",
                         self.publish_incremental)
            self.measure("patches", "patches against the previous release", self.patches)
            self.measure("patches-small", "patches of many small edits", self.patches_small)
        finally:
            if self.nginx is not None:
                self.nginx.stop()
            shutil.rmtree(self.work, ignore_errors=True)
        self.report()
        return 1 if self.failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: bench/bench.py <release build dir>")
    sys.exit(Bench(sys.argv[1]).main())
