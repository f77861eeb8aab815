#!/usr/bin/env python3
"""Run zeb and its peers through a pseudo-terminal and measure them.

    ptybench.py --zeb PATH --data DIR --out DIR [--runs N] [--no-instructions]

Every editor runs in an 80x25 pty with TERM=xterm-256color, LANG=C.UTF-8 and
a throw-away HOME. The editors take turns run by run (in an order that
rotates), so that noise on the machine falls on all of them alike. See
bench/README.md for the figures and how each one is taken.
"""
import argparse
import datetime
import fcntl
import json
import os
import platform
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.dont_write_bytecode = True  # nothing left behind in bench/
import keycost  # noqa: E402

ROWS, COLUMNS = 25, 80
READ_FLOOR = "read_floor.c (reading floor)"
KEY_ECHO = "key_echo.c (latency floor)"
SHIFT_F10 = b"\x1b[21;2~"
PAGE_DOWN = b"\x1b[6~"
CURSOR_KEYS_APPLICATION = b"\x1b[?1h"
CURSOR_KEYS_NORMAL = b"\x1b[?1l"
# Control keys that a terminal in line mode acts on itself (stty's defaults).
LINE_MODE_KEYS = b"\x03\x04\x0f\x11\x12\x13\x15\x16\x17\x1a\x1c\x7f"


def now():
    return time.perf_counter()


class session:
    """One program in a fresh pty: its output is read as it comes."""

    def __init__(self, argv, env, cwd, keys_early=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        slave_name = os.ttyname(slave)
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
        ]
        old_cwd = os.getcwd()
        os.chdir(cwd)
        try:
            self.start = now()
            self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions, setsid=True)
        finally:
            os.chdir(old_cwd)
        if keys_early:
            os.write(self.master, keys_early)
        os.close(slave)
        self.application_keys = False
        self.total = 0
        self.gone = False
        self.tail = b""

    def _take(self, data):
        self.total += len(data)
        scan = self.tail + data
        a = scan.rfind(CURSOR_KEYS_APPLICATION)
        n = scan.rfind(CURSOR_KEYS_NORMAL)
        if a >= 0 or n >= 0:
            self.application_keys = a > n
        self.tail = scan[-8:]

    def read_some(self, timeout):
        """Bytes that arrive within timeout seconds; b"" when none came."""
        if self.gone:
            return b""
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return b""
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            self.gone = True
        self._take(data)
        return data

    def read_reply(self, quiet, first_wait=2.0):
        """The output for something just sent: wait up to first_wait for its
        first byte, then read until nothing comes for quiet seconds. Returns
        (bytes, time of the last byte)."""
        out = bytearray()
        last = None
        deadline = now() + first_wait
        while not out and not self.gone and now() < deadline:
            data = self.read_some(deadline - now())
            if data:
                out += data
                last = now()
        while out and not self.gone:
            data = self.read_some(quiet)
            if not data:
                break
            out += data
            last = now()
        return bytes(out), last

    def settle(self, quiet, limit=30.0):
        """Read until the program has been quiet for quiet seconds."""
        end = now() + limit
        while not self.gone and now() < end:
            if not self.read_some(quiet):
                return

    def send(self, data):
        os.write(self.master, data)

    def down_key(self):
        return b"\x1bOB" if self.application_keys else b"\x1b[B"

    def raw(self):
        """True when the program has taken the terminal out of line mode."""
        try:
            return not termios.tcgetattr(self.master)[3] & termios.ICANON
        except termios.error:
            return False

    def finish(self, keys, limit=20.0, again=2.0):
        """Send keys, read until the program is gone; (seconds since the
        spawn, exit status). The keys are sent again every `again` seconds
        while it runs with the terminal in raw mode (a program that drops
        what was typed ahead of it gets them once it reads), and it is
        killed at the limit."""
        if keys:
            self.send(keys)
        end = now() + limit
        resend = now() + again
        while not self.gone and now() < end:
            self.read_some(min(0.05, again))
            if keys and not self.gone and now() >= resend and self.raw():
                self.send(keys)
                resend = now() + again
        if not self.gone:
            os.killpg(self.pid, 9)  # the program and all it started: a session of their own
        _, status = os.waitpid(self.pid, 0)
        elapsed = now() - self.start
        os.close(self.master)
        return elapsed, status


class editor:
    def __init__(self, name, argv, quit_keys, search_steps, file_kind, settings, env=None):
        self.name = name
        self.argv = argv
        self.quit_keys = quit_keys
        self.search_steps = search_steps  # keys sent one after another; the last one is timed
        self.file_kind = file_kind
        self.settings = settings
        self.env = env or {}


