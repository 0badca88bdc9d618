#!/usr/bin/env python3
"""Measures the running program on a private Xvfb display with openbox (and a private session bus),
from outside: what it costs after its start, how long a page takes to show when opened in a running
window, what that does to its resident memory, and how late its loop runs while a list is scrolled.

Usage (SEED is a home made by bench's seed_profile or scripts/make-large-profile.sh, copied into a
private home for each start; PROGRAM defaults to build/release/out/bin/kestrova):
  measure-running.py busy   [--program P] [--runs N] SEED [ROUTE]
      Samples the process's utime+stime from /proc every 100 ms from its start, and prints the
      processor time it used until it went idle (no 100 ms interval above 10 ms of processor time
      for 5 s after), when that was, VmRSS then, and the processor time per second of the run.
  measure-running.py open   [--program P] [--runs N] SEED FROM_ROUTE TO_ROUTE [--region X,Y,W,H]
      Starts at FROM_ROUTE, waits until idle (5 quiet seconds), notes VmRSS, then asks the window
      to open TO_ROUTE through its "open" action on the session bus (what a later start does; the
      request itself, a gdbus process, takes some 20 ms of the time printed) and polls the
      window's pixels (the region given, relative to the window, else all of it) until they stay
      still for 2 s. "Shown" is the first moment the region looked as it finally did; VmRSS is
      noted again once idle.
  measure-running.py start  [--program P] [--runs N] SEED [ROUTE] [--region X,Y,W,H]
      Starts at ROUTE and polls the window's place (the warm-up start's; the region given,
      relative to it, else all of it) from the start on until it stays still for 2 s: "shown" is
      the first moment it looked as it finally did (a page that loads its rows after the first
      frame is shown only once they are drawn). Anything that changes later (a message in the
      bar, the overlay scrollbar fading, a focus ring) makes the final look a later one: give a
      region that holds only the page's content, and read the times of the changes.
  measure-running.py scroll [--program P] [--runs N] SEED [ROUTE] [--clicks N] [--delay MS]
      Starts at ROUTE ("/" by default) with the loop-lateness probe on, waits until idle (noting
      the anonymous memory then), then turns the mouse wheel over the middle of the window N times
      down and N times up, and prints the worst loop lateness while scrolling (the probe notes
      ticks late by 16 ms or more) and the processor time used from the first click until the
      program is idle again. With --shots, screenshots halfway down, at the end and back at the top.
Each session starts the program once unmeasured before its runs (see Session.warm_up).
Pin it as you would the program (taskset -c 0-3 scripts/measure-running.py ...): everything it
starts inherits the pinning. Each run prints /proc/loadavg as it starts.
"""
import argparse
import ctypes
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads the screen's pixels straight from the X server: a poll costs a few milliseconds, so
    the moment a page appears is seen to within one frame or so."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        for _ in range(50):
            self.dpy = self.x.XOpenDisplay(display.encode())
            if self.dpy:
                break
            time.sleep(0.1)
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def digest(self, x, y, w, h):
        image = self.x.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        self.x.XDestroyImage(image)
        return hashlib.blake2b(data, digest_size=16).digest()


def loadavg():
    with open("/proc/loadavg") as f:
        return f.read().split()[:3]


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def rss_kib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def rss_text(pid):
    return (f"VmRSS {rss_kib(pid) / 1024:.1f} MiB (anonymous {rss_kib(pid, 'RssAnon') / 1024:.1f}, "
            f"file {rss_kib(pid, 'RssFile') / 1024:.1f}, shared memory {rss_kib(pid, 'RssShmem') / 1024:.1f})")


class Session:
    def __init__(self, with_bus):
        self.work = tempfile.mkdtemp(prefix="ksv-measure-")
        self.procs = []
        try:
            self._open(with_bus)
        except BaseException:
            self.close()
            raise

    def _open(self, with_bus):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        number = os.read(r, 64).decode().strip()
        os.close(r)
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=dict(self.env, HOME=self.work),
                                           stderr=subprocess.DEVNULL))
        for _ in range(100):
            if subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                              text=True).stdout.find("window id") >= 0:
                break
            time.sleep(0.05)
        self.bus = None
        if with_bus:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, text=True)
            self.procs.append(bus)
            self.bus = bus.stdout.readline().strip()
        self.screen = Screen(self.display)
        self.runs = 0

    def warm_up(self, program, seed):
        """The first program on a fresh Xvfb loads Mesa's LLVM (some 50 MiB more resident and a
        tenth of a second more processor time), later ones do not: one unmeasured start first
        makes every measured run alike."""
        run = self.start(program, seed, "/", lateness=False)
        run.wait_idle(quiet=1.0)
        # Later windows of the session open in the same place (openbox places them alike).
        self.placement = run.window()[1:]
        run.close()

    def close(self, keep=False):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if keep:
            print(f"homes, logs and lateness files kept in {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def start(self, program, seed, route, lateness):
        self.runs += 1
        home = os.path.join(self.work, f"home-{self.runs}")
        shutil.copytree(seed, home, symlinks=True)
        env = dict(self.env, HOME=home, XDG_DATA_HOME=f"{home}/.local/share", XDG_CONFIG_HOME=f"{home}/.config",
                   XDG_CACHE_HOME=f"{home}/.cache", NO_AT_BRIDGE="1", G_MESSAGES_DEBUG="kestrova",
                   DBUS_SESSION_BUS_ADDRESS=self.bus or f"unix:path={home}/no-bus")
        env["KESTROVA_LOOP_LATENESS_LOG"] = f"{home}/lateness" if lateness else ""
        args = [program] + (["--route", route] if route else [])
        log = open(f"{home}/log", "w")
        started = time.monotonic()
        proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT)
        return Run(self, proc, home, started)


