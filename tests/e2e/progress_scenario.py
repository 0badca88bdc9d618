"""Progress tracking as a user keeps it in the main window: "Reading" created as a Time account
from the empty list, 30 minutes booked with "+" and saved ("Ahead 30min"), a second account, the
whole balance transferred to it (the confirmation reads "30min → 0s" and "0s → 30min"), the
change log opened from the recent changes, and the limit notice at the eleventh account.
Screenshots of the list, the editor and the transfer confirmation, in light and dark."""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

LIMIT = "ProgressLimitExceededException: exceeded limit"


def accounts(s):
    """(name, mode, duration in ms, deleted) of every account, in key order."""
    return s.query("SELECT name, mode, duration, deleted FROM task_progress_situations ORDER BY seq")


def add_account(s, name, mode="Time", shot=None):
    s.press(s.find("push button", "Add Progress Account", timeout=15))
    sheet = s.find("dialog", "Add", timeout=10)
    s.type_text(name, s.find("text", "Name", root=sheet, timeout=10))
    s.press(s.find("radio button", mode, root=sheet, timeout=5))
    if shot:
        s.screenshot(shot)
    s.press(s.find("push button", "Add", root=sheet, timeout=5))


def open_account(s, name):
    s.press(s.find("push button", name, timeout=15))
    s.find("text", "Name", timeout=15)


def scenario_light(run, profile):
    with run.session(profile, args=["--route", "/progress"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("0 Progress Account", timeout=20)
        add_account(s, "Reading", shot="new-account-light.png")
        s.find("push button", "Reading", timeout=15)
        s.wait_for_text("1 Progress Account", timeout=10)
        e2e.check([row[:2] for row in accounts(s)] == [("Reading", "time")], f"stored: {accounts(s)!r}")

        open_account(s, "Reading")
        s.press(s.find("push button", "+", timeout=10))
        picker = s.find("dialog", "Duration", timeout=10)
        s.press(s.find("push button", "30min", root=picker, timeout=5))
        s.press(s.find("push button", "Confirm", root=picker, timeout=5))
        s.wait_for_text("Ahead", timeout=10)
        s.wait_for_text("30min", timeout=10)
        s.press(s.find("push button", "Save", timeout=5))
        e2e.wait_until(lambda: accounts(s)[0][2] == 30 * 60 * 1000, 10, "30 minutes stored on Reading")
        s.find("push button", "Reading", timeout=15)
        s.wait_for_text("Ahead 30min", timeout=10)
        s.screenshot("list-light.png")

        add_account(s, "Writing")
        s.find("push button", "Writing", timeout=15)
        open_account(s, "Reading")
        s.wait_for_text("Ahead", timeout=10)
        s.screenshot("editor-light.png")
        s.press(s.find("push button", "Balance Transfer", timeout=10))
        s.click(s.find("list item", "Writing", timeout=10))
        s.press(s.find("push button", "Transfer All", timeout=10))
        confirm = s.find("dialog", "Balance Transfer", timeout=10)
        s.find(None, "Reading: 30min → 0s", root=confirm, timeout=5)
        s.find(None, "Writing: 0s → 30min", root=confirm, timeout=5)
        s.screenshot("transfer-light.png")
        s.press(s.find("push button", "Confirm", root=confirm, timeout=5))
        e2e.wait_until(lambda: [row[2] for row in accounts(s)] == [0, 30 * 60 * 1000], 10,
                       "the balance moved to Writing")
        transfers = s.query("SELECT COUNT(*) FROM task_progress_logs WHERE reason = 'transfer'")[0][0]
        e2e.check(transfers == 2, f"{transfers} transfer log entries, not one per account")

        # The fresh editor of the source after the transfer; its recent changes lead to the log.
        s.press(s.find("push button", "Recent Changes", timeout=15))
        e2e.wait_until(lambda: any(t in ("Change Log", "Progress Log") for t in s.texts()), 15,
                       "the change log page's title")
        s.screenshot("change-log-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly")


def fill_to_limit(profile):
    """Eight more accounts beside the two, written as copies of the first row."""
    db = sqlite3.connect(e2e.database_path(profile.home))
    try:
        for n in range(8):
            db.execute("CREATE TEMP TABLE copied AS SELECT * FROM task_progress_situations ORDER BY seq LIMIT 1")
            db.execute("UPDATE copied SET uuid = randomblob(16), name = ?, seq = seq + ?",
                       (f"Account {n + 3}", (n + 3) * 1024 * 1024))
            db.execute("INSERT INTO task_progress_situations SELECT * FROM copied")
            db.execute("DROP TABLE copied")
        db.commit()
    finally:
        db.close()


def scenario_dark(run, profile):
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 2})
    fill_to_limit(profile)
    with run.session(profile, args=["--route", "/progress"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("10 Progress Account", timeout=20)
        s.screenshot("list-dark.png")
        add_account(s, "Eleventh")
        s.wait_for_text(LIMIT, timeout=10)
        s.screenshot("limit-dark.png")
        e2e.check(len(accounts(s)) == 10, f"{len(accounts(s))} accounts stored at the limit")
        open_account(s, "Writing")
        s.press(s.find("push button", "Balance Transfer", timeout=10))
        s.click(s.find("list item", "Reading", timeout=10))
        s.press(s.find("push button", "Transfer All", timeout=10))
        confirm = s.find("dialog", "Balance Transfer", timeout=10)
        s.find(None, "Writing: 30min → 0s", root=confirm, timeout=5)
        s.screenshot("transfer-dark.png")
        s.press(s.find("push button", "Cancel", root=confirm, timeout=5))
        s.find("text", "Name", timeout=10)
        s.screenshot("editor-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly")


def scenario(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1})
    scenario_light(run, profile)
    scenario_dark(run, profile)


e2e.main(scenario)