def make_editors(zeb, sjis, utf8):
    which = shutil.which
    return [
        editor("zeb", [zeb, sjis], SHIFT_F10, [b"\x1b", b"/MARKER", b"\r"], "Shift-JIS CR LF",
               "ZEBLEN=32767 (its default line limit is 10000)", {"ZEBLEN": "32767"}),
        editor("vim", [which("vim"), "-u", "NONE", "--cmd", "set fileencodings=cp932", sjis],
               b"\x1b:qa!\r", [b"/MARKER", b"\r"], "Shift-JIS CR LF",
               "-u NONE, read as cp932 (fileencodings=cp932)"),
        editor("vim+ruler", [which("vim"), "-u", "NONE", "--cmd", "set fileencodings=cp932",
                             "-c", "set ruler", sjis],
               b"\x1b:qa!\r", [b"/MARKER", b"\r"], "Shift-JIS CR LF",
               "as vim, with 'ruler' on: it shows the cursor's line and column, as zeb's "
               "status line does"),
        editor("nano", [which("nano"), "--ignorercfiles", utf8], b"\x18",
               [b"\x17", b"MARKER", b"\r"], "UTF-8 LF", "--ignorercfiles"),
        editor("mg", [which("mg"), "-n", utf8], b"\x18\x03", [b"\x1bs", b"MARKER", b"\r"],
               "UTF-8 LF", "-n (no backup files); search with M-s (not incremental)"),
        editor("ne", [which("ne"), "--no-config", utf8], b"\x11", [b"\x06", b"MARKER", b"\r"],
               "UTF-8 LF", "--no-config; search with ^F"),
        editor("joe", [which("joe"), "-nobackups", "-nolocks", utf8], b"\x03", [b"\x0bf", b"MARKER\r", b"\r"],
               "UTF-8 LF", "-nobackups -nolocks; search with ^KF (no options)"),
        editor("kakoune", [which("kak"), "-n", utf8], b":q!\r", [b"/", b"MARKER", b"\r"],
               "UTF-8 LF", "-n (no kakrc); search with /"),
    ]


def environment(home, extra):
    env = {
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "HOME": home,
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
    }
    env.update(extra)
    return env


