"""Quick add on My Day as a user meets it, on Monday 14 December 2026 at 10:00 (libfaketime).

Light profile: "Buy milk" typed in the sheet opened from the "Add a Task" bar survives Escape: the
bar shows it (in italics, seen on the screenshots: the accessibility tree does not tell a
button's font) and the sheet opens on it again. With 30 minutes, the reminder, a start
time of 15:00 and the progress account chosen, Add stores it before the first open entry of the
day (in the list and by its order key), books it on the account (its log row and totals) and
arms its reminder (the notification id on its row). The header's shortcut menu offers the stored
shortcut; picking it fills the draft, which the bar shows after Escape.
Dark profile: My Day with the bar, and the sheet.
Screenshots of every step in the artifacts folder."""
import datetime
import json
import os
import shutil
import sys
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = e2e.FAKETIME_LIBRARY
ACCOUNT = uuid.uuid4().bytes
ACCOUNT_NAME = "Errands"


def clock_env():
    """The program on NOW, its own fixed instant (the day names in the screenshots are fixed)."""
    return e2e.Clock(NOW).env()


def seeded_profile(run, mode):
    """A done task, then two open ones on the day; a shortcut task on another day; one account."""
    profile = run.profile()
    ms = int(NOW.timestamp() * 1000)
    profile.create_database([(
        "INSERT INTO task_progress_situations (uuid, updated_at, created_at, name, desc, duration, times,"
        " mode, seq, deleted) VALUES (?, ?, ?, ?, '', 0, 0, 'time', 1024, 0)", (ACCOUNT, ms, ms, ACCOUNT_NAME))])
    day = DAY.isoformat()
    ids = profile.add_tasks([{"content": "Water the plants", "date": day, "done": True, "seq": 1024},
                             {"content": "Morning run", "date": day, "seq": 2048},
                             {"content": "Call the bank", "date": day, "seq": 3072},
                             {"content": "Stretch for ten minutes", "date": "2026-12-01", "seq": 1024}])
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False,
                               "ksvTaskShortcuts": [ids[3]]})
    return profile


def open_sheet(s, bar_name):
    s.press(s.find("push button", bar_name, timeout=10))
    return s.find("dialog", "New Task", timeout=10)


def close_sheet(s):
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all("dialog", "New Task", showing=True), 10, "the sheet to close")


def sheet_text(s, sheet):
    field = s.find("text", "What needs to be done?", root=sheet, timeout=10)
    t = field.queryText()
    return field, t.getText(0, t.characterCount)


def reminder_switch(s, sheet):
    def found():
        nodes = [n for n in s.find_all(None, "Reminder", root=sheet, showing=True)
                 if n.getRoleName() in ("toggle button", "switch", "check box")]
        return nodes[0] if len(nodes) == 1 else None
    return e2e.wait_until(found, 10, "the reminder switch")


def open_day_order(s):
    return [r[0] for r in s.query(
        "SELECT content FROM independent_tasks WHERE local_date = ? AND deleted = 0 AND parent_id IS NULL"
        " ORDER BY seq", (DAY.isoformat(),))]