class Run:
    def __init__(self, session, proc, home, started):
        self.session, self.proc, self.home, self.started = session, proc, home, started
        self.samples = []  # (seconds since start, ticks)

    def sample(self):
        self.samples.append((time.monotonic() - self.started, cpu_ticks(self.proc.pid)))

    def wait_idle(self, quiet=5.0, limit=120.0, busy_ticks=None):
        """Samples every 100 ms until no interval used more than 10 ms for `quiet` seconds; returns
        the time and the ticks at the end of the last busy interval."""
        busy_ticks = busy_ticks if busy_ticks is not None else max(1, TICK // 100)
        self.sample()
        last_busy = self.samples[-1]
        while True:
            time.sleep(0.1)
            if self.proc.poll() is not None:
                raise RuntimeError("the program ended: " + open(f"{self.home}/log").read()[-2000:])
            prev = self.samples[-1]
            self.sample()
            now = self.samples[-1]
            if now[1] - prev[1] > busy_ticks:
                last_busy = now
            if now[0] - last_busy[0] >= quiet or now[0] > limit:
                return last_busy

    def window(self):
        for _ in range(500):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                                  "^Kestrova$"], env=self.session.env, capture_output=True, text=True).stdout.split()
            if out:
                geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", out[0]], env=self.session.env,
                                     capture_output=True, text=True).stdout
                values = dict(line.split("=", 1) for line in geo.split())
                return out[0], int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
            time.sleep(0.02)
        raise RuntimeError("no window")

    def lateness(self):
        try:
            with open(f"{self.home}/lateness") as f:
                return [tuple(int(v) for v in line.split()) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def close(self):
        win = self.window()[0]
        subprocess.run(["wmctrl", "-i", "-c", win], env=self.session.env)
        try:
            self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)


def per_second(samples):
    out, mark = [], 0
    for t, ticks in samples:
        while t >= len(out) + 1 and len(out) < 200:
            out.append(ticks - mark)
            mark = ticks
    return " ".join(f"{v / TICK:.2f}" for v in out)


def busy(args):
    session = Session(with_bus=False)
    try:
        session.warm_up(args.program, args.seed)
        for n in range(args.runs):
            print(f"run {n + 1}: load {' '.join(loadavg())}")
            run = session.start(args.program, args.seed, args.route, lateness=False)
            t, ticks = run.wait_idle(quiet=args.quiet)
            print(f"  idle from {t:.1f} s after start; {ticks / TICK:.2f} s of processor time until then; "
                  f"{rss_text(run.proc.pid)}")
            print(f"  processor seconds per second of the run: {per_second(run.samples)}")
            run.close()
    finally:
        session.close(args.keep)


def open_action(session, route):
    names = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"],
                           env=dict(session.env, DBUS_SESSION_BUS_ADDRESS=session.bus), capture_output=True,
                           text=True).stdout
    owner = [w.strip("'[](),") for w in names.split() if w.strip("'[](),").startswith("app.kestrova.QuickAdd.p")]
    if not owner:
        raise RuntimeError("no profile window on the bus: " + names)
    return ["gdbus", "call", "--session", "--dest", owner[0], "--object-path", "/app/kestrova/QuickAdd", "--method",
            "org.gtk.Actions.Activate", "open", f"[<'{route}'>]", "{}"]


def watch_until_still(session, region, t0, still=2.0, limit=20.0):
    """Polls the region's pixels from t0 on; returns the first moment, after t0, the region looked
    as it did when it had stayed still for `still` seconds, and the number of distinct looks."""
    changes = [(t0, session.screen.digest(*region))]
    while True:
        now = time.monotonic()
        d = session.screen.digest(*region)
        if d != changes[-1][1]:
            changes.append((now, d))
        elif now - changes[-1][0] >= still or now - t0 > limit:
            break
        time.sleep(0.002)
    final = changes[-1][1]
    first = next(t for t, d in changes if d == final)
    return first - t0, [round((t - t0) * 1000) for t, _ in changes[1:]]