class bench:
    def __init__(self, args):
        self.args = args
        self.home = tempfile.mkdtemp(prefix="zeb-bench-home-")
        self.work = tempfile.mkdtemp(prefix="zeb-bench-work-")
        sjis = os.path.join(self.work, "big.sjis")
        utf8 = os.path.join(self.work, "big.utf8")
        shutil.copy(os.path.join(args.data, "big.sjis"), sjis)
        shutil.copy(os.path.join(args.data, "big.utf8"), utf8)
        self.editors = [e for e in make_editors(args.zeb, sjis, utf8) if e.argv[0]]
        self.figures = {}  # figure -> editor -> list of samples

    def record(self, figure, name, value):
        if value is None:
            return
        self.figures.setdefault(figure, {}).setdefault(name, []).append(value)

    def spawn(self, e, keys_early=None, wrapper=()):
        argv = list(wrapper) + e.argv
        return session(argv, environment(self.home, e.env), self.work, keys_early)

    def launched(self, argv, env, keys):
        """Spawn to exit of argv (through the launcher, which reports the
        peak RSS), with the quit keys written right after the spawn."""
        result = os.path.join(self.work, "launch.result")
        # A key that the terminal's line mode takes for itself (mg's ^C is an
        # interrupt, ^Q of ne a flow control) cannot be typed ahead
        # of a program that has not taken the terminal yet: such keys are
        # written the moment it has switched the terminal to raw mode.
        early = keys if not any(c in keys for c in LINE_MODE_KEYS) else None
        s = session([self.args.launcher, result] + argv, env, self.work, early)
        if early is None:
            while not s.gone and not s.raw():
                s.read_some(0)
        elapsed, status = s.finish(keys, again=0.1)
        try:
            with open(result) as f:
                rss, child_status = (int(x) for x in f.read().split())
            os.unlink(result)
        except OSError:
            print("%s did not end by itself" % argv[0], file=sys.stderr)
            return None, None
        if child_status != 0 and argv[0] not in ("/bin/true", self.args.read_floor):
            print("%s ended with status %d" % (argv[0], child_status), file=sys.stderr)
        return elapsed, rss

    def open_and_quit(self, e):
        elapsed, rss = self.launched(e.argv, environment(self.home, e.env), e.quit_keys)
        if elapsed is None:
            return
        self.record("open_quit_ms", e.name, elapsed * 1000)
        self.record("peak_rss_mib", e.name, rss / 1024)

    def floor(self):
        elapsed, _ = self.launched(["/bin/true"], environment(self.home, {}), SHIFT_F10)
        self.record("open_quit_ms", "true (spawn floor)", elapsed * 1000)
        if self.args.read_floor:
            big = os.path.join(self.work, "big.sjis")  # the file zeb opens
            elapsed, _ = self.launched([self.args.read_floor, big], environment(self.home, {}),
                                       SHIFT_F10)
            if elapsed is not None:
                self.record("open_quit_ms", READ_FLOOR, elapsed * 1000)

    def downs(self, s):
        """500 Down keys, each drawn before the next: their sizes, and the
        time from each key to the last byte of its answer."""
        sizes, latencies = [], []
        for _ in range(500):
            t = now()
            s.send(s.down_key())
            data, last = s.read_reply(self.args.quiet)
            sizes.append(len(data))
            if last is not None:
                latencies.append((last - t) * 1000)
        return sizes, latencies

    def echo_floor(self):
        """The latency of a program that only answers each key (the floor)."""
        if not self.args.key_echo:
            return
        s = session([self.args.key_echo], environment(self.home, {}), self.work)
        s.settle(0.3)
        _, latencies = self.downs(s)
        s.finish(SHIFT_F10)
        self.record("down_latency_ms", KEY_ECHO, statistics.median(latencies))

    def keys(self, e):
        quiet = self.args.quiet
        s = self.spawn(e)
        s.settle(0.3)
        # 500 Down keys from the top, each drawn before the next.
        sizes, latencies = self.downs(s)
        s.finish(e.quit_keys)
        self.record("down_bytes", e.name, sum(sizes) / len(sizes))
        # The first key may clear what the editor showed on opening the file.
        self.record("down_inside_bytes", e.name, sum(sizes[1:16]) / 15)
        self.record("down_scroll_bytes", e.name, sum(sizes[100:]) / len(sizes[100:]))
        self.record("down_latency_ms", e.name, statistics.median(latencies))

        s = self.spawn(e)
        s.settle(0.3)
        pages = []
        for _ in range(50):
            s.send(PAGE_DOWN)
            data, _ = s.read_reply(quiet)
            pages.append(len(data))
        s.finish(e.quit_keys)
        self.record("pgdn_bytes", e.name, sum(pages) / len(pages))

        s = self.spawn(e)
        s.settle(0.3)
        for step in e.search_steps[:-1]:
            s.send(step)
            s.settle(0.15)
        t = now()
        s.send(e.search_steps[-1])
        # A search may pause longer than a key's answer does (an editor
        # echoes the Enter, then searches): the answer ends after a longer
        # quiet. The time is taken to its last byte all the same.
        data, last = s.read_reply(0.3)
        found = b"MARKER" in data
        s.finish(e.quit_keys)
        if found and last is not None:
            self.record("search_ms", e.name, (last - t) * 1000)
        else:
            self.record("search_failed", e.name, 1)

    def instructions(self, e):
        """Instructions counted by callgrind to open the big file and quit."""
        log = os.path.join(self.work, "callgrind.log")
        wrapper = ["/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                   "--log-file=" + log]
        s = self.spawn(e, wrapper=wrapper)
        s.settle(1.0, limit=120)
        s.finish(e.quit_keys, limit=120)
        with open(log, errors="replace") as f:
            m = re.search(r"Collected : (\d+)", f.read())
        if m:
            self.record("instructions_open_quit", e.name, int(m.group(1)))

    def per_key(self):
        """Instructions, system calls and bytes per key of each kind."""
        valgrind = shutil.which("valgrind") and shutil.which("callgrind_control")
        self.args.instructions = self.args.instructions and bool(valgrind)
        kinds = self.args.kinds.split(",") if self.args.kinds else [k for k, _ in keycost.KINDS]
        for e in self.editors:
            for kind in kinds:
                for figure, value in keycost.measure(self, e, kind).items():
                    self.record("key_%s_%s" % (kind, figure), e.name, value)
            print("cost per key of %s done" % e.name, file=sys.stderr)

    def run(self):
        runs = self.args.runs
        names = [e.name for e in self.editors]
        print("editors:", ", ".join(names), file=sys.stderr)
        for r in range(runs * 4):
            order = self.editors[r % len(self.editors):] + self.editors[:r % len(self.editors)]
            self.floor()
            for e in order:
                self.open_and_quit(e)
        print("open-and-quit done", file=sys.stderr)
        for r in range(runs):
            order = self.editors[r % len(self.editors):] + self.editors[:r % len(self.editors)]
            self.echo_floor()
            for e in order:
                self.keys(e)
            print("key run %d of %d done" % (r + 1, runs), file=sys.stderr)
        if self.args.per_key:
            self.per_key()
        if self.args.instructions and shutil.which("valgrind"):
            for e in self.editors:
                self.instructions(e)
                print("instructions of %s done" % e.name, file=sys.stderr)
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)


