"""A database file the program may read but not write. At start the main window says so in a
standing notice (why, which file, where), shows the stored tasks all the same, and a task added
then is refused in the program's own words, never SQLite's, in the sheet that stays open with it;
the file stays byte for byte as it was. Light and dark are shot.

A non-root user gets a file without write permission, as a user would; root writes whatever the
mode says, so as root the development build's switch opens the file for reading only, which is
how SQLite opens a file it may not write."""
import os
import stat

import kestrova_e2e as e2e

TASK = "Read the meter"
NEW_TASK = "Water the fern"


def scenario(run):
    clock = run.clock
    for theme, mode in (("light", 1), ("dark", 2)):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": mode,
                                   "settings_auto_generate_tasks": False, **clock.preferences()})
        profile.add_tasks([{"content": TASK, "date": clock.today().isoformat(), "seq": 1024}])
        path = e2e.database_path(profile.home)
        env = {}
        if os.geteuid() == 0:
            env["KESTROVA_DATABASE_READ_ONLY"] = "1"
        else:
            os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        with open(path, "rb") as f:
            before = f.read()
        with run.session(profile, clock=clock, env=env) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Changes are not saved: the data file kestrova.db is read-only", timeout=10)
            s.wait_for_text(path, timeout=5)
            s.wait_for_text(TASK, timeout=10)
            s.screenshot(f"read-only-notice-{theme}.png")

            s.press(s.find("push button", "Add a Task", timeout=10))
            sheet = s.find("dialog", "New Task", timeout=10)
            s.type_text(NEW_TASK, s.find("text", "What needs to be done?", root=sheet, timeout=10))
            s.press(s.find("push button", "Add", root=sheet, timeout=10))
            s.wait_for_text("The change was not saved: the data file kestrova.db is read-only.", timeout=10)
            s.screenshot(f"read-only-refused-{theme}.png")
            shown = s.texts()
            e2e.check(not any("readonly database" in t for t in shown),
                      f"SQLite's words reached the screen: {[t for t in shown if 'readonly' in t]!r}")
            e2e.check(s.running(), "the program ended after the refused write:\n" + s.log())
            # The sheet stays open with its text after the refusal; Escape keeps it as a draft.
            s.key("Escape")
            e2e.wait_until(lambda: not s.find_all("dialog", "New Task", showing=True), 10, "the sheet to close")
            s.close_window()
            status = s.wait_exit(15)
            e2e.check(status == 0, f"the program ended with status {status}:\n{s.log()}")
        with open(path, "rb") as f:
            e2e.check(f.read() == before, f"{theme}: the read-only database file was changed")
        if os.geteuid() != 0:
            os.chmod(path, stat.S_IRUSR | stat.S_IWUSR)


e2e.main(scenario)