def open_page(args):
    session = Session(with_bus=True)
    try:
        session.warm_up(args.program, args.seed)
        for n in range(args.runs):
            print(f"run {n + 1}: load {' '.join(loadavg())}")
            run = session.start(args.program, args.seed, args.from_route, lateness=True)
            # Five quiet seconds also see out a message the start put in the bar (4 s and its slide).
            run.wait_idle(quiet=5.0)
            before, before_text = rss_kib(run.proc.pid), rss_text(run.proc.pid)
            win, wx, wy, ww, wh = run.window()
            rx, ry, rw, rh = [int(v) for v in args.region.split(",")] if args.region else (0, 0, ww, wh)
            region = (wx + rx, wy + ry, rw, rh)
            command = open_action(session, args.to_route)
            base = len(run.lateness())
            t0 = time.monotonic()
            subprocess.Popen(command, env=dict(session.env, DBUS_SESSION_BUS_ADDRESS=session.bus),
                             stdout=subprocess.DEVNULL)
            shown, looks = watch_until_still(session, region, t0)
            if args.shots:
                subprocess.run(["import", "-window", "root", os.path.join(args.shots, f"open{n + 1}.png")], env=session.env)
            run.wait_idle(quiet=3.0)
            after, after_text = rss_kib(run.proc.pid), rss_text(run.proc.pid)
            late = [v for _, v in run.lateness()[base:]]
            print(f"  {args.to_route} shown {shown * 1000:.0f} ms after the request (the look changed at {' '.join(map(str, looks))} ms); "
                  f"worst loop lateness meanwhile {max(late) if late else '< 16'} ms; "
                  f"VmRSS {(after - before) / 1024:+.1f} MiB\n    before: {before_text}\n    after:  {after_text}")
            run.close()
    finally:
        session.close(args.keep)


def start_page(args):
    session = Session(with_bus=False)
    try:
        session.warm_up(args.program, args.seed)
        for n in range(args.runs):
            print(f"run {n + 1}: load {' '.join(loadavg())}")
            run = session.start(args.program, args.seed, args.route, lateness=False)
            wx, wy, ww, wh = session.placement
            rx, ry, rw, rh = [int(v) for v in args.region.split(",")] if args.region else (0, 0, ww, wh)
            shown, looks = watch_until_still(session, (wx + rx, wy + ry, rw, rh), run.started)
            print(f"  {args.route} shown {shown * 1000:.0f} ms after the start (the screen changed at "
                  f"{' '.join(map(str, looks))} ms)")
            run.close()
    finally:
        session.close(args.keep)


def scroll(args):
    session = Session(with_bus=False)
    try:
        session.warm_up(args.program, args.seed)
        for n in range(args.runs):
            print(f"run {n + 1}: load {' '.join(loadavg())}")
            run = session.start(args.program, args.seed, args.route, lateness=True)
            run.wait_idle(quiet=3.0)
            after_start = rss_text(run.proc.pid)
            win, wx, wy, ww, wh = run.window()
            env = session.env
            subprocess.run(["xdotool", "mousemove", "--window", win, str(ww // 2), str(wh // 2)], env=env)
            base = len(run.lateness())
            ticks0 = cpu_ticks(run.proc.pid)
            t0 = time.monotonic()
            half = args.clicks // 2
            for button, clicks, shot in (("5", half, "middle"), ("5", args.clicks - half, "end"), ("4", args.clicks, "top")):
                subprocess.run(["xdotool", "click", "--repeat", str(clicks), "--delay", str(args.delay), button],
                               env=env)
                if args.shots:
                    subprocess.run(["import", "-window", "root", os.path.join(args.shots, f"run{n + 1}-{shot}.png")],
                                   env=env)
            took = time.monotonic() - t0
            # The processor time of the scroll runs until the rows it asked for are made.
            run.samples = []
            run.wait_idle(quiet=1.0)
            cpu = (cpu_ticks(run.proc.pid) - ticks0) / TICK
            late = sorted((v for _, v in run.lateness()[base:]), reverse=True)
            print(f"  {args.clicks} wheel steps down and up in {took:.1f} s; worst loop lateness "
                  f"{late[0] if late else '< 16'} ms; {len(late)} ticks late by 16 ms or more "
                  f"(the worst: {' '.join(map(str, late[:8]))}); processor time {cpu:.2f} s\n"
                  f"    after start: {after_start}")
            run.close()
    finally:
        session.close(args.keep)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="what", required=True)
    for name in ("busy", "open", "start", "scroll"):
        p = sub.add_parser(name)
        p.add_argument("--program", default="build/release/out/bin/kestrova")
        p.add_argument("--runs", type=int, default=3)
        p.add_argument("--keep", action="store_true", help="keep the private homes (logs, lateness) afterwards")
        p.add_argument("seed")
        if name == "open":
            p.add_argument("from_route")
            p.add_argument("to_route")
        else:
            p.add_argument("route", nargs="?", default="/")
        if name in ("open", "start"):
            p.add_argument("--region", help="X,Y,W,H inside the window")
        if name in ("open", "scroll"):
            p.add_argument("--shots", help="folder for screenshots (after opening, after each scroll direction)")
        if name == "busy":
            p.add_argument("--quiet", type=float, default=5.0)
        if name == "scroll":
            p.add_argument("--clicks", type=int, default=800)
            p.add_argument("--delay", type=int, default=10)
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    {"busy": busy, "open": open_page, "start": start_page, "scroll": scroll}[args.what](args)


if __name__ == "__main__":
    sys.exit(main())
