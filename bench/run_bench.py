#!/usr/bin/env python3
"""Measures Tikoš against a bare Qt clock, both real programs in a real X session.

Usage: run_bench.py BUILD_DIR [--seconds N] [--starts N] [--check-seconds N]

Starts Xvfb with icewm (task bar and tray) and, from outside only, measures for Tikoš and for the
baseline program (bench/baseline.cpp): the time from the start to the main window mapped, idle CPU
time and wake-ups (context switches) per minute, resident memory, the phase of the clock face
against the wall clock (the delay from each change of second to the new digits on screen, read
from the screen's pixels), skipped or repeated seconds, and how long Tikoš's event loop stalls
while its update check waits on servers that never answer. The figures are printed as a table
with Tikoš's as ratios to the baseline's and the targets beside them.
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter, defaultdict

TIKOS_TITLE = "Tikoš"
BASE_TITLE = "tikos-bench-baseline"
# The seconds digits s1 s2 of the clock face, in the face's own area (below the menu bar), which
# is the bottom 114 pixels of the main window.
FACE_HEIGHT = 114
SECONDS_BOX = (273, 4, 108, 81)


def log(msg):
    print(msg, file=sys.stderr, flush=True)


class Session:
    """Xvfb with icewm on a free display; everything started is ended on close."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.procs = []
        for n in range(300, 360):
            if not os.path.exists(f"/tmp/.X{n}-lock"):
                break
        self.display = f":{n}"
        os.environ["DISPLAY"] = self.display
        os.environ.pop("QT_QPA_PLATFORM", None)
        self.spawn(["Xvfb", self.display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"])
        self.wait_for(["xdpyinfo"], "Xvfb did not start")
        self.spawn(["icewm"])
        self.wait_for(["sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"],
                      "icewm did not start")
        time.sleep(1.5)

    def spawn(self, cmd, **kw):
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
        self.procs.append(p)
        return p

    @staticmethod
    def wait_for(cmd, what, tries=100):
        for _ in range(tries):
            if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.1)
        raise SystemExit(what)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        time.sleep(0.3)
        for p in self.procs:
            if p.poll() is None:
                p.kill()


class Program:
    """One started program: its pid and main window."""

    def __init__(self, probe, title, exe, home, timeout=30):
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                   TIKOS_BENCH_CHILD_LOG=f"{home}/program.log")
        os.makedirs(f"{home}/.config", exist_ok=True)
        os.makedirs(f"{home}/.local/share", exist_ok=True)
        out = subprocess.run([probe, "start", title, str(timeout), exe], env=env, cwd=home,
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise SystemExit(f"{title} did not start: {out.stderr.strip()}")
        f = out.stdout.split()
        self.pid, self.window, self.mapped_ms = int(f[1]), int(f[3]), float(f[5])

    def stop(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            return
        for _ in range(100):
            try:
                os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                pass
            if not os.path.exists(f"/proc/{self.pid}") or proc_state(self.pid) == "Z":
                return
            time.sleep(0.05)
        os.kill(self.pid, 9)

    def geometry(self):
        out = subprocess.run(["xwininfo", "-id", str(self.window)], capture_output=True, text=True).stdout
        vals = {}
        for line in out.splitlines():
            if ":" in line:
                k, v = line.strip().split(":", 1)
                vals[k] = v.strip()
        return int(vals["Width"]), int(vals["Height"])

    def move(self, x, y):
        subprocess.run(["xdotool", "windowmove", "--sync", str(self.window), str(x), str(y)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)


def proc_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "X"


def usage(pid):
    """CPU time (ns, all threads), context switches (all threads and the main thread), RSS (KiB)."""
    cpu = 0
    switches = 0
    main_switches = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                n = sum(int(l.split()[1]) for l in f if l.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")))
            switches += n
            if tid == str(pid):
                main_switches = n
        except OSError:
            pass
    rss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return cpu, switches, main_switches, rss


class watch:
    """A probe watching a window, its lines going to a file (a pipe left unread would stall it)."""

    def __init__(self, probe, window, box, seconds, ping_ms=None):
        cmd = [probe, "watch", str(window), *map(str, box), str(seconds)]
        if ping_ms:
            cmd.append(str(ping_ms))
        self.out = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen(cmd, stdout=self.out, text=True)

    def communicate(self):
        self.proc.wait()
        self.out.seek(0)
        text = self.out.read()
        self.out.close()
        return text, None


class Watch:
    """What the probe saw: pixel changes, ping answers, and when it was itself held up."""

    UNSURE = 0.005  # a change seen between two reads further apart than this is not timed

    def __init__(self, text):
        self.changes, self.pings, self.stalls, self.lost = [], [], [], 0
        for line in text.splitlines():
            f = line.split()
            if f[0] == "c":
                self.changes.append((int(f[1]) / 1e9, f[2], int(f[3]) / 1e9))
            elif f[0] == "p":
                self.pings.append((int(f[1]) / 1e9, int(f[2]) / 1e9))
            elif f[0] == "s":
                end = int(f[1]) / 1e9
                self.stalls.append((end - int(f[2]) / 1e9, end))
            elif f[0] == "lost":
                self.lost = int(f[1])

    def blind(self, a, b):
        """Whether the probe was held up at some time between a and b."""
        return any(s < b and e > a for s, e in self.stalls)

    def ping_times(self):
        return [(r - s) * 1000 for s, r in self.pings if not self.blind(s, r)]

    def largest_gap(self):
        ch = self.changes[1:]
        return max(((y[0] - x[0]) * 1000 for x, y in zip(ch, ch[1:]) if not self.blind(x[0], y[0])),
                   default=0)


def face_phase(watch):
    """The face's phase against the wall clock from the pixel changes of the seconds digits.

    Each change belongs to the nearest change of second; its phase is how long after it the new
    pixels appeared. What each picture shows is learnt from the run itself: the value a picture
    stands for is the second it most often appeared at, so a picture shown at the wrong second is
    still recognised as the second it shows. Whatever happened while the probe itself was held up
    is left out rather than blamed on the program."""
    changes = watch.changes[1:]  # the first line is the picture found at the start
    if len(changes) < 10:
        return None
    votes = defaultdict(Counter)
    for t, h, _ in changes:
        votes[h][round(t) % 60] += 1
    value = {h: c.most_common(1)[0][0] for h, c in votes.items()}
    phases = sorted((t - round(t)) * 1000 for t, _, unsure in changes if unsure <= Watch.UNSURE)
    per_second = Counter(round(t) for t, _, _ in changes)
    first, last = round(changes[0][0]), round(changes[-1][0])
    repeated = sum(1 for s in range(first, last + 1)
                   if per_second[s] == 0 and not watch.blind(s - 0.5, s + 0.5))
    skipped = 0
    wrong = 0
    prev = None
    for t, h, _ in changes:
        v = value[h]
        if v != round(t) % 60:
            wrong += 1
        if prev is not None and not watch.blind(prev[0], t):
            skipped += max((v - prev[1]) % 60 - 1, 0)
        prev = (t, v)
    return {
        "n": len(changes),
        "timed": len(phases),
        "median": statistics.median(phases),
        "p99": phases[max(int(len(phases) * 0.99) - 1, 0)],
        "worst": phases[-1],
        "earliest": phases[0],
        "skipped": skipped,
        "repeated": repeated,
        "wrong": wrong,
        "pictures": len(value),
        "probe_stalls": len(watch.stalls),
        "probe_stalled_s": sum(e - s for s, e in watch.stalls),
    }


class DeadServer:
    """Accepts connections on 127.0.0.1:80 and never answers; ends by itself."""

    def __init__(self, lifetime):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 80))
        self.sock.listen(16)
        self.sock.settimeout(0.2)
        self.accepted = []
        self.held = []
        self.until = time.time() + lifetime
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while time.time() < self.until:
            try:
                conn, _ = self.sock.accept()
                self.accepted.append(time.time())
                self.held.append(conn)
            except (socket.timeout, OSError):
                pass
        self.stop()

    def stop(self):
        self.until = 0
        for c in self.held:
            c.close()
        self.held = []
        self.sock.close()


def keep_raw(build, phase, out_t, out_b):
    """The probe's raw lines, kept in the build folder for a closer look."""
    folder = os.path.join(build, "bench-raw")
    os.makedirs(folder, exist_ok=True)
    for name, out in (("tikos", out_t), ("baseline", out_b)):
        with open(os.path.join(folder, f"{phase}-{name}.txt"), "w") as f:
            f.write(out)


def seconds_box(prog, baseline):
    if baseline:
        w, h = prog.geometry()
        return (0, 0, w, h)
    _, h = prog.geometry()
    x, y, bw, bh = SECONDS_BOX
    return (x, h - FACE_HEIGHT + y, bw, bh)


def version_text(build):
    with open(os.path.join(build, "resources", "VERZE")) as f:
        return f.read().strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=int, default=int(os.environ.get("TIKOS_BENCH_SECONDS", 300)))
    ap.add_argument("--starts", type=int, default=5)
    ap.add_argument("--check-seconds", type=int, default=32)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    tikos = f"{build}/app/tikos"
    base = f"{build}/bench/tikos-bench-baseline"
    probe = f"{build}/bench/tikos-bench-probe"
    a11y = f"{build}/bench/tikos-bench-a11y"
    for exe in (tikos, base, probe):
        if not os.access(exe, os.X_OK):
            raise SystemExit(f"missing {exe}: build the targets tikos and the bench first")

    tmp = tempfile.mkdtemp(prefix="tikos-bench.")
    session = Session(tmp)
    results = {}
    try:
        # 1. Start-up to the main window mapped, alternating the two programs. Each start is a
        #    first start in a fresh home, so Tikoš starts no update check.
        starts = {"tikos": [], "base": []}
        for i in range(args.starts):
            for key, title, exe in (("base", BASE_TITLE, base), ("tikos", TIKOS_TITLE, tikos)):
                p = Program(probe, title, exe, f"{tmp}/start-{key}-{i}")
                starts[key].append(p.mapped_ms)
                time.sleep(1.0)
                p.stop()
                time.sleep(0.5)
        log(f"start-up ms: {starts}")

        # 2. Steady running side by side: idle CPU, wake-ups, memory, the face's phase.
        t = Program(probe, TIKOS_TITLE, tikos, f"{tmp}/steady-tikos")
        b = Program(probe, BASE_TITLE, base, f"{tmp}/steady-base")
        t.move(40, 60)
        b.move(700, 60)
        time.sleep(5)
        u0 = {"tikos": usage(t.pid), "base": usage(b.pid)}
        t0 = time.time()
        log(f"watching both clocks for {args.seconds} s")
        wt = watch(probe, t.window, seconds_box(t, False), args.seconds)
        wb = watch(probe, b.window, seconds_box(b, True), args.seconds)
        out_t, _ = wt.communicate()
        out_b, _ = wb.communicate()
        elapsed = time.time() - t0
        keep_raw(build, "steady", out_t, out_b)
        u1 = {"tikos": usage(t.pid), "base": usage(b.pid)}
        subprocess.run(["import", "-window", "root", f"{tmp}/steady.png"], stderr=subprocess.DEVNULL)
        shutil.copy(f"{tmp}/steady.png", os.path.join(build, "bench-steady.png"))
        t.stop()
        b.stop()
        for key, out in (("tikos", out_t), ("base", out_b)):
            minutes = elapsed / 60
            results[key] = {
                "cpu_ms_min": (u1[key][0] - u0[key][0]) / 1e6 / minutes,
                "cs_min": (u1[key][1] - u0[key][1]) / minutes,
                "cs_main_min": (u1[key][2] - u0[key][2]) / minutes,
                "rss_mib": u1[key][3] / 1024,
                "start_ms": statistics.median(starts[key]),
                "phase": face_phase(Watch(out)),
            }

        # 3. The update check against servers that never answer: the event loop answers pings
        #    every 10 ms while the check runs; the baseline answers the same pings as reference.
        verze = version_text(build)
        home = f"{tmp}/check-tikos"
        os.makedirs(f"{home}/.config/Tikoš", exist_ok=True)
        with open(f"{home}/.config/Tikoš/Tikoš.ini", "wb") as f:
            f.write(f"[hlavní]\r\nposlední verze={verze}\r\n".encode("cp1250"))
        try:
            server = DeadServer(args.check_seconds + 10)
        except OSError as e:
            server = None
            log(f"cannot listen on 127.0.0.1:80 ({e}): the check meets a closed port instead")
        b = Program(probe, BASE_TITLE, base, f"{tmp}/check-base")
        b.move(700, 60)
        wb = watch(probe, b.window, seconds_box(b, True), args.check_seconds, ping_ms=10)
        t = Program(probe, TIKOS_TITLE, tikos, home)
        wt = watch(probe, t.window, seconds_box(t, False), args.check_seconds, ping_ms=10)
        out_t, _ = wt.communicate()
        out_b, _ = wb.communicate()
        keep_raw(build, "check", out_t, out_b)
        t.stop()
        b.stop()
        for key, out in (("tikos", out_t), ("base", out_b)):
            w = Watch(out)
            rtts = w.ping_times()
            results[key]["check"] = {
                "ping_max": max(rtts) if rtts else float("nan"),
                "ping_median": statistics.median(rtts) if rtts else float("nan"),
                "lost": w.lost,
                "gap": w.largest_gap(),
                "probe_stalled_s": sum(e - s for s, e in w.stalls),
            }
        results["connections"] = len(server.accepted) if server else 0
        if server:
            server.stop()
        if os.access(a11y, os.X_OK):
            out = subprocess.run([a11y], capture_output=True, text=True, cwd=tmp)
            results["a11y"] = out.stdout.strip()
    finally:
        session.close()
    report(results)
    shutil.rmtree(tmp, ignore_errors=True)


def report(r):
    t, b = r["tikos"], r["base"]
    tp, bp = t["phase"], b["phase"]
    rows = []

    def row(name, tv, bv, target, holds, fmt="{:.1f}"):
        ratio = f"{tv / bv:.2f}" if isinstance(tv, (int, float)) and isinstance(bv, (int, float)) and bv else "-"
        rows.append((name, fmt.format(tv), fmt.format(bv) if bv is not None else "-", ratio, target,
                     "yes" if holds else "NO"))

    row("idle CPU, ms per minute", t["cpu_ms_min"], b["cpu_ms_min"], "<= 1.25 x baseline",
        t["cpu_ms_min"] <= 1.25 * b["cpu_ms_min"])
    row("wake-ups (context switches) per minute", t["cs_min"], b["cs_min"], "<= 1.25 x baseline",
        t["cs_min"] <= 1.25 * b["cs_min"], "{:.0f}")
    row("  of them the main thread's", t["cs_main_min"], b["cs_main_min"], "", True, "{:.0f}")
    # The quieter targets: a seconds clock cannot wake less than once a second (60 a minute).
    row("wake-ups per minute, quiet target", t["cs_min"], b["cs_min"], "<= 0.55 x baseline",
        t["cs_min"] <= 0.55 * b["cs_min"], "{:.0f}")
    row("  above one a second (60 a minute)", t["cs_min"] - 60, b["cs_min"] - 60, "", True, "{:.0f}")
    row("idle CPU, quiet target", t["cpu_ms_min"], b["cpu_ms_min"], "<= 1.0 x baseline",
        t["cpu_ms_min"] <= b["cpu_ms_min"])
    row("resident memory, MiB", t["rss_mib"], b["rss_mib"], "<= baseline + 10 MiB",
        t["rss_mib"] <= b["rss_mib"] + 10)
    row("start-up to the window mapped, ms (median)", t["start_ms"], b["start_ms"], "<= 3 x baseline",
        t["start_ms"] <= 3 * b["start_ms"])
    if tp and bp:
        row("new digits after the change of second, ms (median)", tp["median"], bp["median"], "<= 10 ms",
            0 <= tp["median"] <= 10)
        row("  the same, 99th percentile", tp["p99"], bp["p99"], "", True)
        row("  the same, worst", tp["worst"], bp["worst"], "<= 50 ms", tp["worst"] <= 50)
        row("  the same, earliest (negative: before the wall clock)", tp["earliest"], bp["earliest"],
            ">= 0", tp["earliest"] >= 0)
        row("skipped + repeated seconds", tp["skipped"] + tp["repeated"], bp["skipped"] + bp["repeated"],
            "0", tp["skipped"] + tp["repeated"] == 0, "{:d}")
        row("seconds shown at the wrong second", tp["wrong"], bp["wrong"], "0", tp["wrong"] == 0, "{:d}")
    tc, bc = t["check"], b["check"]
    row("event-loop answer during the update check, worst ms", tc["ping_max"], bc["ping_max"], "<= 50 ms",
        tc["ping_max"] <= 50)
    row("  unanswered pings at the end", tc["lost"], bc["lost"], "0", tc["lost"] == 0, "{:d}")
    row("largest gap between digit changes then, ms", tc["gap"], bc["gap"], "<= 1050 ms", tc["gap"] <= 1050,
        "{:.0f}")

    widths = [max(len(x[i]) for x in rows + [("figure", "Tikoš", "baseline", "ratio", "target", "holds")])
              for i in range(6)]
    head = ("figure", "Tikoš", "baseline", "ratio", "target", "holds")
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)))
    for x in rows:
        print("  ".join(v.ljust(w) for v, w in zip(x, widths)))
    if tp and bp:
        print(f"\nface: {tp['n']} changes seen ({tp['timed']} timed to within 5 ms), {tp['pictures']} "
              f"distinct pictures; baseline: {bp['n']} changes ({bp['timed']} timed)")
        print(f"the probe itself was held up by the machine {tp['probe_stalls']} + {bp['probe_stalls']} "
              f"times ({tp['probe_stalled_s']:.1f} + {bp['probe_stalled_s']:.1f} s, left out)")
    print(f"during the check the probe was held up {tc['probe_stalled_s']:.1f} + {bc['probe_stalled_s']:.1f} s "
          f"(left out); median ping answer {tc['ping_median']:.1f} ms, baseline {bc['ping_median']:.1f} ms")
    print(f"update check: {r['connections']} connections to the never-answering server")
    if "a11y" in r:
        print(r["a11y"])


if __name__ == "__main__":
    main()