FIGURES = [
    ("open_quit_ms", "open the big file and quit (ms)"),
    ("down_bytes", "bytes per Down key, 500 from the top"),
    ("down_inside_bytes", "bytes per Down key inside the window (keys 2-16)"),
    ("down_scroll_bytes", "bytes per Down key at the bottom edge (keys 101-500)"),
    ("pgdn_bytes", "bytes per PgDn, 50 from the top"),
    ("down_latency_ms", "key-to-screen latency, Down (ms, median of 500)"),
    ("search_ms", "search for the marker from line 0 (ms)"),
    ("peak_rss_mib", "peak RSS after opening the big file (MiB)"),
    ("instructions_open_quit", "instructions: open the big file and quit"),
]
# The cost of one key of each kind (bench/keycost.py).
KEY_FIGURES = [("instructions", "instructions"), ("calls", "system calls"), ("bytes", "bytes")]


def summary(samples):
    return {"min": min(samples), "median": statistics.median(samples), "max": max(samples),
            "samples": len(samples)}


def number(x):
    if x >= 1e6:
        return "%.1fM" % (x / 1e6)
    if x >= 1e4:
        return "%.1fk" % (x / 1e3)
    if x >= 100:
        return "%.0f" % x
    if x >= 10:
        return "%.1f" % x
    return "%.2f" % x


def key_table(result, names):
    """The cost per key of each kind: one row per kind and figure, the
    lowest of each row in bold."""
    f = result["figures"]
    rows = []
    for kind, title in keycost.KINDS:
        for figure, unit in KEY_FIGURES:
            per = f.get("key_%s_%s" % (kind, figure))
            if not per:
                continue
            values = {n: per[n]["median"] for n in names if n in per}
            best = min(values.values())
            cells = []
            for n in names:
                if n not in values:
                    cells.append("n/a")
                else:
                    cell = number(values[n])
                    cells.append("**%s**" % cell if values[n] == best else cell)
            rows.append("| %s, %s | %s |" % (title, unit, " | ".join(cells)))
    if not rows:
        return []
    md = ["", "## Cost per key", "",
          "Each kind of key in an editor started afresh; instructions counted by callgrind "
          "only while the measured keys are answered, system calls by strace from sending a "
          "key to the end of its answer, bytes as the pty receives them (bench/keycost.py). "
          "The lowest of each row in bold.", "",
          "| key, figure | " + " | ".join(names) + " |", "|---|" + "---:|" * len(names)]
    md.extend(rows)
    first = f.get("key_enter_repeated_instructions_1", {}).get("zeb")
    last = f.get("key_enter_repeated_instructions_25", {}).get("zeb")
    if first and last:
        md.append("")
        md.append("zeb's Enter on the 1st of the identical lines: %s instructions; on the 25th: "
                  "%s (%.2fx)." % (number(first["median"]), number(last["median"]),
                                   last["median"] / first["median"]))
    return md


def package_versions(names):
    out = {}
    for n in names:
        try:
            v = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", n.split("+")[0]],
                               capture_output=True,
                               text=True).stdout.strip()
        except OSError:
            v = ""
        out[n] = v or "?"
    return out


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "?"