def listed_order(s, contents):
    """The tasks of `contents` in the order the day's list shows them, top to bottom."""
    import pyatspi
    places = {}
    for text in contents:
        nodes = s.find_all("label", text, showing=True)
        e2e.check(len(nodes) == 1, f"{len(nodes)} rows show {text!r}")
        places[text] = nodes[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
    return sorted(contents, key=places.get)


def light_run(run):
    profile = seeded_profile(run, 1)
    run.notification_server()
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("push button", "Monday, December 14", timeout=20)
        s.wait_for_text("Morning run", timeout=10)
        s.find("push button", "Add a Task", timeout=10)
        s.screenshot("my-day-bar-light.png")

        # Escape keeps what was typed: the bar shows it in italics and the sheet opens on it.
        sheet = open_sheet(s, "Add a Task")
        field, _ = sheet_text(s, sheet)
        s.type_text("Buy milk", field)
        e2e.wait_until(lambda: sheet_text(s, sheet)[1] == "Buy milk", 10, "the typed text in the sheet")
        s.screenshot("sheet-light.png")
        close_sheet(s)
        s.find("push button", "Buy milk", timeout=10)
        s.screenshot("bar-draft-light.png")
        sheet = open_sheet(s, "Buy milk")
        e2e.check(sheet_text(s, sheet)[1] == "Buy milk", f"the sheet reopened on {sheet_text(s, sheet)[1]!r}")

        # 30 minutes, the reminder, 15:00 and the account.
        s.press(s.find("push button", "Duration", root=sheet, timeout=10))
        s.press(s.find("push button", "30min", timeout=10))
        s.screenshot("duration-light.png")
        s.press(s.find("push button", "Confirm", timeout=10))
        s.press(reminder_switch(s, sheet))
        s.press(s.find("push button", "Start Time", root=sheet, timeout=10))
        hour = s.find("spin button", "Hour", timeout=10)
        s.focus(hour)
        s.key("ctrl+a")
        s.type_text("15")
        s.key("Tab")
        s.screenshot("start-time-light.png")
        s.press(s.find("push button", "OK", timeout=10))
        s.press(s.find("push button", "Progress Account", root=sheet, timeout=10))
        s.click(s.find("list item", ACCOUNT_NAME, timeout=10))
        e2e.wait_until(lambda: not s.find_all("list item", ACCOUNT_NAME, showing=True), 10, "the choice to close")
        s.screenshot("sheet-filled-light.png")
        s.press(s.find("push button", "Add", root=sheet, timeout=10))
        e2e.wait_until(lambda: not s.find_all("dialog", "New Task", showing=True), 10, "the sheet to close")

        # Before the first open entry: after the done one, before the two open ones.
        expected = ["Water the plants", "Buy milk", "Morning run", "Call the bank"]
        e2e.wait_until(lambda: open_day_order(s) == expected or None, 10, "the new task on the day")
        s.find("label", "Buy milk", timeout=10)
        e2e.wait_until(lambda: listed_order(s, expected) == expected or None, 10,
                       f"the list to show {expected!r}")
        row = s.query("SELECT uuid, local_time, style, progress_id, notification_id FROM independent_tasks"
                      " WHERE content = 'Buy milk'")
        e2e.check(len(row) == 1, f"{len(row)} tasks hold 'Buy milk'")
        task_uuid, start, style, progress, _ = row[0]
        e2e.check(start == "15:00:00", f"the task starts at {start!r}")
        e2e.check(progress == ACCOUNT, "the task is not on the chosen account")
        kept = json.loads(style or "{}")
        e2e.check(kept.get("time_taken") == "0:30:00" and kept.get("reminder") is True,
                  f"the task's style is {style!r}")
        # One booking of its 30 minutes and one time, under the reason the sheet's chip showed.
        bookings = s.query("SELECT delta4duration, delta4times, reason FROM task_progress_logs WHERE progress_id = ?",
                           (ACCOUNT,))
        e2e.check(bookings == [(1_800_000, 1, "proposed")], f"the account's bookings are {bookings!r}")
        sums = s.query("SELECT duration_sum, times_sum FROM task_progress_situations WHERE uuid = ?", (ACCOUNT,))
        e2e.check(sums == [(1_800_000, 1)], f"the account's totals are {sums!r}")
        e2e.wait_until(lambda: s.query("SELECT notification_id FROM independent_tasks WHERE uuid = ?",
                                       (task_uuid,))[0][0] is not None, 10, "the task's reminder to be armed")
        # The added draft is gone: the bar invites a new task again.
        s.find("push button", "Add a Task", timeout=10)
        s.screenshot("added-light.png")

        # The stored shortcut fills the draft.
        sheet = open_sheet(s, "Add a Task")
        s.click(s.find("toggle button", "Task shortcuts", root=sheet, timeout=10))
        s.screenshot("shortcuts-light.png")
        s.press(s.find("push button", "Stretch for ten minutes", timeout=10))
        e2e.wait_until(lambda: sheet_text(s, sheet)[1] == "Stretch for ten minutes", 10,
                       "the shortcut's text in the sheet")
        close_sheet(s)
        s.find("push button", "Stretch for ten minutes", timeout=10)
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile = seeded_profile(run, 2)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Morning run", timeout=20)
        s.find("push button", "Add a Task", timeout=10)
        s.screenshot("my-day-bar-dark.png")
        sheet = open_sheet(s, "Add a Task")
        field, _ = sheet_text(s, sheet)
        s.type_text("Buy milk", field)
        s.screenshot("sheet-dark.png")
        close_sheet(s)
        s.find("push button", "Buy milk", timeout=10)
        s.screenshot("bar-draft-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    if not os.path.exists(FAKETIME_LIBRARY):
        print("skipped: not installed: faketime")
        sys.exit(e2e.SKIP)
    light_run(run)
    dark_run(run)


e2e.main(scenario)
