#!/usr/bin/env python3
"""Orvane's benchmarks against the reference tools, measured in the same run.

    bench/bench.py <release build dir>

Makes its data under a temporary folder (deterministic, removed at the end), runs every measure and its
reference a few times, alternating, and prints one table of medians; the table also goes to
bench/RESULTS.md. Environment: ORVANE_BENCH_SCALE (default 1) shrinks the data sizes for a quick run,
ORVANE_BENCH_RUNS (default 3) sets the runs per measure (ORVANE_BENCH_PUBLISH_RUNS, default 1, for the
publishing one, which packs the whole tree), ORVANE_BENCH_ONLY (comma-separated keys:
crc, check, download, unpack, pass, skin, startup, publish) picks measures. Exits non-zero only when a
measurement could not be taken.
"""

import datetime
import hashlib
import json
import os
import platform
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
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
            # the same files at a fast player's line speed
            f"    location /slow/ {{ alias {root}/; limit_rate 100m; }} }}\n}}\n")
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
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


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
        total = self.mib(3072)
        files = max(100, int(3000 * min(1.0, self.scale)))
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
                 f"{ours:.3f} s", f"read loop {ref:.3f} s", f"{ratio:.2f}x",
                 "<= 1.5x (1.15x hashing ahead)", ratio <= 1.5)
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
        expected = hashlib.sha256((www / "big.7z").read_bytes()).hexdigest()
        ours, ref, hashed, growth = [], [], [], []
        for _ in range(self.runs):
            target = out / "curl.bin"
            ref.append(timed(["curl", "-s", "-f", "-o", target, url]))
            if target.stat().st_size != size * MiB:
                raise RuntimeError("curl fetched a short file")
            target.unlink()
            target = out / "ours.bin"
            result = program_result([program, url, target])
            if not result["ok"] or result["bytes"] != size * MiB:
                raise RuntimeError("DownloadFile did not fetch the whole file")
            ours.append(result["seconds"])
            growth.append((result["rss_peak_kib"] - result["rss_start_kib"]) / 1024)
            target.unlink()
            # the same download hashing every chunk as it arrives, as an archive with signed hashes
            result = program_result([program, url, target, "sha256"])
            if not result["ok"] or result["bytes"] != size * MiB or result["sha256"] != expected:
                raise RuntimeError("DownloadFile with SHA-256 did not fetch and hash the whole file")
            hashed.append(result["seconds"])
            growth.append((result["rss_peak_kib"] - result["rss_start_kib"]) / 1024)
            target.unlink()
        o, r, h = statistics.median(ours), statistics.median(ref), statistics.median(hashed)
        rate = lambda s: f"{size / s:.0f} MiB/s"  # noqa: E731
        ratio = r / o
        self.row(f"download of a {size} MiB archive from nginx on 127.0.0.1", rate(o), f"curl -s -o {rate(r)}",
                 f"{ratio:.2f}x throughput", ">= 1.0x", ratio >= 1.0)
        cost = h / o - 1
        self.row("the same download hashed with SHA-256 while it arrives (signed archives)", rate(h),
                 f"the download row {rate(o)}", f"{cost * 100:+.1f} % time", "<= +5 %", cost <= 0.05)
        # at a fast line's speed the hashing thread has time to spare
        slow_url = self.server().url + "slow/big.7z"
        plain, hashed = [], []
        for _ in range(self.runs):
            for arguments, times in (([], plain), (["sha256"], hashed)):
                target = out / "slow.bin"
                result = program_result([program, slow_url, target] + arguments)
                if not result["ok"] or result["bytes"] != size * MiB or (arguments and result["sha256"] != expected):
                    raise RuntimeError("the rate-limited download did not fetch and hash the whole file")
                times.append(result["seconds"])
                target.unlink()
        p, h = statistics.median(plain), statistics.median(hashed)
        cost = h / p - 1
        self.row("the same at 100 MB/s (nginx limit_rate), hashed while it arrives", rate(h),
                 f"not hashed {rate(p)}", f"{cost * 100:+.1f} % time", "<= +5 %", cost <= 0.05)
        worst = max(growth)
        self.row("resident memory growth during that download (sampled every 50 ms)", f"+{worst:.1f} MB (worst run)",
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
        shutil.rmtree(src)
        program = self.program("bench_unpack")
        ours, ref = [], []
        for _ in range(self.runs):
            target = self.work / "x-7zz"
            target.mkdir()
            ref.append(timed(["7zz", "x", "-bd", "-y", f"-o{target}", archive], stdout=subprocess.DEVNULL))
            shutil.rmtree(target)
            target = self.work / "x-ours"
            target.mkdir()
            ours.append(json_line(run([program, archive, "content.bin", target / "content.bin"], capture_output=True,
                                      text=True).stdout)["seconds"])
            if (target / "content.bin").stat().st_size != size * MiB:
                raise RuntimeError("UnpackSingleItem wrote a short file")
            shutil.rmtree(target)
        o, r = statistics.median(ours), statistics.median(ref)
        ratio = o / r
        packed = archive.stat().st_size / MiB
        self.row(f"unpack a {size} MiB LZMA2 7z archive ({packed:.0f} MiB packed)", f"{o:.2f} s", f"7zz x {r:.2f} s",
                 f"{ratio:.2f}x time", "<= 1.1x", ratio <= 1.1)
        archive.unlink()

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
        paths = []
        for line in manifest.decode().splitlines():
            if line.startswith("F") and "=" in line:
                paths.append(line.split("=", 1)[1].split("|")[0].replace("\\", "/"))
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

    def skin(self):
        out = run([self.program("bench_skin"), "--benchmark_filter=BM_ApplySkin$",
                   f"--benchmark_repetitions={self.runs}", "--benchmark_report_aggregates_only=true",
                   "--benchmark_format=json"], capture_output=True, text=True).stdout
        medians = [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]
        if not medians:
            raise RuntimeError("bench_skin gave no median")
        ms = medians[0]["real_time"]  # the unit is milliseconds
        self.row("ApplySkin on the main skin (offscreen)", f"{ms:.2f} ms", "", "", "< 5 ms", ms < 5)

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
            self.measure("skin", "ApplySkin", self.skin)
            self.measure("startup", "start-up", self.startup)
            self.measure("publish", "orvane-publish", self.publish)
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
