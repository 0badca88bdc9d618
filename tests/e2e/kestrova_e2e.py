"""Drives the real kestrova program as a user would, through the accessibility tree.

A scenario gets a `Run`. Its first session starts a `Desktop`: Xvfb on a free display,
openbox, a private session bus, the accessibility bus (at-spi-bus-launcher) and its registry.
Each `Session` starts the program there on a profile (a private home with the XDG and
KESTROVA_*_DIR directories inside it), finds controls by role and name, presses, types, waits
for texts, reads the database file and takes screenshots. `Run.notification_server()` adds a
recording notification server (notification_server.py) to the desktop's bus. Leaving the
session's `with` block (also through an exception) ends the program; the end of the scenario, a
signal or its overall time-out ends every process it started, process group by process group.

A scenario is a script `tests/e2e/<name>_scenario.py`:

    import kestrova_e2e as e2e

    def scenario(run):
        with run.session(args=["--route", "/intro"]) as s:
            s.find("frame", "Kestrova")
            s.screenshot("intro.png")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly")

    e2e.main(scenario)

Run it with Debian's /usr/bin/python3 (it has gi and pyatspi). Sessions follow one another;
two at once on one desktop are not supported.

The clock. A scenario whose expectations depend on the date or the hour never reads the
machine's clock or calendar: it runs the program on a pinned instant and asks the harness what
"today" is there. `run.clock` is that pinned clock (a `Clock`); hand it to every session and put
its preferences into the profile:

    def scenario(run):
        clock = run.clock
        profile = run.profile()
        profile.write_preferences({"intro_done": True, **clock.preferences()})
        profile.add_tasks([{"content": "Buy milk", "date": clock.today().isoformat()}])
        with run.session(profile, clock=clock) as s:
            s.wait_for_text("Buy milk")

The program then runs under libfaketime with a relative offset (an absolute start would stop
the toolkit's timed waits), in the clock's zone (TZ and "settings_timezone"), so its time goes on
from the pinned instant at the real pace. `clock.today()` is the program's logical day (before
the day start, 06:00 unless the clock is given another, it is still the day before);
`clock.date()` is the calendar date in the zone, for pages that show calendar days;
`clock.time()` and `clock.now()` are the program's "now" (use them, never time.time(), to
compare with instants the program stored; `clock.offset` turns the machine's time of a test
server's record into the program's). Once the scenario has touched `run.clock`, the profile's
seeding tools run on it too, so seeded rows carry the program's time.
The instant is KSV_E2E_NOW when set (ISO 8601; an instant without offset is read in the zone)
in the zone KSV_E2E_ZONE (else UTC): this is how ./test.sh runs the date-sensitive scenarios at
shifted instants (scripts/shifted-clock-check.sh names them). Without them it is 10:00 of the
machine's day in the zone. A scenario that needs one fixed instant (day names in its
screenshots) makes its own, which ignores the environment:
`e2e.Clock(datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc))`.
A scenario whose program is not on a pinned clock must not depend on the date or the hour.
"""

import argparse
import base64
import ctypes
import datetime
import faulthandler
import importlib.util
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from zoneinfo import ZoneInfo

SKIP = 77  # ctest's SKIP_RETURN_CODE for the scenarios
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"
TOOLS = ["Xvfb", "openbox", "xprop", "xdotool", "wmctrl", "import", "dbus-daemon", LAUNCHER, REGISTRY]


FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
DEFAULT_DAY_START = datetime.time(6, 0)  # the program's day start when the profile names none


class ScenarioFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise ScenarioFailure(message)


