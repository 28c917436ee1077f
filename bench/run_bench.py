#!/usr/bin/env python3
"""Measures Tikoš against a bare Qt clock, both real programs in real X sessions.

Usage: run_bench.py BUILD_DIR [--seconds N] [--runs N] [--after N] [--face-seconds N]
                              [--check-seconds N]

From outside only (the X server and /proc), it measures for Tikoš and for the baseline program
(bench/baseline.cpp, the floor), each under its own Xvfb with icewm (task bar and tray), side by
side at the same time, in --runs runs whose median is shown:

- the time from the start to the main window mapped (a first start in a fresh home);
- idle CPU time (scheduler time of all threads) and wake-ups (context switches of all threads)
  per minute, with the window shown and then hidden in the tray, over --seconds each;
- resident memory at the end of the shown part;
- Tikoš's resident memory around an alarm with the full-screen alert, on a clock that runs 60
  times faster (libfaketime on the wall and the monotonic clock): before the alarm, at the ring,
  a (simulated) minute after the alert has gone, and --after real seconds (as many simulated
  minutes) later.

Then, in one session with both programs (--face-seconds 0 leaves this out): the phase of the
clock face against the wall clock (the delay from each change of second to the new digits on
screen, read from the screen's pixels), skipped or repeated seconds, and how long Tikoš's event
loop stalls while its update check waits on servers that never answer.

The figures are printed as tables with Tikoš's as ratios to the baseline's and the targets beside
them. The machine's other load is printed too: CPU and wake-up figures are the programs' own, but
start-up times suffer from a busy machine.
"""

import argparse
import os
import shutil
import signal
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


SCREEN = (1280, 1024)


