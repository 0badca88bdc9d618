"""A database file the program cannot open: a file that is not a database, and one written by a
newer version (user_version 999). Each time the program shows a window that says what is wrong
with which file, that it was left unchanged and where it is; Quit ends the program, and the file
is byte for byte as it was. A `--quick-add` start on such a file shows the same page in place of
the small add window. The pages are shot, in the light and in the dark theme."""

import os
import sqlite3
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


e2e.main(scenario)
