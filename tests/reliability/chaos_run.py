#!/usr/bin/env python3
"""Many players, a hostile network and releases published while they play, for a few minutes.

Usage: chaos_run.py ORVANE_PASS ORVANE_PUBLISH [--sessions N] [--seconds S] [--seed SEED]

Twenty engine sessions (orvane_pass, one pass each run, a game and a state folder each) update against
an nginx origin and the caching proxy in front of it (tests/support/nginx_server.py --cache), and against
the test server's chaos path over the same update folder, which cuts connections at random offsets,
answers 503 with and without Retry-After and stalls. Every session also has a mirror that lags one
release behind. A new release is published into the origin's folder twice during the run with
orvane-publish build. A third of the sessions are killed with SIGKILL at random moments of their passes
and started again. Each session runs pass after pass until the time is up, then one final pass.

Asserted: every pass that reported success left its folder byte-identical to one published release;
after the final pass every folder is one release with no working file left; a pass that ended (not
killed) sent at most about two requests per entry (2 per entry of the list, plus 2 for the list). The
figures are printed at the end; exit status 0 when every assertion held.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter, defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
PATHS = ["system/engine.dll", "system/client.exe", "system/ui.dll", "maps/world.map", "maps/dungeon.map",
         "textures/sky.utx", "textures/ground.utx", "music/theme.ogg"]
# what each connection of a player carries, from the cache and from the chaos path alike
RATE = 400000


def release_files(number):
    """The game's files at release `number`: each file's base bytes, with a few KiB changed in every
    release where it changes (so patches from the previous release are small and get used)."""
    files = {}
    for index, path in enumerate(PATHS):
        data = bytearray(random.Random("base %d" % index).randbytes(96 * 1024 + 37 * 1024 * index))
        for release in range(2, number + 1):
            if (index + release) % 3 != 0:  # about two files in three change in each release
                at = random.Random("at %d %d" % (index, release)).randrange(0, len(data) - 4096)
                data[at : at + 4096] = random.Random("bytes %d %d" % (index, release)).randbytes(4096)
        files[path] = bytes(data)
    return files


def folder_files(root):
    """Every file under `root` by "/" path, with its bytes; the list the pass wrote is left out."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if rel != "updates.lst":
                with open(full, "rb") as f:
                    found[rel] = f.read()
    return found


def which_release(root, releases):
    """The release whose files the folder holds exactly, or None."""
    found = folder_files(root)
    for number, files in releases.items():
        if found == files:
            return number
    return None


class Server:
    """A support server started with `arguments`, printing its port first; ended with the run."""

    def __init__(self, arguments):
        self.process = subprocess.Popen([sys.executable] + arguments, stdout=subprocess.PIPE)
        self.port = int(self.process.stdout.readline())

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