def report(b, out_dir, zeb_commit):
    names = [e.name for e in b.editors]
    peers = [n for n in names if n != "zeb"]
    result = {
        "date": datetime.datetime.now().isoformat(timespec="seconds"),
        "machine": {"cpu": cpu_model(), "cores": os.cpu_count(), "kernel": platform.release()},
        "zeb_commit": zeb_commit,
        "terminal": "%dx%d pty, TERM=xterm-256color, LANG=C.UTF-8, empty HOME" % (COLUMNS, ROWS),
        "runs": b.args.runs,
        "versions": package_versions(peers),
        "settings": {e.name: {"file": e.file_kind, "settings": e.settings,
                              "argv": [os.path.basename(e.argv[0])] + e.argv[1:-1]}
                     for e in b.editors},
        "figures": {},
    }
    for key in [k for k, _ in FIGURES] + [k for k in b.figures if k.startswith("key_")]:
        per = b.figures.get(key, {})
        result["figures"][key] = {n: summary(v) for n, v in per.items()}
    failed = b.figures.get("search_failed", {})
    result["search_failed"] = {n: len(v) for n, v in failed.items()}

    md = []
    md.append("# zeb against peer editors")
    md.append("")
    md.append("%s, %s (%d cores), Linux %s, zeb at %s. %s; %d runs of the key figures, %d of "
              "open-and-quit, interleaved." % (result["date"], result["machine"]["cpu"],
                                              result["machine"]["cores"], platform.release(),
                                              zeb_commit, result["terminal"], b.args.runs,
                                              4 * b.args.runs))
    md.append("")
    md.append("Medians; in brackets each peer's median divided by zeb's (above 1: zeb is ahead).")
    md.append("")
    md.append("| figure | " + " | ".join(names) + " |")
    md.append("|---|" + "---:|" * len(names))
    for key, title in FIGURES:
        per = result["figures"][key]
        if not per:
            continue
        z = per.get("zeb", {}).get("median")
        cells = []
        for n in names:
            if n not in per:
                cells.append("n/a")
                continue
            m = per[n]["median"]
            cell = number(m)
            if n != "zeb" and z:
                cell += " (%.2fx)" % (m / z)
            cells.append(cell)
        md.append("| %s | %s |" % (title, " | ".join(cells)))
    floor = result["figures"]["open_quit_ms"].get("true (spawn floor)")
    if floor:
        z = result["figures"]["open_quit_ms"].get("zeb", {}).get("median")
        md.append("")
        md.append("Spawn floor (`true` in the same pty): %s ms%s." %
                  (number(floor["median"]), ", zeb at %.2fx of it" % (z / floor["median"])
                   if z else ""))
    reading = result["figures"]["open_quit_ms"].get(READ_FLOOR)
    if reading:
        z = result["figures"]["open_quit_ms"].get("zeb", {}).get("median")
        md.append("")
        md.append("Reading floor (bench/read_floor.c, which reads the big file into one "
                  "record per line, shows nothing and exits, in the same pty): %s ms%s." %
                  (number(reading["median"]), ", zeb at %.2fx of it" % (z / reading["median"])
                   if z else ""))
    md.extend(key_table(result, names))
    if result["search_failed"]:
        md.append("")
        md.append("Searches that did not show the marker: " +
                  ", ".join("%s %d" % kv for kv in result["search_failed"].items()) + ".")
    md.append("")
    md.append("## Min / median / max")
    md.append("")
    md.append("| figure | editor | min | median | max | ratio to zeb |")
    md.append("|---|---|---:|---:|---:|---:|")
    for key, title in FIGURES:
        per = result["figures"][key]
        z = per.get("zeb", {}).get("median")
        for n in list(per):
            s = per[n]
            ratio = "%.2f" % (s["median"] / z) if z and n != "zeb" else ""
            md.append("| %s | %s | %s | %s | %s | %s |" % (title, n, number(s["min"]),
                                                          number(s["median"]), number(s["max"]),
                                                          ratio))
    md.append("")
    md.append("## Editors and their settings")
    md.append("")
    md.append("| editor | version | file read | settings |")
    md.append("|---|---|---|---|")
    for e in b.editors:
        version = result["versions"].get(e.name, "this tree")
        md.append("| %s | %s | %s | %s |" % (e.name, version, e.file_kind, e.settings))
    md.append("")

    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "results.json"), "w") as f:
        json.dump(result, f, indent=1)
        f.write("\n")
    with open(os.path.join(out_dir, "results.md"), "w") as f:
        f.write("\n".join(md))
    print("\n".join(md))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--zeb", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--launcher", required=True, help="the launch program built from launch.c")
    p.add_argument("--read-floor", help="the program built from read_floor.c")
    p.add_argument("--out", required=True)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--quiet", type=float, default=0.02,
                   help="seconds without output that end the answer to a key")
    p.add_argument("--key-echo", help="the program built from key_echo.c")
    p.add_argument("--no-instructions", dest="instructions", action="store_false")
    p.add_argument("--no-per-key", dest="per_key", action="store_false",
                   help="leave out the cost per key of each kind")
    p.add_argument("--kinds", help="comma-separated kinds of key (bench/keycost.py)")
    p.add_argument("--only", help="comma-separated editors to run")
    p.add_argument("--commit", default="?")
    args = p.parse_args()
    b = bench(args)
    if args.only:
        keep = args.only.split(",")
        b.editors = [e for e in b.editors if e.name in keep]
    b.run()
    report(b, args.out, args.commit)


if __name__ == "__main__":
    main()
