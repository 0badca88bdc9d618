"""The user's data file and time zone.

Data file: a task added on My Day (Import tasks) is in a copy of kestrova.db alone, taken after
the window was closed: the write-ahead log was folded into the file at the clean close.

Zone: started where the desktop names no zone (TZDIR leads to an empty zone database, so TZ,
/etc/localtime and /etc/timezone name nothing it knows, and the test desktop has no timedate1),
the run falls back to Pacific/Honolulu; changing the language in Settings stores the language
and no zone. Started again where TZ names Europe/Berlin, the program takes and stores Berlin.
The preference file never holds "Pacific/Honolulu"."""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def clock_env():
    """The environment that runs the program on NOW (the harness's pinned clock)."""
    return e2e.Clock(NOW).env()


def stored(profile):
    path = e2e.preferences_path(profile.home)
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def data_file_run(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    profile.add_tasks([{"content": "Morning run", "date": DAY.isoformat(), "seq": 1024}])
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Morning run", timeout=20)
        s.click(s.find("push button", "More", timeout=10))
        s.press(s.find("menu item", "Import tasks", timeout=10))
        field = s.find("text", None, root=s.find("dialog", "Import Tasks", timeout=10), timeout=10)
        s.type_text("Call the plumber", field)
        s.press(s.find("push button", "Import"))
        s.find("label", "Call the plumber", timeout=10)
        database = e2e.database_path(profile.home)
        wal = database + "-wal"
        e2e.check(os.path.exists(wal) and os.path.getsize(wal) > 0, "the running program keeps no write-ahead log")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
    e2e.check(not os.path.exists(wal) or os.path.getsize(wal) == 0,
              f"the write-ahead log still holds {os.path.getsize(wal)} bytes after the clean close")
    with tempfile.TemporaryDirectory() as elsewhere:
        copy = os.path.join(elsewhere, "copy.db")
        shutil.copyfile(database, copy)
        counted = subprocess.run(["sqlite3", copy, "select count(*) from independent_tasks "
                                  "where content = 'Call the plumber' and deleted = 0"],
                                 capture_output=True, text=True, timeout=30)
        e2e.check(counted.returncode == 0, "sqlite3 could not read the copy: " + counted.stderr)
        e2e.check(counted.stdout.strip() == "1", f"the copy of kestrova.db counts {counted.stdout.strip()!r} tasks")


def zone_run(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1})
    never_fallback = lambda: e2e.check(stored(profile).get("settings_timezone") != "Pacific/Honolulu",  # noqa: E731
                                       "the fallback zone was stored")
    with tempfile.TemporaryDirectory() as empty_zones:
        with run.session(profile, args=["--route", "/settings"], env={"TZDIR": empty_zones, "TZ": ""}) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Language & Region", timeout=20)
            s.wait_for_text("Pacific/Honolulu", timeout=10)
            never_fallback()
            s.press(s.find("toggle button", "Language", timeout=10))
            s.press(s.find("radio button", "Español", timeout=10))
            e2e.wait_until(lambda: stored(profile).get("settings_locale") == "es", 10, "the language stored")
            s.wait_for_text("Idioma y región", timeout=10)
            never_fallback()
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
        never_fallback()
        e2e.check("settings_timezone" not in stored(profile), f"a zone was stored: {stored(profile)!r}")

    with run.session(profile, args=["--route", "/settings"], env={"TZ": "Europe/Berlin"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Idioma y región", timeout=20)
        s.wait_for_text("Europe/Berlin", timeout=10)
        e2e.wait_until(lambda: stored(profile).get("settings_timezone") == "Europe/Berlin", 10,
                       "the desktop's zone stored")
        s.screenshot("zone-from-desktop.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
    never_fallback()
    # The fallback run's language stays: the zone question changed nothing else.
    e2e.check(stored(profile).get("settings_locale") == "es", f"the language is {stored(profile)!r}")


def scenario(run):
    if not os.path.exists(FAKETIME_LIBRARY) or shutil.which("sqlite3") is None:
        print("skipped: not installed: faketime or sqlite3")
        sys.exit(e2e.SKIP)
    data_file_run(run)
    zone_run(run)


e2e.main(scenario)