class Run:
    def __init__(self, options, work):
        self.options = options
        self.work = work
        self.rng = random.Random(options.seed)
        self.lock = threading.Lock()
        self.releases = {}
        self.end_at = 0.0
        self.violations = []
        self.figures = Counter()
        self.causes = Counter()
        self.ended_agents = {}  # the agent of every pass that ended (not killed): entries of its list

        self.source = os.path.join(work, "source")
        self.root = os.path.join(work, "served")
        self.live = os.path.join(self.root, "live")
        self.stale = os.path.join(self.root, "stale")
        os.makedirs(self.live)
        self.publish(1)
        shutil.copytree(self.live, self.stale)
        cache_work = os.path.join(work, "cache")
        os.makedirs(cache_work)
        self.cache_log = os.path.join(cache_work, "access.log")
        self.cache = Server([os.path.join(SUPPORT, "nginx_server.py"), self.live, cache_work, "--cache", str(RATE)])
        self.fault_log = os.path.join(work, "requests.log")
        self.fault_list = os.path.join(work, "faults.log")
        self.faults = Server([os.path.join(SUPPORT, "http_server.py"), self.root, "--log", self.fault_log,
                              "--faults", self.fault_list])

    def publish(self, number):
        files = release_files(number)
        shutil.rmtree(self.source, ignore_errors=True)
        for path, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(self.source, path)), exist_ok=True)
            with open(os.path.join(self.source, path), "wb") as f:
                f.write(data)
        subprocess.run([self.options.publish, "build", self.source, self.live, "--startup", "**", "--level", "1",
                        "-q", "--progress", "none"], check=True)
        with self.lock:
            self.releases[number] = files

    def lag_mirror(self):
        """The lagging mirror takes the release before the newest, as a copy renamed in."""
        fresh = self.stale + ".new"
        shutil.rmtree(fresh, ignore_errors=True)
        shutil.copytree(self.live, fresh)
        old = self.stale + ".old"
        os.rename(self.stale, old)
        os.rename(fresh, self.stale)
        shutil.rmtree(old)

    def addresses(self, index):
        """The update folder and mirrors of session `index`: half start at the chaos path, half at the
        cache; the lagging mirror comes first among the mirrors."""
        chaos = self.faults.url("chaos/%d:%d/live/" % (self.options.fault_percent, RATE))
        stale = self.faults.url("stale/")
        cache = self.cache.url()
        if index % 2 == 0:
            return chaos, [stale, cache]
        return cache, [stale, chaos]

    def session(self, index):
        game = os.path.join(self.work, "s%02d" % index, "game") + "/"
        state = os.path.join(self.work, "s%02d" % index, "state")
        os.makedirs(game)
        os.makedirs(state)
        url, mirrors = self.addresses(index)
        killer = index % 3 == 0
        rng = random.Random("%s session %d" % (self.options.seed, index))
        passes = 0
        final = False
        while True:
            final = time.monotonic() >= self.end_at
            passes += 1
            agent = "s%02d-p%03d" % (index, passes)
            arguments = [self.options.program, "--agent", agent, "--state", state]
            for mirror in mirrors:
                arguments += ["--mirror", mirror]
            process = subprocess.Popen(arguments + [game, url], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if killer and not final and rng.random() < 0.6:
                try:
                    process.wait(timeout=rng.uniform(0.02, 1.5))
                except subprocess.TimeoutExpired:
                    transferring = any(name.endswith(".utmp") for _, _, names in os.walk(game) for name in names)
                    process.send_signal(signal.SIGKILL)
                    process.wait()
                    process.stdout.close()
                    with self.lock:
                        self.figures["kills"] += 1
                        self.figures["kills during a transfer"] += 1 if transferring else 0
                    continue
            try:
                output, _ = process.communicate(timeout=180)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                self.violate("%s: the pass did not end within 180 s" % agent)
                return
            self.judge(agent, game, output.decode("utf-8", "replace"), final)
            if final:
                return
            time.sleep(rng.uniform(0.2, 2.0))

    def judge(self, agent, game, output, final):
        ok = output.strip() == "ok"
        with self.lock:
            releases = dict(self.releases)
        number = which_release(game, releases)
        with self.lock:
            self.figures["passes"] += 1
            self.figures["passes ok" if ok else "passes failed"] += 1
            self.ended_agents[agent] = len(PATHS)
            if ok:
                self.figures["ended on release %s" % number] += 1
            for line in output.splitlines():
                if line.startswith("failed ") or line.startswith("error: "):
                    self.causes[line.split(": ", 1)[-1][:90]] += 1
        if ok and number is None:
            leftovers = sorted(set(folder_files(game)) - set(PATHS))
            self.violate("%s reported success over a folder that is not one release (extra: %s)" % (agent, leftovers))
        if final and number is None:
            self.violate("%s: after the final pass the folder is not one release: %s" % (agent, output.strip()))

    def violate(self, text):
        with self.lock:
            self.violations.append(text)

    def requests_per_agent(self):
        counts = Counter()
        for log, column in ((self.fault_log, 1), (self.cache_log, 5)):
            with open(log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) > column:
                        counts[fields[column]] += 1
        return counts

    def go(self):
        seconds = self.options.seconds
        began = time.monotonic()
        self.end_at = began + seconds
        threads = [threading.Thread(target=self.session, args=(i,)) for i in range(self.options.sessions)]
        for thread in threads:
            thread.start()
        for number, at in ((2, seconds / 3), (3, 2 * seconds / 3)):
            time.sleep(max(0.0, began + at - time.monotonic()))
            if number == 3:
                self.lag_mirror()  # the mirror now lags one release behind, at release 2
            self.publish(number)
            print("release %d published at %.0f s" % (number, time.monotonic() - began), flush=True)
        for thread in threads:
            thread.join()
        took = time.monotonic() - began

        counts = self.requests_per_agent()
        bound = 2 * len(PATHS) + 2
        worst = max((counts[agent] for agent in self.ended_agents), default=0)
        for agent in sorted(self.ended_agents):
            if counts[agent] > bound:
                self.violate("%s sent %d requests, more than %d" % (agent, counts[agent], bound))
        with open(self.fault_list, encoding="utf-8") as f:
            injected = Counter(line.split("\t", 1)[0] for line in f if line.strip())
        self.cache.stop()
        self.faults.stop()

        print("sessions: %d, passes: %d (%d ok, %d failed), kills: %d (%d during a transfer), releases: %d, %.0f s"
              % (self.options.sessions, self.figures["passes"], self.figures["passes ok"],
                 self.figures["passes failed"], self.figures["kills"], self.figures["kills during a transfer"],
                 len(self.releases), took))
        print("faults injected: %d (%s)" % (sum(injected.values()),
                                            ", ".join("%s %d" % item for item in sorted(injected.items()))))
        print("passes that ended with success, by release: %s"
              % ", ".join("%s %d" % (k.split()[-1], v) for k, v in sorted(self.figures.items())
                          if k.startswith("ended on release")))
        print("requests per pass that ended: at most %d (bound %d: 2 per entry, 2 for the list)" % (worst, bound))
        for cause, count in self.causes.most_common(8):
            print("  failed pass cause (%d): %s" % (count, cause))
        for violation in self.violations[:20]:
            print("VIOLATION: " + violation)
        print("result: %s" % ("PASS" if not self.violations else "FAIL (%d violations)" % len(self.violations)))
        return 0 if not self.violations else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("publish")
    parser.add_argument("--sessions", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=150)
    parser.add_argument("--seed", default=str(random.randrange(1 << 30)))
    parser.add_argument("--fault-percent", type=int, default=15)
    options = parser.parse_args()
    # the sessions' choices (kills, their moments, the waits); the fault server draws its own faults
    print("seed %s (chaos_run.py ... --seed %s repeats the sessions' choices)" % (options.seed, options.seed),
          flush=True)
    with tempfile.TemporaryDirectory(prefix="orvane-chaos-") as work:
        sys.exit(Run(options, work).go())


if __name__ == "__main__":
    main()
