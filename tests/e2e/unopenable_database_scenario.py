"""A database file the program cannot open: a file that is not a database, and one written by a
newer version (user_version 999). Each time the program shows a window that says what is wrong
with which file, that it was left unchanged and where it is; Quit ends the program, and the file
is byte for byte as it was. A `--quick-add` start on such a file shows the same page in place of
the small add window. The pages are shot, in the light and in the dark theme.

A current database in write-ahead mode whose folder is seen through a read-only mount cannot be
read either (its log index cannot be made beside it): the page names the folder. Root writes
whatever a folder's mode says, so the folder is a small tmpfs remounted read-only, in a mount
namespace of this scenario's own; where the machine allows no mounts, that case is skipped with
a message."""

import ctypes
import os
import sqlite3
import subprocess
import time

import kestrova_e2e as e2e


def not_a_database(path):
    with open(path, "wb") as f:
        f.write(b"These are my notes, not a database.\n" * 200)


def newer_schema(path):
    db = sqlite3.connect(path)
    try:
        db.execute("CREATE TABLE later_things (id INTEGER PRIMARY KEY)")
        db.execute("PRAGMA user_version = 999")
        db.commit()
    finally:
        db.close()


CASES = [
    ("not-a-database", not_a_database, "is not a Kestrova database", 1, []),
    ("newer-schema", newer_schema, "was written by a newer version of Kestrova", 2, []),
    ("quick-add-not-a-database", not_a_database, "is not a Kestrova database", 2, ["--quick-add"]),
]


CLONE_NEWNS = 0x00020000


def own_mount_namespace():
    """Moves this process (and the program it starts) into a mount namespace of its own whose
    mounts nothing outside sees; the reason it cannot, or None."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        return "no mount namespace of its own: " + os.strerror(ctypes.get_errno())
    done = subprocess.run(["mount", "--make-rprivate", "/"], capture_output=True, text=True)
    if done.returncode != 0:
        return "mounts cannot be made private: " + done.stderr.strip()
    return None


def read_only_mount_case(run, clock):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": 1,
                               "settings_auto_generate_tasks": False, **clock.preferences()})
    profile.add_tasks([{"content": "Read the meter", "date": clock.today().isoformat(), "seq": 1024}])
    path = e2e.database_path(profile.home)
    folder = os.path.dirname(path)
    db = sqlite3.connect(path)
    try:
        mode = db.execute("PRAGMA journal_mode").fetchone()[0]
    finally:
        db.close()
    e2e.check(mode == "wal", f"the program's database is in {mode} mode, not write-ahead")
    with open(path, "rb") as f:
        before = f.read()
    why = own_mount_namespace()
    if why is None:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", folder], capture_output=True,
                              text=True)
        why = None if done.returncode == 0 else "no tmpfs may be mounted: " + done.stderr.strip()
    if why is not None:
        print(f"SKIPPED read-only-mount: a read-only mount cannot be made here: {why}")
        return
    try:
        # The file as the program left it, on the mount that hides the folder's own contents.
        with open(path, "wb") as f:
            f.write(before)
        done = subprocess.run(["mount", "-o", "remount,ro", folder], capture_output=True, text=True)
        e2e.check(done.returncode == 0, f"the tmpfs could not be made read-only: {done.stderr.strip()}")
        with run.session(profile, clock=clock) as s:
            s.wait_for_text("The folder of the file kestrova.db cannot be written", timeout=10)
            s.wait_for_text("The file was left unchanged.", timeout=5)
            s.wait_for_text(path, timeout=5)
            shown = s.texts()
            e2e.check(not any("could not be opened" in t for t in shown),
                      f"read-only-mount: the bare text was shown: {shown!r}")
            s.screenshot("read-only-mount.png")
            s.press(s.find("push button", "Quit", timeout=5))
            status = s.wait_exit(10)
            e2e.check(status == 0, f"read-only-mount: Quit ended the program with status {status}")
        with open(path, "rb") as f:
            e2e.check(f.read() == before, "read-only-mount: the database file was changed")
    finally:
        subprocess.run(["umount", "-l", folder], capture_output=True)


def scenario(run):
    clock = run.clock
    for name, make, problem, theme, args in CASES:
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": theme,
                                   **clock.preferences()})
        path = e2e.database_path(profile.home)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        make(path)
        with open(path, "rb") as f:
            before = f.read()
        with run.session(profile, clock=clock, args=args) as s:
            started = time.monotonic()
            s.wait_for_text(problem, timeout=5)
            s.wait_for_text("The file was left unchanged.", timeout=5)
            s.wait_for_text(path, timeout=5)
            quit_button = s.find("push button", "Quit", timeout=5)
            e2e.check(time.monotonic() - started < 5, f"{name}: the error page took more than 5 s")
            e2e.check(not s.find_all("frame", "Quick Add"), f"{name}: the small add window came up")
            s.screenshot(f"{name}.png")
            s.press(quit_button)
            status = s.wait_exit(10)
            e2e.check(status == 0, f"{name}: Quit ended the program with status {status}")
        with open(path, "rb") as f:
            e2e.check(f.read() == before, f"{name}: the database file was changed")
        for extra in ("-wal", "-journal"):
            e2e.check(not os.path.exists(path + extra) or os.path.getsize(path + extra) == 0,
                      f"{name}: a {extra} file was left beside the database")
    # Last: it moves the scenario into a mount namespace of its own.
    read_only_mount_case(run, clock)


e2e.main(scenario)