def wait_until(predicate, timeout, what, interval=0.05):
    """Calls `predicate` until it returns something true, and returns that; fails after `timeout`
    seconds with `what` in the message."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except Exception as e:  # a tree changing under us; try again
            last_error = e
        if time.monotonic() >= deadline:
            extra = f" (last error: {last_error!r})" if last_error else ""
            raise ScenarioFailure(f"timed out after {timeout:g} s waiting for {what}{extra}")
        time.sleep(interval)


def missing_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        # Only looked up: the client must not bind to a bus before the session's own is up.
        if importlib.util.find_spec("pyatspi") is None:
            raise ImportError("pyatspi")
    except (ImportError, ValueError):
        missing.append("python3-pyatspi")
    return missing


def _prepare_child():
    # The watchdog keeps TERM and INT blocked in this process; the children must get them.
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM, signal.SIGINT})
    # If this script is killed outright (a ctest time-out), its children go with it.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(signal.SIGKILL))


_live = []  # every started child not yet stopped, for the watchdog
_temporary = []  # directories to remove when the watchdog ends the scenario


class _Process:
    """A child in a process group of its own, its output in a log file."""

    def __init__(self, name, argv, env, log_dir, pass_fds=(), keep_stdin=False):
        self.name = name
        self.log_path = os.path.join(log_dir, name + ".log")
        self._log = open(self.log_path, "ab")
        # A test server ends when its standard input closes, so it gets a pipe held open here.
        self.popen = subprocess.Popen(
            argv, env=env, stdin=subprocess.PIPE if keep_stdin else subprocess.DEVNULL, stdout=self._log,
            stderr=self._log, pass_fds=pass_fds, start_new_session=True, preexec_fn=_prepare_child)
        _live.append(self)

    def running(self):
        return self.popen.poll() is None

    def stop(self, grace=3.0):
        """Ends the whole group: TERM, then KILL after `grace` seconds."""
        pgid = self.popen.pid
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
            try:
                os.killpg(pgid, sig)
            except ProcessLookupError:
                break
            try:
                self.popen.wait(wait)
            except subprocess.TimeoutExpired:
                continue
            # The leader is gone; what it left in its group goes too.
            try:
                os.killpg(pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            break
        if self in _live:
            _live.remove(self)
        if self.popen.stdin:
            self.popen.stdin.close()
        self._log.close()

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")


def preferences_path(home):
    return os.path.join(home, ".local", "share", "app.kestrova", "shared_preferences.json")


def database_path(home):
    return os.path.join(home, "Documents", "kestrova.db")


def plan_json(desc):
    """A plan document that runs every day, in the form Profile.add_plans takes."""
    return {"desc": desc, "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [], "off": False}


def uuid_bytes(url_id):
    """The 16 bytes the database keeps for an id in the URL form the routes use."""
    return base64.urlsafe_b64decode(url_id + "=" * (-len(url_id) % 4))


def profile_env(home):
    """The variables that keep the program inside `home`."""
    return {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "KESTROVA_DOCUMENTS_DIR": os.path.join(home, "Documents"),
        "KESTROVA_DOWNLOADS_DIR": os.path.join(home, "Downloads"),
        "KESTROVA_DATA_DIR": os.path.join(home, ".local", "share", "app.kestrova"),
        "KESTROVA_CACHE_DIR": os.path.join(home, ".cache", "app.kestrova"),
    }


def logical_day(moment, day_start=DEFAULT_DAY_START):
    """The day the program calls today at `moment` (a datetime in the program's zone): before
    the day start it is still the calendar day before."""
    if moment.time().replace(tzinfo=None) < day_start:
        return moment.date() - datetime.timedelta(days=1)
    return moment.date()


class Clock:
    """A pinned instant the program runs on (see the module's notes). `now` is an aware datetime,
    or a naive one read in `zone`; without it the instant comes from KSV_E2E_NOW (else 10:00 of
    the day in the zone), the zone from KSV_E2E_ZONE (else UTC) unless `zone` names one.
    `day_start` is the profile's day start (preferences() stores it when it is not 06:00)."""

    def __init__(self, now=None, zone=None, day_start=DEFAULT_DAY_START):
        if zone is None:
            zone = "UTC" if now is not None else (os.environ.get("KSV_E2E_ZONE") or "UTC")
        self.zone = zone
        self.tz = ZoneInfo(zone)
        self.day_start = day_start
        if now is None:
            text = os.environ.get("KSV_E2E_NOW")
            if text:
                now = datetime.datetime.fromisoformat(text)
            else:
                day = datetime.datetime.now(self.tz).date()
                now = datetime.datetime.combine(day, datetime.time(10, 0))
        if now.tzinfo is None:
            now = now.replace(tzinfo=self.tz)
        self.instant = now.astimezone(self.tz)
        # Whole seconds: libfaketime takes the offset in that form, and the scenario's reckoning
        # must be the program's.
        self.offset = round(self.instant.timestamp() - time.time())

    def env(self):
        """The environment that runs a program on this clock."""
        preload = os.environ.get("LD_PRELOAD")
        # The monotonic clock stays real: the toolkit's and the loop's timers run on it.
        return {"TZ": self.zone, "LD_PRELOAD": FAKETIME_LIBRARY + (":" + preload if preload else ""),
                "FAKETIME": f"{self.offset:+d}", "DONT_FAKE_MONOTONIC": "1"}

    def preferences(self):
        """The profile preferences that make the program keep days in this clock's zone (merge
        them into Profile.write_preferences)."""
        values = {"settings_timezone": self.zone}
        if self.day_start != DEFAULT_DAY_START:
            values["settings_day_start_time"] = self.day_start.strftime("%H:%M")
        return values

    def time(self):
        """The program's now as epoch seconds."""
        return time.time() + self.offset

    def now(self):
        """The program's now, in the clock's zone."""
        return datetime.datetime.fromtimestamp(self.time(), self.tz)

    def date(self):
        """The calendar date in the clock's zone now."""
        return self.now().date()

    def today(self):
        """The program's today: its logical day now."""
        return logical_day(self.now(), self.day_start)

    def at(self, day, clock_time):
        """Epoch seconds of a wall time (datetime.time) on `day` in the clock's zone."""
        return datetime.datetime.combine(day, clock_time, tzinfo=self.tz).timestamp()

    @staticmethod
    def available():
        return os.path.exists(FAKETIME_LIBRARY)


class Profile:
    """A private home to seed before the program starts."""

    def __init__(self, home, build_dir, clock=lambda: None):
        self.home = home
        self.build_dir = build_dir
        # The scenario's pinned clock once it has one: rows seeded then get the program's time.
        self._clock = clock
        os.makedirs(home, exist_ok=True)

    def _tool_env(self):
        clock = self._clock()
        return {**os.environ, **profile_env(self.home), **(clock.env() if clock else {})}

    def _now_ms(self):
        clock = self._clock()
        return int((clock.time() if clock else time.time()) * 1000)

    def write_preferences(self, values):
        """Writes the preference file: `values` maps keys to bools, ints, floats, texts or lists of
        texts, the kinds the program's store keeps."""
        for key, value in values.items():
            ok = isinstance(value, (bool, int, float, str)) or (
                isinstance(value, list) and all(isinstance(v, str) for v in value))
            check(ok, f"preference {key!r} has a kind the store does not keep: {value!r}")
        path = preferences_path(self.home)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(values, f, ensure_ascii=False, indent=1)

    def create_database(self, statements=()):
        """Creates the database file with the program's own schema, then runs `statements` (SQL
        texts, or (text, parameters) pairs) in one transaction."""
        path = database_path(self.home)
        tool = os.path.join(self.build_dir, "out", "tests", "ksv_e2e_make_database")
        done = subprocess.run([tool, path], capture_output=True, text=True, env=self._tool_env())
        check(done.returncode == 0, f"creating the database failed: {done.stderr.strip()}")
        if statements:
            db = sqlite3.connect(path)
            try:
                with db:
                    for s in statements:
                        if isinstance(s, str):
                            db.execute(s)
                        else:
                            db.execute(s[0], s[1])
            finally:
                db.close()
        return path


    def _seed(self, arguments, count, what):
        path = database_path(self.home)
        tool = os.path.join(self.build_dir, "out", "tests", "ksv_e2e_make_database")
        done = subprocess.run([tool, path] + arguments, capture_output=True, text=True, env=self._tool_env())
        check(done.returncode == 0, f"adding the {what} failed: {done.stderr.strip()}")
        ids = done.stdout.split()
        check(len(ids) == count, f"the database tool answered {done.stdout!r} for {count} {what}")
        return ids

    def add_tasks(self, tasks):
        """Inserts tasks through the program's own task store (into the database file, made first
        when there is none), all in one transaction, and returns their ids in the URL form the
        routes use. Each task is a dict: "content", "date" ("yyyy-MM-dd"), "startTime"
        ("HH:mm:ss"), and optionally "timezone" (else a floating task), "reminder", "done",
        "deleted", "hide", "showInBanner", "timeTaken" (whole minutes), "seq" (the order key in
        its day) and "parent" (the index in `tasks` of an earlier task: a sub-task of it)."""
        return self._seed([json.dumps(t) for t in tasks], len(tasks), "tasks")

    def add_plans(self, plans):
        """Inserts plans (dicts in the plan document's JSON form, e.g. {"desc": "Stretch",
        "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [], "off": False}) through the program's plan
        store and returns their ids."""
        arguments = []
        for p in plans:
            arguments += ["--plan", json.dumps(p)]
        return self._seed(arguments, len(plans), "plans")

    def add_plans_with_ptasks(self, plans, ptasks):
        """Inserts plans (as add_plans) and potential tasks of them, each a dict with "plan" (the
        index in `plans`), "content", "date" ("yyyy-MM-dd") and optionally "startTime"; returns
        the plans' ids, then the potential tasks' ids."""
        arguments = []
        for p in plans:
            arguments += ["--plan", json.dumps(p)]
        for t in ptasks:
            arguments += ["--ptask", json.dumps(t)]
        ids = self._seed(arguments, len(plans) + len(ptasks), "plans and potential tasks")
        return ids[:len(plans)], ids[len(plans):]

    def add_plan_category(self, name, seq=1):
        """Inserts a plan category named `name` (the database file must exist) and returns its id
        in the URL form the routes use."""
        raw = os.urandom(16)
        db = sqlite3.connect(database_path(self.home))
        try:
            with db:
                now = self._now_ms()
                db.execute('INSERT INTO plan_categories (uuid, updated_at, created_at, version, sync_status, '
                           'last_modified_by, enable_sync, name, "desc", seq, closed, deleted) '
                           "VALUES (?, ?, ?, 0, 'pending', '', 1, ?, '', ?, 0, 0)", (raw, now, now, name, seq))
        finally:
            db.close()
        return base64.urlsafe_b64encode(raw).decode().rstrip("=")

    def link_task_to_plan(self, task_id, plan_id):
        """Makes the task (an id from add_tasks) one of the plan's (an id from add_plans)."""
        def raw(route_id):
            return base64.urlsafe_b64decode(route_id + "=" * (-len(route_id) % 4))
        db = sqlite3.connect(database_path(self.home))
        try:
            with db:
                changed = db.execute("UPDATE independent_tasks SET plan_pk = ? WHERE uuid = ?",
                                     (raw(plan_id), raw(task_id))).rowcount
        finally:
            db.close()
        check(changed == 1, f"linking the task changed {changed} rows")

    def set_infer_server(self, url):
        """Points the program's inference server row at `url` (the database file must exist)."""
        db = sqlite3.connect(database_path(self.home))
        try:
            with db:
                changed = db.execute("UPDATE devices SET uri = ? WHERE identity = 'inferServer'", (url,)).rowcount
        finally:
            db.close()
        check(changed == 1, f"the database has {changed} inference server rows")


class NotificationServer:
    """notification_server.py on the desktop's session bus: it owns org.freedesktop.Notifications,
    records every call to `path` (JSON lines, kept in the artifacts folder) and plays the user's
    clicks and dismissals on request. Start it before the program so nothing else answers."""

    NAME = "org.freedesktop.Notifications"
    PATH = "/org/freedesktop/Notifications"
    CONTROL = "app.kestrova.test.NotificationControl"

    def __init__(self, desktop, path):
        self.path = path
        if os.path.exists(path):
            os.remove(path)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_server.py")
        self.process = desktop.spawn("notification-server", ["/usr/bin/python3", script, path], desktop.env())
        self._conn = desktop._session_conn

        def owned():
            check(self.process.running(), "the notification server ended: " + self.process.log())
            return Desktop._call(self._conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameHasOwner", self.NAME)
        wait_until(owned, 15, f"the notification server to own {self.NAME}")

    def records(self, call=None):
        """Every recorded entry so far (dicts, in order); with `call`, only those of that name."""
        if not os.path.exists(self.path):
            return []
        with open(self.path, encoding="utf-8") as f:
            entries = [json.loads(line) for line in f if line.endswith("\n")]
        return [e for e in entries if call is None or e["call"] == call]

    def notifications(self):
        """The Notify calls so far."""
        return self.records("Notify")

    def wait_for_notification(self, summary, timeout=10):
        """The first Notify call with this summary, once it came within `timeout` seconds."""
        def found():
            return next((n for n in self.notifications() if n["summary"] == summary), None)
        try:
            return wait_until(found, timeout, f"a notification {summary!r}", interval=0.1)
        except ScenarioFailure as e:
            shown = [n["summary"] for n in self.notifications()]
            raise ScenarioFailure(f"{e}; the server got: {shown!r}") from None

    def _control(self, method, signature, values):
        from gi.repository import Gio, GLib
        self._conn.call_sync(self.NAME, self.PATH, self.CONTROL, method, GLib.Variant(signature, values), None,
                             Gio.DBusCallFlags.NO_AUTO_START, 5000, None)

    def invoke(self, notification_id, action="default"):
        """Clicks a shown notification (its default action unless `action` names another)."""
        self._control("InvokeAction", "(us)", (notification_id, action))

    def dismiss(self, notification_id, reason=2):
        """Closes a shown notification as the user would (reason 2) or as it expires (1)."""
        self._control("Dismiss", "(uu)", (notification_id, reason))


class InferServer:
    """ksv_test_infer_server on 127.0.0.1: it answers every plan it is sent as due on every asked
    day, so a generation pass makes one task per active plan. `url` is its address."""

    def __init__(self, desktop, build_dir):
        program = os.path.join(build_dir, "out", "tests", "ksv_test_infer_server")
        check(os.access(program, os.X_OK), f"{program} is not built")
        self.process = desktop.spawn("infer-server", [program], desktop.env(), keep_stdin=True)

        def announced():
            check(self.process.running(), "the inference server ended: " + self.process.log())
            for line in self.process.log().splitlines():
                if line.startswith("{"):
                    return json.loads(line).get("inferServer")
            return None
        self.url = wait_until(announced, 15, "the inference server's address")
        check(self.url.startswith("http://127.0.0.1:"), f"the inference server listens at {self.url!r}")

    def stop(self):
        self.process.stop()


class SyncServers:
    """ksv_test_servers on 127.0.0.1: a test account service with one user and a test sync
    service, every sync request appended to `request_log` as a JSON line ({"method", "path",
    "body"}). `account_url`, `sync_url`, `user` and `password` are what it announced."""

    def __init__(self, desktop, build_dir, request_log):
        program = os.path.join(build_dir, "out", "tests", "ksv_test_servers")
        check(os.access(program, os.X_OK), f"{program} is not built")
        self.request_log = request_log
        self.process = desktop.spawn("test-servers", [program, "--request-log", request_log], desktop.env(),
                                     keep_stdin=True)

        def announced():
            check(self.process.running(), "the test servers ended: " + self.process.log())
            for line in self.process.log().splitlines():
                if line.startswith("{"):
                    return json.loads(line)
            return None
        info = wait_until(announced, 15, "the test servers' addresses")
        self.account_url = info["accountServer"]
        self.sync_url = info["syncServer"]
        self.user = info["user"]
        self.password = info["password"]
        check(self.sync_url.startswith("http://127.0.0.1:") and self.account_url.startswith("http://127.0.0.1:"),
              f"the test servers listen at {self.account_url!r} and {self.sync_url!r}")

    def requests(self, method=None, path=None):
        """The sync requests so far (of one method and path when given), in order."""
        if not os.path.exists(self.request_log):
            return []
        out = []
        with open(self.request_log, encoding="utf-8") as f:
            for line in f:
                if not line.endswith("\n"):
                    break  # still being written
                r = json.loads(line)
                if (method is None or r["method"] == method) and (path is None or r["path"] == path):
                    out.append(r)
        return out

    def uploads_with(self, text):
        """The delta uploads whose body holds `text`."""
        return [r for r in self.requests("POST", "/v1/sync/delta") if text in r["body"]]

    def running(self):
        return self.process.running()

    def stop(self):
        self.process.stop()


class Keyring:
    """An unlocked gnome-keyring-daemon serving the Secret Service on the desktop's session bus;
    its files stay in the desktop's private home."""

    NAME = "org.freedesktop.secrets"

    def __init__(self, desktop):
        check(shutil.which("gnome-keyring-daemon") is not None, "gnome-keyring-daemon is not installed")
        self.process = desktop.spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock",
                                                 "--components=secrets"], desktop.env(), keep_stdin=True)
        # The password the new login keyring is made and unlocked with; any text serves.
        self.process.popen.stdin.write(b"kestrova-test")
        self.process.popen.stdin.close()
        wait_until(lambda: desktop._call(desktop._session_conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "NameHasOwner", self.NAME), 15,
                   "the keyring on the session bus")


class Desktop:
    """Xvfb on a free display with openbox, a private session bus, the accessibility bus and its
    registry. A scenario process starts one, at its first session, and its sessions share it:
    the accessibility client in this process binds to the first bus it is given."""

    def __init__(self, root, screen):
        self.screen = screen
        self.dir = tempfile.mkdtemp(prefix="desktop-", dir=root)
        self.home = os.path.join(self.dir, "home")
        self.runtime_dir = os.path.join(self.dir, "runtime")
        os.makedirs(self.home)
        # Sockets of the buses and of dconf go to a private runtime directory, never the user's.
        os.makedirs(self.runtime_dir, mode=0o700)
        self.processes = []
        self.display = None
        self.bus_address = None
        self.a11y_address = None
        started = time.monotonic()
        try:
            self._start_display()
            self._start_window_manager()
            self._start_buses()
        except BaseException:
            self.stop(None, keep=False)
            raise
        self.startup_seconds = time.monotonic() - started

    def spawn(self, name, argv, env, **kw):
        p = _Process(name, argv, env, self.dir, **kw)
        self.processes.append(p)
        return p

    def env(self):
        """This process's environment pointed at this desktop and away from the user's."""
        env = {k: v for k, v in os.environ.items() if k not in (
            "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY",
            "XAUTHORITY", "SESSION_MANAGER", "DBUS_SYSTEM_BUS_ADDRESS", "DISPLAY")}
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                    "XDG_DATA_HOME": os.path.join(self.home, "data"), "XDG_RUNTIME_DIR": self.runtime_dir})
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def x(self, argv):
        """Runs an X client (xdotool, xprop, wmctrl, import) on this display."""
        return subprocess.run(argv, capture_output=True, text=True, env=self.env(), timeout=30)

    def _start_display(self):
        # Xvfb picks a free display number itself and writes it to the descriptor it is given.
        # -noreset: by default the server resets when its last client leaves (the probe below, a
        # screenshot between two sessions), and a client connecting during the reset is refused.
        r, w = os.pipe()
        xvfb = self.spawn("xvfb", ["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0", self.screen,
                                   "-nolisten", "tcp"],
                          self.env(), pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.monotonic() + 15
        os.set_blocking(r, False)
        while b"\n" not in number and time.monotonic() < deadline:
            try:
                chunk = os.read(r, 16)
                if not chunk:
                    break
                number += chunk
            except BlockingIOError:
                time.sleep(0.02)
        os.close(r)
        check(b"\n" in number, "Xvfb did not start: " + xvfb.log())
        self.display = ":" + number.decode().strip()
        wait_until(lambda: self.x(["xprop", "-root", "-len", "0"]).returncode == 0, 15,
                   f"Xvfb to answer on {self.display}")

    def _start_window_manager(self):
        # On a loaded machine openbox may give up on a server that has only just come up.
        for attempt in range(3):
            wm = self.spawn(f"openbox-{attempt}", ["openbox", "--sm-disable"], self.env())
            try:
                wait_until(lambda: not wm.running() or "window id" in self.x(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout, 15, "openbox")
            except ScenarioFailure:
                pass
            if wm.running():
                return
        raise ScenarioFailure("openbox did not start: " + wm.log())

    def _start_buses(self):
        address = "unix:path=" + os.path.join(self.runtime_dir, "session-bus")
        self.spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                   self.env())
        self._session_conn = wait_until(lambda: self._connection(address), 15, "the session bus")
        self.bus_address = address
        self.spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately", "--a11y=1"], self.env())
        # Asked before the launcher owns the name, the bus would try to start a second launcher.
        wait_until(lambda: self._call(self._session_conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner", "org.a11y.Bus"), 15,
                   "at-spi-bus-launcher to own org.a11y.Bus")
        a11y = self._call(self._session_conn, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress")
        check(a11y, "the accessibility bus has no address")
        self.a11y_address = a11y
        self.spawn("at-spi2-registryd", [REGISTRY], {**self.env(), "AT_SPI_BUS_ADDRESS": a11y})
        a11y_conn = wait_until(lambda: self._connection(a11y), 15, "the accessibility bus")
        wait_until(lambda: self._call(a11y_conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner", "org.a11y.atspi.Registry"), 15,
                   "the accessibility registry")
        # The client in this process (pyatspi) reads these at its first use.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        os.environ["AT_SPI_BUS_ADDRESS"] = a11y
        os.environ["DISPLAY"] = self.display

    @staticmethod
    def _connection(address):
        from gi.repository import Gio
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    @staticmethod
    def _call(conn, name, path, interface, method, text=None):
        from gi.repository import Gio, GLib
        params = GLib.Variant("(s)", (text,)) if text is not None else None
        reply = conn.call_sync(name, path, interface, method, params, None, Gio.DBusCallFlags.NO_AUTO_START,
                               2000, None)
        return reply.unpack()[0]

    def stop(self, artifacts, keep):
        for p in reversed(self.processes):
            p.stop()
        if artifacts:
            os.makedirs(artifacts, exist_ok=True)
            for p in self.processes:
                if os.path.exists(p.log_path):
                    shutil.copy(p.log_path, os.path.join(artifacts, p.name + ".log"))
        if not keep:
            shutil.rmtree(self.dir, ignore_errors=True)


class Session:
    """One start of the program on the desktop, with a profile. Use it as a context manager:
    leaving it ends the program (if it still runs) and keeps its log in the artifacts folder."""

    def __init__(self, desktop, build_dir, artifacts, profile, args=(), env=None, program=None, name="kestrova"):
        self.desktop = desktop
        self.build_dir = build_dir
        self.artifacts = artifacts
        self.profile = profile
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.program = program
        self.name = name
        self.display = desktop.display
        self.app = None
        self._app_accessible = None

    # --- start and stop ---

    def __enter__(self):
        program = os.path.join(self.build_dir, "out", "bin", "kestrova")
        check(self.program is not None or os.access(program, os.X_OK), f"{program} is not built")
        env = self.desktop.env()
        env.update(profile_env(self.profile.home))
        env["GDK_BACKEND"] = "x11"
        env["GTK_THEME"] = env.get("GTK_THEME", "Adwaita")
        env["KESTROVA_LOG_LEVEL"] = "debug"
        env["G_MESSAGES_DEBUG"] = "kestrova"
        env.update(self.extra_env)
        self.app_started = time.monotonic()
        self.app = _Process(self.name, (self.program or [program]) + self.args, env, self.desktop.dir)
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None:
            try:
                self.screenshot(f"failure-{self.name}.png")
            except Exception:
                pass
        self.app.stop()
        if self.artifacts:
            os.makedirs(self.artifacts, exist_ok=True)
            shutil.copy(self.app.log_path, os.path.join(self.artifacts, self.name + ".log"))
        return False

    # --- the program ---

    def x(self, argv):
        """Runs an X client (xdotool, xprop, wmctrl, import) on this display."""
        return self.desktop.x(argv)

    def log(self):
        """What the program wrote (its debug lines included)."""
        return self.app.log()

    def wait_for_log(self, text, timeout=10):
        wait_until(lambda: text in self.log(), timeout, f"{text!r} in the program's log")

    def running(self):
        return self.app.running()

    def wait_exit(self, timeout=10):
        """The program's exit status once it ended within `timeout` seconds."""
        try:
            return self.app.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioFailure(f"the program did not end within {timeout:g} s")

    def window_ids(self, title="Kestrova"):
        """The program's visible windows; with `title` None, whatever they are called (xdotool's
        name pattern does not match every non-Latin title)."""
        name = [] if title is None else ["--name", "^" + title + "$"]
        r = self.x(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.app.popen.pid)] + name)
        return [line for line in r.stdout.split() if line]

    def window_size(self, title="Kestrova"):
        """(width, height) of the window's inside, without the window manager's frame."""
        ids = wait_until(lambda: self.window_ids(title), 10, f"a visible window {title!r}")
        out = self.x(["xdotool", "getwindowgeometry", "--shell", ids[0]]).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def close_window(self, title="Kestrova"):
        """Asks the window manager to close the window, as its close button would."""
        ids = wait_until(lambda: self.window_ids(title), 10, f"a visible window {title!r}")
        for wid in ids:
            self.x(["wmctrl", "-i", "-c", hex(int(wid))])

    def screenshot(self, name):
        """Writes the whole screen to `name` in the artifacts directory and returns its path."""
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name)
        r = self.x(["import", "-window", "root", "-display", self.display, path])
        check(r.returncode == 0 and os.path.exists(path), "screenshot failed: " + r.stderr)
        return path

    def colours(self, path, points):
        """The colours at `points` ((x, y) pairs) of the image at `path`, as convert names them."""
        spec = "|".join(f"%[pixel:p{{{x},{y}}}]" for x, y in points)
        r = subprocess.run(["convert", path, "-format", spec, "info:"], capture_output=True, text=True)
        check(r.returncode == 0, "could not read the screenshot: " + r.stderr)
        return r.stdout.strip().split("|")

    def settled_screenshot(self, name, points, timeout=20):
        """A screenshot taken once the colours at `points` stay the same over three screenshots in a
        row: a cross-fade or a page's slide has ended (either lasts well under the time three
        screenshots take). A loaded 2-core machine takes seconds for each screenshot."""
        seen = []

        def still():
            path = self.screenshot(name)
            seen.append(self.colours(path, points))
            return path if len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3] else None
        return wait_until(still, timeout, f"the screen to settle for {name}", interval=0.1)

    def database(self):
        """A read-only connection to the program's database file."""
        path = database_path(self.profile.home)
        check(os.path.exists(path), f"the program has no database file at {path}")
        return sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)

    def query(self, sql, params=()):
        db = self.database()
        try:
            return db.execute(sql, params).fetchall()
        finally:
            db.close()

    # --- the accessibility tree ---

    def application(self, timeout=20):
        """The program's node in the accessibility tree, once it has registered."""
        if self._app_accessible is not None:
            return self._app_accessible
        import pyatspi
        pid = self.app.popen.pid

        def find():
            check(self.running(), "the program ended before it showed up in the accessibility tree:\n" + self.log())
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                if a is not None and a.get_process_id() == pid:
                    return a
            return None
        self._app_accessible = wait_until(find, timeout, "the program in the accessibility tree")
        return self._app_accessible

    def nodes(self, root=None):
        """Every node below `root` (default: the program), depth first."""
        root = root or self.application()
        # This process runs no main loop, so the client's cache never hears of changes: every walk
        # reads the tree afresh. (Switching the cache off instead makes libatspi hang on reads.)
        root.clear_cache()
        stack = [root]
        while stack:
            node = stack.pop()
            yield node
            try:
                count = node.childCount
            except Exception:
                continue
            for i in reversed(range(count)):
                child = node.getChildAtIndex(i)
                if child is not None:
                    stack.append(child)

    def find_all(self, role=None, name=None, root=None, showing=False):
        """Nodes with this role name ("frame", "push button", "check box", ...) and accessible
        name (exact); None matches any."""
        import pyatspi
        out = []
        for n in self.nodes(root):
            try:
                if role is not None and n.getRoleName() != role:
                    continue
                if name is not None and n.name != name:
                    continue
                if showing and not n.getState().contains(pyatspi.STATE_SHOWING):
                    continue
            except Exception:
                continue
            out.append(n)
        return out

    def find(self, role=None, name=None, root=None, timeout=10, showing=True):
        """The one showing node with this role and name, waiting up to `timeout` seconds for it."""
        def one():
            found = self.find_all(role, name, root, showing)
            check(len(found) <= 1, f"{len(found)} nodes match role {role!r} and name {name!r}")
            return found[0] if found else None
        return wait_until(one, timeout, f"a {role or 'node'} named {name!r}")

    def find_dialog(self, name, timeout=10):
        """The one showing dialog of this name: a message dialog is an "alert" to the tree, any
        other a "dialog"."""
        return self._find_one_of(("dialog", "alert"), name, timeout, f"the dialog {name!r}")

    def find_switch(self, name, timeout=10):
        """The one showing switch of this name (a toggle button, switch or check box to the tree)."""
        return self._find_one_of(("toggle button", "switch", "check box"), name, timeout, f"the switch {name!r}")

    def _find_one_of(self, roles, name, timeout, what):
        def one():
            nodes = [n for n in self.find_all(None, name, showing=True) if n.getRoleName() in roles]
            return nodes[0] if len(nodes) == 1 else None
        return wait_until(one, timeout, what)

    def texts(self, root=None):
        """Every name, description and text content in the tree, for wait_for_text and failures."""
        out = []
        for n in self.nodes(root):
            try:
                if n.name:
                    out.append(n.name)
                if n.description:
                    out.append(n.description)
                t = n.queryText()
                content = t.getText(0, t.characterCount)
                if content:
                    out.append(content)
            except Exception:
                continue
        return out

    def wait_for_text(self, text, timeout=10, root=None):
        """Waits until `text` is part of a name or text shown in the program."""
        try:
            return wait_until(lambda: any(text in t for t in self.texts(root)), timeout, f"the text {text!r}")
        except ScenarioFailure as e:
            raise ScenarioFailure(f"{e}; the program shows: {self.texts(root)!r}") from None

    def press(self, node, action=None):
        """Runs the node's action (a button's "click", a check box's "toggle"...) as a screen
        reader would; `action` names one, else the first."""
        a = node.queryAction()
        names = [a.getName(i) for i in range(a.nActions)]
        # Read before the action: a control whose press closes its page is gone afterwards.
        label = node.name
        check(names, f"{node.getRoleName()} {label!r} has no action")
        index = names.index(action) if action else 0
        check(a.doAction(index), f"{names[index]} on {label!r} was refused")

    def click(self, node, button=1):
        """Clicks the middle of the node with the real pointer (`button` 3: a right click)."""
        import pyatspi
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(e.width > 0 and e.height > 0, f"{node.name!r} has no area on screen")
        self.x(["xdotool", "mousemove", "--sync", str(e.x + e.width // 2), str(e.y + e.height // 2),
                "click", str(button)])

    def drag(self, source, target, steps=12):
        """Drags with the real pointer from the middle of one node onto the middle of another, in
        small steps as a hand would (a toolkit drag starts only once the pointer has moved)."""
        import pyatspi
        a = source.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        b = target.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x0, y0 = a.x + a.width // 2, a.y + a.height // 2
        x1, y1 = b.x + b.width // 2, b.y + b.height // 2
        self.x(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1"])
        for i in range(1, steps + 1):
            self.x(["xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * i // steps),
                    str(y0 + (y1 - y0) * i // steps)])
            self.x(["xdotool", "sleep", "0.05"])
        self.x(["xdotool", "mouseup", "1"])

    def focus(self, node):
        check(node.queryComponent().grabFocus(), f"{node.name!r} does not take the focus")

    def type_text(self, text, node=None):
        """Types `text` with the keyboard into `node` (focused first) or the focused control."""
        if node is not None:
            self.focus(node)
        r = self.x(["xdotool", "type", "--delay", "20", "--", text])
        check(r.returncode == 0, "typing failed: " + r.stderr)

    def key(self, *keys):
        """Presses keys by X name: key("Return"), key("ctrl+a", "BackSpace")."""
        r = self.x(["xdotool", "key", "--delay", "30", "--"] + list(keys))
        check(r.returncode == 0, "key press failed: " + r.stderr)

    def read_clipboard(self, timeout=10):
        """The text on the display's CLIPBOARD selection (None when it holds none), read by a
        small GTK client of its own on this display, as another program pasting would."""
        script = ("import json, gi\n"
                  "gi.require_version('Gtk', '3.0')\n"
                  "from gi.repository import Gtk, Gdk\n"
                  "Gtk.init(None)\n"
                  "print(json.dumps(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()))\n")
        r = subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True, text=True,
                           env=self.desktop.env(), timeout=timeout)
        check(r.returncode == 0, "reading the clipboard failed: " + r.stderr)
        return json.loads(r.stdout.strip().splitlines()[-1])


def wheel_towards(s, node):
    """One turn of the mouse wheel over the window towards `node`, for nodes that take no focus."""
    import pyatspi
    frame = s.find_all("frame", "Kestrova")[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    wheel = "4" if e.height > 0 and e.y < frame.y + 60 else "5"
    s.x(["xdotool", "mousemove", "--sync", str(frame.x + frame.width // 2), str(frame.y + frame.height // 2),
         "click", wheel])


def in_window(s, node):
    import pyatspi
    frame = s.find_all("frame", "Kestrova")[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.width > 0 and e.height > 0 and frame.x <= e.x and e.x + e.width <= frame.x + frame.width and
            frame.y + 60 <= e.y and e.y + e.height <= frame.y + frame.height - 70)


def _scrolling_find(self, role=None, name=None, root=None, timeout=10, showing=True):
    """Session.find for pages taller than the window that follow the keyboard focus: a control
    outside the window is given the focus (or the wheel turned towards it) until it shows."""
    def one():
        found = self.find_all(role, name, root, showing)
        check(len(found) <= 1, f"{len(found)} nodes match role {role!r} and name {name!r}")
        if found:
            return found[0]
        if showing:
            hidden = [n for n in self.find_all(role, name, root, False) if n.getRoleName() != "label"]
            if hidden:
                import pyatspi
                # The tree keeps the showing state a node had before the page scrolled; a node
                # the window shows in full is what the user sees.
                for n in hidden:
                    if n.getState().contains(pyatspi.STATE_FOCUSED) or in_window(self, n):
                        return n
                # Focus scrolls a control into view; one that takes no focus needs the wheel.
                if not hidden[0].queryComponent().grabFocus():
                    wheel_towards(self, hidden[0])
                time.sleep(0.2)
        return None
    try:
        return wait_until(one, timeout, f"a {role or 'node'} named {name!r}")
    except ScenarioFailure as e:
        seen = [(n.getRoleName(), n.name, n.getState().getStates()) for n in self.find_all(None, name, root, False)]
        raise ScenarioFailure(f"{e}; nodes of that name: {seen!r}") from None


def use_scrolling_find():
    """Makes Session.find bring controls outside the window into view (see _scrolling_find)."""
    Session.find = _scrolling_find


class Run:
    """What a scenario gets: the build, where its files go, and sessions on fresh profiles."""

    def __init__(self, build_dir, artifacts, keep):
        self.build_dir = os.path.abspath(build_dir)
        self.artifacts = os.path.abspath(artifacts)
        self.keep = keep
        # A screenshot or log left by an earlier run must not pass for this run's.
        if os.path.isdir(self.artifacts):
            for f in os.listdir(self.artifacts):
                if f.endswith((".png", ".log")):
                    os.remove(os.path.join(self.artifacts, f))
        self.root = tempfile.mkdtemp(prefix="ksv-e2e-")
        if not keep:
            _temporary.append(self.root)
        self._profiles = 0
        self._sessions = 0
        self._desktop = None
        self._notifications = None
        self._infer = None
        self._keyring = None
        self._sync = None
        self._clock = None
        self.screen = "1600x1000x24"  # set before the first session to change it

    @property
    def clock(self):
        """This scenario's pinned clock (a Clock from KSV_E2E_NOW and KSV_E2E_ZONE, else 10:00
        UTC today), made at the first use so that every session of the scenario shares its
        offset. Without libfaketime the scenario is skipped."""
        if self._clock is None:
            if not Clock.available():
                print("skipped: not installed: faketime")
                sys.exit(SKIP)
            self._clock = Clock()
        return self._clock

    def profile(self):
        """A fresh, empty home; seed it before starting a session on it."""
        self._profiles += 1
        return Profile(os.path.join(self.root, f"home{self._profiles}"), self.build_dir, lambda: self._clock)

    def desktop(self):
        """The desktop of this scenario, started at the first call."""
        if self._desktop is None:
            self._desktop = Desktop(self.root, self.screen)
        return self._desktop

    def notification_server(self):
        """The recording notification server on this scenario's desktop, started at the first call;
        its record is `notifications.jsonl` in the artifacts folder."""
        if self._notifications is None:
            os.makedirs(self.artifacts, exist_ok=True)
            self._notifications = NotificationServer(self.desktop(), os.path.join(self.artifacts, "notifications.jsonl"))
        return self._notifications

    def infer_server(self):
        """The local inference server (InferServer), started at the first call and ended with the
        desktop; point a profile at it with `profile.set_infer_server(run.infer_server().url)`."""
        if self._infer is None:
            self._infer = InferServer(self.desktop(), self.build_dir)
        return self._infer

    def keyring(self):
        """The private keyring (Keyring) on this scenario's desktop, started at the first call."""
        if self._keyring is None:
            self._keyring = Keyring(self.desktop())
        return self._keyring

    def sync_servers(self):
        """ksv_test_servers (SyncServers) on this scenario's desktop, started at the first call,
        its request log `sync-requests.jsonl` in the artifacts folder. `stop()` ends it."""
        if self._sync is None:
            os.makedirs(self.artifacts, exist_ok=True)
            log = os.path.join(self.artifacts, "sync-requests.jsonl")
            if os.path.exists(log):
                os.remove(log)
            self._sync = SyncServers(self.desktop(), self.build_dir, log)
        return self._sync

    def sync_peer(self, profile, *command, timeout=60):
        """Runs one command of ksv_sync_peer on `profile` (its database and preference file, its
        secrets in the scenario's keyring) against the sync servers; its JSON answer."""
        servers = self.sync_servers()
        self.keyring()
        program = os.path.join(self.build_dir, "out", "tests", "ksv_sync_peer")
        check(os.access(program, os.X_OK), f"{program} is not built")
        argv = [program, "--home", os.path.dirname(database_path(profile.home)), "--prefs",
                preferences_path(profile.home), "--account", servers.account_url, "--sync", servers.sync_url]
        env = {**self.desktop().env(), **profile_env(profile.home)}
        done = subprocess.run(argv + list(command), capture_output=True, text=True, env=env, timeout=timeout)
        lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
        answer = json.loads(lines[-1]) if lines else {}
        check(done.returncode == 0, f"ksv_sync_peer {command[0]} failed ({done.returncode}): {done.stdout}{done.stderr}")
        return answer

    def sync_profile(self, profile, transfer="full-upload"):
        """Signs `profile` in at the sync servers, registers it and gives it its baseline by a full
        transfer (`transfer`: "full-upload" or "full-download"), as the account page would; the
        profile's database must exist."""
        servers = self.sync_servers()
        db = sqlite3.connect(database_path(profile.home))
        try:
            with db:
                for identity, url in (("syncServer", servers.sync_url), ("accountServer", servers.account_url)):
                    changed = db.execute("UPDATE devices SET uri = ? WHERE identity = ?", (url, identity)).rowcount
                    check(changed == 1, f"the database has {changed} {identity} rows")
        finally:
            db.close()
        self.sync_peer(profile, "signin", servers.user, servers.password)
        self.sync_peer(profile, "enable-sync")
        done = self.sync_peer(profile, transfer)
        check(done.get("success") is True, f"the first {transfer} failed: {done}")

    def session(self, profile=None, args=(), env=None, program=None, clock=None):
        """The program started on `profile` (else a fresh one) with extra arguments and
        environment (for example {"LANG": "zh_CN.UTF-8"}). Sessions follow one another on the
        same desktop, so a scenario can start the program again on the profile it left.
        `program` (an argument list) starts another program in its place: the helper's own
        scenario uses a small window of its own. `clock` (a Clock, or True for run.clock) runs
        the program on that pinned clock; `env` still has the last word."""
        self._sessions += 1
        name = "kestrova" if self._sessions == 1 else f"kestrova-{self._sessions}"
        if clock is True:
            clock = self.clock
        if clock is not None:
            env = {**clock.env(), **(env or {})}
        return Session(self.desktop(), self.build_dir, self.artifacts, profile or self.profile(), args, env,
                       program, name)

    def cleanup(self):
        if self._desktop is not None:
            self._desktop.stop(self.artifacts, self.keep)
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)


def _kill_everything():
    for p in list(_live):
        try:
            os.killpg(p.popen.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _start_watchdog(timeout):
    """Ends the scenario, and every process it started, on TERM or INT or after `timeout` seconds,
    even while the main thread is stuck in a call into the accessibility bus (where Python's own
    signal handlers would never run)."""
    watched = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, watched)

    def watch():
        got = signal.sigtimedwait(watched, timeout)
        if got is None:
            print(f"the scenario took longer than {timeout:g} s; where it was:", file=sys.stderr, flush=True)
        else:
            print(f"stopped by signal {got.si_signo}; where it was:", file=sys.stderr, flush=True)
        faulthandler.dump_traceback(file=sys.stderr, all_threads=True)
        _kill_everything()
        for d in _temporary:
            shutil.rmtree(d, ignore_errors=True)
        os._exit(1)
    threading.Thread(target=watch, name="watchdog", daemon=True).start()


def main(scenario):
    """Runs `scenario(run)` and exits: 0 passed, 1 failed, 77 skipped (a tool is missing)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the private homes and logs")
    parser.add_argument("--timeout", type=float, default=200, help="seconds before the scenario is ended")
    options = parser.parse_args()

    missing = missing_tools()
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        sys.exit(SKIP)

    _start_watchdog(options.timeout)
    if os.environ.get("KSV_E2E_NOW"):
        # A run at a shifted instant keeps the files of the ordinary run beside its own.
        options.artifacts += "-shifted"
    run = Run(options.build_dir, options.artifacts, options.keep or os.environ.get("KSV_E2E_KEEP") == "1")
    started = time.monotonic()
    try:
        scenario(run)
    except Exception:
        traceback.print_exc()
        print(f"failed; logs and screenshots in {run.artifacts}")
        sys.exit(1)
    finally:
        run.cleanup()
    print(f"passed in {time.monotonic() - started:.1f} s; files in {run.artifacts}")
    sys.exit(0)