class Session:
    """Xvfb with icewm on a free display; everything started is ended on close."""

    def __init__(self):
        self.procs = []
        self.display = None
        for n in range(300, 360):
            lock = f"/tmp/.X{n}-lock"
            if os.path.exists(lock) or n in Session.taken:
                continue
            Session.taken.add(n)
            self.display = f":{n}"
            break
        if self.display is None:
            raise SystemExit("no free display")
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.spawn(["Xvfb", self.display, "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"])
        self.wait_for(["xdpyinfo"], "Xvfb did not start")
        self.spawn(["icewm"])
        self.wait_for(["sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window"],
                      "icewm did not start")
        time.sleep(1.5)

    taken = set()

    def spawn(self, cmd, **kw):
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env, **kw)
        self.procs.append(p)
        return p

    def run(self, cmd, **kw):
        return subprocess.run(cmd, env=self.env, **kw)

    def wait_for(self, cmd, what, tries=100):
        for _ in range(tries):
            if self.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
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

    def __init__(self, probe, title, exe, home, session, timeout=30, wrapper=()):
        self.session = session
        env = dict(session.env)
        # A runtime folder of its own: another Tikoš on the machine (a test's) is not this one's
        # first instance, nor this one another's.
        env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
                   XDG_RUNTIME_DIR=f"{home}/run", TIKOS_BENCH_CHILD_LOG=f"{home}/program.log")
        os.makedirs(f"{home}/.config", exist_ok=True)
        os.makedirs(f"{home}/.local/share", exist_ok=True)
        os.makedirs(f"{home}/run", mode=0o700, exist_ok=True)
        out = subprocess.run([probe, "start", title, str(timeout), *wrapper, exe], env=env, cwd=home,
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
        out = self.session.run(["xwininfo", "-id", str(self.window)], capture_output=True, text=True).stdout
        vals = {}
        for line in out.splitlines():
            if ":" in line:
                k, v = line.strip().split(":", 1)
                vals[k] = v.strip()
        return int(vals["Width"]), int(vals["Height"])

    def move(self, x, y):
        self.session.run(["xdotool", "windowmove", "--sync", str(self.window), str(x), str(y)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def viewable(self):
        out = self.session.run(["xwininfo", "-id", str(self.window)], capture_output=True, text=True).stdout
        return "IsViewable" in out

    def minimize(self):
        """Minimized by the window manager, as by its button: both programs go to the tray."""
        self.session.run(["xdotool", "windowminimize", str(self.window)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        for _ in range(50):
            if not self.viewable():
                return True
            time.sleep(0.1)
        return False


def proc_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "X"


def usage(pid):
    """CPU time (ns, all threads), wake-ups (voluntary context switches: a thread that waited and
    was woken) of all threads and of the main thread, resident memory (KiB), and the involuntary
    switches of all threads (a running thread put aside for another process: the machine's other
    load, not the program's)."""
    cpu = 0
    wakes = 0
    main_wakes = 0
    preempted = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                fields = dict(l.split(":", 1) for l in f if ":" in l)
            n = int(fields["voluntary_ctxt_switches"])
            preempted += int(fields["nonvoluntary_ctxt_switches"])
            wakes += n
            if tid == str(pid):
                main_wakes = n
        except (OSError, KeyError):
            pass
    rss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return cpu, wakes, main_wakes, rss, preempted


class watch:
    """A probe watching a window, its lines going to a file (a pipe left unread would stall it)."""

    def __init__(self, probe, session, args):
        self.out = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen([probe, *map(str, args)], stdout=self.out, text=True, env=session.env)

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


def machine_load():
    """The load average and the busiest other processes, to say what else ran."""
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    out = subprocess.run(["ps", "-eo", "pcpu,comm", "--sort=-pcpu", "--no-headers"],
                         capture_output=True, text=True).stdout.splitlines()
    busy = [" ".join(l.split()) for l in out[:4]]
    return f"load {load}; busiest: {', '.join(busy)}"


def per_minute(u0, u1, seconds):
    minutes = seconds / 60
    return {"cpu_ms_min": (u1[0] - u0[0]) / 1e6 / minutes, "cs_min": (u1[1] - u0[1]) / minutes,
            "cs_main_min": (u1[2] - u0[2]) / minutes, "rss_mib": u1[3] / 1024,
            "preempted_min": (u1[4] - u0[4]) / minutes}


def measure_together(progs, seconds):
    """Idle figures of several programs over the same stretch of time."""
    u0 = [usage(p.pid) for p in progs]
    t0 = time.monotonic()
    time.sleep(seconds)
    u1 = [usage(p.pid) for p in progs]
    elapsed = time.monotonic() - t0
    return [per_minute(a, b, elapsed) for a, b in zip(u0, u1)]


def side_by_side(args, tikos, base, probe, tmp, run):
    """One run: each program in a session of its own, measured at the same time, shown and hidden."""
    sb, st = Session(), Session()
    try:
        b = Program(probe, BASE_TITLE, base, f"{tmp}/run{run}-base", sb)
        time.sleep(1.0)
        t = Program(probe, TIKOS_TITLE, tikos, f"{tmp}/run{run}-tikos", st)
        time.sleep(args.settle)
        shown = measure_together([t, b], args.seconds)
        hidden_ok = [p.minimize() for p in (t, b)]
        if not all(hidden_ok):
            log(f"run {run}: a window did not go to the tray (Tikoš, baseline: {hidden_ok})")
        time.sleep(3)
        hidden = measure_together([t, b], args.seconds)
        t.stop()
        b.stop()
    finally:
        st.close()
        sb.close()
    figures = {}
    for i, (key, prog) in enumerate((("tikos", t), ("base", b))):
        figures[key] = {
            "start_ms": prog.mapped_ms,
            "cpu_ms_min": shown[i]["cpu_ms_min"],
            "cs_min": shown[i]["cs_min"],
            "cs_main_min": shown[i]["cs_main_min"],
            "preempted_min": shown[i]["preempted_min"],
            "rss_mib": shown[i]["rss_mib"],
            "cpu_hidden_ms_min": hidden[i]["cpu_ms_min"],
            "cs_hidden_min": hidden[i]["cs_min"],
            "preempted_hidden_min": hidden[i]["preempted_min"],
            "rss_hidden_mib": hidden[i]["rss_mib"],
        }
    log(f"run {run}: {figures}; {machine_load()}")
    return figures


FAKETIME_LIBS = ("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                 "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1")
SPEED = 60
# The alarm is the one a fresh home has, 0:00; the simulated day starts this long before it.
LEAD_S = 10 * 60


def alarm_memory(args, tikos, probe, tmp, run):
    """Tikoš's memory around an alarm with the full-screen alert, the clock 60 times faster.

    The fake clock starts LEAD_S simulated seconds before midnight, when the alarm of a fresh home
    rings. The probe reports the alert window's map and unmap; resident memory is read every
    20 ms of real time."""
    lib = next((l for l in FAKETIME_LIBS if os.path.exists(l)), None)
    if lib is None:
        log("libfaketime is missing: no alarm run")
        return None
    s = Session()
    try:
        maps = watch(probe, s, ["maps", LEAD_S / SPEED + 8 + args.after])
        time.sleep(0.3)
        fake = ["env", f"LD_PRELOAD={lib}", f"FAKETIME=@2026-12-17 23:50:00 x{SPEED}",
                "FAKETIME_DONT_FAKE_MONOTONIC=0", "FAKETIME_NO_CACHE=1"]
        t = Program(probe, TIKOS_TITLE, tikos, f"{tmp}/alarm{run}-tikos", s, wrapper=fake)
        samples = []
        until = time.time() + LEAD_S / SPEED + 6 + args.after
        while time.time() < until:
            try:
                samples.append((time.time(), usage(t.pid)[3] / 1024))
            except OSError:
                break
            time.sleep(0.02)
        t.stop()
        text, _ = maps.communicate()
    finally:
        s.close()
    # The alert's window (as large as the screen) may be mapped and unmapped more than once while
    # the window manager takes it into a frame: it came with its first map and went with its last
    # unmap.
    alert_windows = set()
    shown = gone = None
    for line in text.splitlines():
        f = line.split()
        if f[0] == "m" and int(f[3]) >= SCREEN[0] and int(f[4]) >= SCREEN[1]:
            alert_windows.add(int(f[2]))
            if shown is None:
                shown = int(f[1]) / 1e9
        elif f[0] == "u" and int(f[2]) in alert_windows:
            gone = int(f[1]) / 1e9
    if shown is None or gone is None:
        log(f"alarm run {run}: no full-screen alert came and went")
        return None

    def at(t):
        return min(samples, key=lambda x: abs(x[0] - t))[1]

    before = [m for t, m in samples if shown - 3 <= t < shown - 0.5]
    figures = {
        "before": statistics.median(before) if before else float("nan"),
        "ring": max((m for t, m in samples if shown <= t <= gone + 0.2), default=float("nan")),
        "minute_after": at(gone + 60 / SPEED),
        "end": at(gone + args.after),
        "alert_s": (gone - shown) * SPEED,
    }
    log(f"alarm run {run}: {figures}")
    return figures


def face_and_check(args, tikos, base, probe, tmp, build, results):
    """The clock face's phase and the update check, both programs in one session."""
    session = Session()
    try:
        t = Program(probe, TIKOS_TITLE, tikos, f"{tmp}/steady-tikos", session)
        b = Program(probe, BASE_TITLE, base, f"{tmp}/steady-base", session)
        t.move(40, 60)
        b.move(700, 60)
        time.sleep(5)
        log(f"watching both clocks for {args.face_seconds} s")
        wt = watch(probe, session, ["watch", t.window, *seconds_box(t, False), args.face_seconds])
        wb = watch(probe, session, ["watch", b.window, *seconds_box(b, True), args.face_seconds])
        out_t, _ = wt.communicate()
        out_b, _ = wb.communicate()
        keep_raw(build, "steady", out_t, out_b)
        session.run(["import", "-window", "root", os.path.join(build, "bench-steady.png")],
                    stderr=subprocess.DEVNULL)
        t.stop()
        b.stop()
        for key, out in (("tikos", out_t), ("base", out_b)):
            results[key]["phase"] = face_phase(Watch(out))

        # The update check against servers that never answer: the event loop answers pings
        # every 10 ms while the check runs; the baseline answers the same pings as reference.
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
        b = Program(probe, BASE_TITLE, base, f"{tmp}/check-base", session)
        b.move(700, 60)
        wb = watch(probe, session, ["watch", b.window, *seconds_box(b, True), args.check_seconds, 10])
        t = Program(probe, TIKOS_TITLE, tikos, home, session)
        wt = watch(probe, session, ["watch", t.window, *seconds_box(t, False), args.check_seconds, 10])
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
    finally:
        session.close()


def main():
    # Ended from outside, the sessions and programs started so far are ended too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    env_int = lambda name, default: int(os.environ.get(name, default))
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=int, default=env_int("TIKOS_BENCH_SECONDS", 60),
                    help="idle seconds measured shown, and as many hidden, per run")
    ap.add_argument("--runs", type=int, default=env_int("TIKOS_BENCH_RUNS", 3))
    # Past the start and the caret's rest (it blinks for ten seconds after the last input).
    ap.add_argument("--settle", type=float, default=15.0)
    ap.add_argument("--after", type=int, default=env_int("TIKOS_BENCH_AFTER", 30),
                    help="real seconds (simulated minutes) watched after the alert")
    ap.add_argument("--face-seconds", type=int, default=env_int("TIKOS_BENCH_FACE_SECONDS", 60))
    ap.add_argument("--check-seconds", type=int, default=32)
    ap.add_argument("--parts", default=os.environ.get("TIKOS_BENCH_PARTS", "idle,alarm,face"),
                    help="which parts to run: idle (side by side), alarm, face (with the check)")
    args = ap.parse_args()
    parts = set(args.parts.split(","))
    build = os.path.abspath(args.build)
    tikos = f"{build}/app/tikos"
    base = f"{build}/bench/tikos-bench-baseline"
    probe = f"{build}/bench/tikos-bench-probe"
    a11y = f"{build}/bench/tikos-bench-a11y"
    for exe in (tikos, base, probe):
        if not os.access(exe, os.X_OK):
            raise SystemExit(f"missing {exe}: build the targets tikos and the bench first")

    tmp = tempfile.mkdtemp(prefix="tikos-bench.")
    results = {"tikos": {}, "base": {}, "load": [machine_load()]}
    try:
        if "idle" in parts:
            runs = [side_by_side(args, tikos, base, probe, tmp, i + 1) for i in range(args.runs)]
            results["load"].append(machine_load())
            for key in ("tikos", "base"):
                for figure in runs[0][key]:
                    values = [r[key][figure] for r in runs]
                    results[key][figure] = statistics.median(values)
                    results[key][figure + "_runs"] = values
        if "alarm" in parts:
            alarms = [a for a in (alarm_memory(args, tikos, probe, tmp, i + 1) for i in range(args.runs)) if a]
            if alarms:
                results["alarm"] = {k: statistics.median(a[k] for a in alarms) for k in alarms[0]}
                results["alarm_runs"] = len(alarms)
        if "face" in parts and args.face_seconds > 0:
            face_and_check(args, tikos, base, probe, tmp, build, results)
            if os.access(a11y, os.X_OK):
                s = Session()
                try:
                    out = s.run([a11y], capture_output=True, text=True, cwd=tmp)
                    results["a11y"] = out.stdout.strip()
                finally:
                    s.close()
        results["load"].append(machine_load())
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    report(args, results)


def table(rows):
    head = ("figure", "Tikoš", "floor", "ratio", "target", "holds", "runs (Tikoš | floor)")
    widths = [max(len(x[i]) for x in rows + [head]) for i in range(len(head))]
    print("  ".join(h.ljust(w) for h, w in zip(head, widths)).rstrip())
    for x in rows:
        print("  ".join(v.ljust(w) for v, w in zip(x, widths)).rstrip())


def report(args, r):
    t, b = r["tikos"], r["base"]
    if "cpu_ms_min" in t:
        report_side_by_side(args, t, b)
    if "alarm" in r:
        a = r["alarm"]
        print(f"\nTikoš's resident memory at an alarm with the full-screen alert, the clock {SPEED} times "
              f"faster, median of {r['alarm_runs']} run(s) (the alert was up {a['alert_s']:.0f} simulated s):")
        print(f"  before the alarm                        {a['before']:.1f} MiB")
        print(f"  at the ring                             {a['ring']:.1f} MiB  "
              f"(+{a['ring'] - a['before']:.1f})")
        print(f"  a minute after the alert has gone       {a['minute_after']:.1f} MiB  "
              f"(+{a['minute_after'] - a['before']:.1f}; target <= +1 MiB: "
              f"{'yes' if a['minute_after'] - a['before'] <= 1 else 'NO'})")
        print(f"  {args.after} minutes after it                     {a['end']:.1f} MiB  "
              f"(+{a['end'] - a['before']:.1f})")
    if "phase" in t or "check" in t:
        print()
        report_face_and_check(r)
    print("\nthe machine: " + "\n             ".join(r["load"]))


def report_side_by_side(args, t, b):
    rows = []

    def runs(key, fmt):
        return (" / ".join(fmt.format(v) for v in t[key + "_runs"]) + " | " +
                " / ".join(fmt.format(v) for v in b[key + "_runs"]))

    def row(name, key, target, holds, fmt="{:.1f}", ratio=True):
        tv, bv = t[key], b[key]
        shown_ratio = f"{tv / bv:.2f}" if ratio and bv else "-"
        rows.append((name, fmt.format(tv), fmt.format(bv), shown_ratio, target, "yes" if holds else "NO",
                     runs(key, fmt)))

    print(f"Side by side, each program in its own Xvfb with icewm, {args.seconds} s shown and "
          f"{args.seconds} s hidden in the tray per run, median of {args.runs} run(s):\n")
    row("CPU (scheduler time), ms a minute, shown", "cpu_ms_min", "<= floor",
        t["cpu_ms_min"] <= b["cpu_ms_min"])
    row("  the same, hidden in the tray", "cpu_hidden_ms_min", "<= floor",
        t["cpu_hidden_ms_min"] <= b["cpu_hidden_ms_min"])
    row("wake-ups (voluntary context switches) a minute, shown", "cs_min", "<= 65", t["cs_min"] <= 65,
        "{:.0f}")
    row("  of them the main thread's", "cs_main_min", "", True, "{:.0f}")
    row("  the same, hidden in the tray", "cs_hidden_min", "<= 65", t["cs_hidden_min"] <= 65, "{:.0f}")
    row("involuntary switches a minute (other load), shown", "preempted_min", "", True, "{:.0f}")
    row("  the same, hidden in the tray", "preempted_hidden_min", "", True, "{:.0f}")
    row("resident memory, MiB", "rss_mib", "<= floor + 8 MiB", t["rss_mib"] <= b["rss_mib"] + 8,
        ratio=False)
    row("start to mapped window, ms", "start_ms", "<= 1.5 x floor", t["start_ms"] <= 1.5 * b["start_ms"])
    table(rows)


def report_face_and_check(r):
    """The face's phase and the update check's stall, as targets of their own."""
    t, b = r["tikos"], r["base"]
    tp, bp = t.get("phase"), b.get("phase")
    rows = []

    def row(name, tv, bv, target, holds, fmt="{:.1f}"):
        ratio = f"{tv / bv:.2f}" if isinstance(tv, (int, float)) and isinstance(bv, (int, float)) and bv else "-"
        rows.append((name, fmt.format(tv), fmt.format(bv) if bv is not None else "-", ratio, target,
                     "yes" if holds else "NO"))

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
