"""My Day's page as a user meets it, on Monday 14 December 2026 (the program's clock is moved
there with libfaketime, so the day and its names are the same on every run).

Light profile: a countdown that ran out before the program started shows its name in a bar
after the page's first frame; the title reads "My Day" over "Monday, December 14"; the day
chooser offers Yesterday, Today, Tomorrow and another date, and "Tomorrow" shows Tuesday; the
previous-day arrow asks about 2026-12-13, Cancel keeps the day and OK shows Sunday; "Import
tasks" with three pasted lines (one empty) stores two tasks on the day; "Today's Summary" puts
the day's text on the clipboard, read back with xclip.
Dark profile: the page, its menu, the day chooser and the previous-day question.
Screenshots of every step in the artifacts folder."""
import base64
import datetime
import json
import os
import shutil
import sys
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

DAY = datetime.date(2026, 12, 14)
# 10:00 on the day: past the day start, far from midnight.
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = e2e.FAKETIME_LIBRARY


def clock_env():
    """The program on NOW, its own fixed instant (the day names in the screenshots are fixed)."""
    return e2e.Clock(NOW).env()


def expired_countdown(name):
    """A 25-minute countdown started an hour before NOW, in the store's JSON form."""
    started = NOW - datetime.timedelta(hours=1)
    return json.dumps({
        "taskUuid": base64.b64encode(uuid.uuid4().bytes).decode(), "targetDuration": 1500,
        "state": "inProgress", "startTime": int(started.timestamp() * 1000), "hasPassed": 0,
        "shouldAutoContinue": False, "isInitPositive": False, "name": name, "detail": ""})


def seeded_profile(run, mode, countdown):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False,
                               "ksvTaskCountdowns": [expired_countdown(countdown)]})
    day = DAY.isoformat()
    profile.add_tasks([{"content": "Water the plants", "date": day, "done": True, "seq": 1024},
                       {"content": "Morning run", "date": day, "seq": 2048}])
    return profile


def shows_label(s, text):
    return bool(s.find_all("label", text, showing=True))


def open_menu(s):
    # A real click: a menu popped up without a pointer event has no grab to close it by.
    s.click(s.find("push button", "More", timeout=10))
    return s.find("menu item", "Import tasks", timeout=10)


def light_run(run):
    profile = seeded_profile(run, 1, "Steep the tea")
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("push button", "Monday, December 14", timeout=20)
        s.find("label", "My Day", timeout=5)
        # The countdown ran out while nothing showed it: its name in a bar after the first frame.
        s.wait_for_text("Steep the tea", timeout=10)
        s.wait_for_text("Morning run", timeout=10)
        s.screenshot("my-day-light.png")

        # The day chooser: three days around today and another date; Tomorrow shows Tuesday.
        s.press(s.find("push button", "Monday, December 14"))
        for row in ("Yesterday", "Today", "Select other date"):
            s.find("push button", row, timeout=10)
        s.screenshot("day-chooser-light.png")
        s.press(s.find("push button", "Tomorrow"))
        s.find("push button", "Tuesday, December 15", timeout=10)
        s.press(s.find("push button", "Tuesday, December 15"))
        s.press(s.find("push button", "Today", timeout=10))
        s.find("push button", "Monday, December 14", timeout=10)

        # The day before, asked first: Cancel keeps Monday, OK shows Sunday.
        question = "查看 2026-12-13 的任务？"
        s.press(s.find("push button", "Previous day"))
        s.wait_for_text(question, timeout=10)
        s.screenshot("previous-day-light.png")
        s.press(s.find("push button", "Cancel", timeout=5))
        e2e.wait_until(lambda: not s.find_all(None, question, showing=True), 10, "the question to close")
        s.find("push button", "Monday, December 14", timeout=5)
        e2e.check(not s.find_all("push button", "Sunday, December 13", showing=True), "Cancel changed the day")
        s.press(s.find("push button", "Previous day"))
        s.wait_for_text(question, timeout=10)
        s.press(s.find("push button", "OK", timeout=5))
        s.find("push button", "Sunday, December 13", timeout=10)
        e2e.wait_until(lambda: not shows_label(s, "Morning run"), 10, "Monday's tasks to leave the list")
        s.press(s.find("push button", "Sunday, December 13"))
        s.press(s.find("push button", "Today", timeout=10))
        s.find("push button", "Monday, December 14", timeout=10)
        s.wait_for_text("Morning run", timeout=10)

        # Three pasted lines, the middle one empty: two tasks on the day.
        open_menu(s)
        s.screenshot("menu-light.png")
        s.press(s.find("menu item", "Import tasks"))
        field = s.find("text", None, root=s.find("dialog", "Import Tasks", timeout=10), timeout=10)
        s.type_text("Read", field)
        s.key("Return", "Return")
        s.type_text("   Walk  ")
        s.screenshot("import-light.png")
        s.press(s.find("push button", "Import"))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Tasks", showing=True), 10, "the import to close")
        rows = s.query("SELECT content FROM independent_tasks WHERE local_date = ? AND deleted = 0", (DAY.isoformat(),))
        e2e.check(sorted(r[0] for r in rows) == ["Morning run", "Read", "Walk", "Water the plants"],
                  f"the day holds {sorted(r[0] for r in rows)!r}")
        s.find("label", "Walk", timeout=10)

        # Today's Summary: the open tasks, a blank line, the done one, read back from the clipboard.
        open_menu(s)
        s.press(s.find("menu item", "Today's Summary"))
        s.wait_for_text("Tasks copied to clipboard", timeout=10)
        copied = s.x(["xclip", "-selection", "clipboard", "-o"]).stdout
        open_part, _, done_part = copied.partition("\n\n")
        e2e.check(done_part == "Water the plants, ", f"the clipboard holds {copied!r}")
        e2e.check(open_part.endswith(", ") and sorted(open_part[:-2].split(", ")) == ["Morning run", "Read", "Walk"],
                  f"the clipboard holds {copied!r}")
        s.screenshot("summary-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile = seeded_profile(run, 2, "Laundry done")
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("push button", "Monday, December 14", timeout=20)
        s.wait_for_text("Laundry done", timeout=10)
        s.wait_for_text("Morning run", timeout=10)
        s.screenshot("my-day-dark.png")
        open_menu(s)
        s.screenshot("menu-dark.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("menu item", "Import tasks", showing=True), 10, "the menu to close")
        s.press(s.find("push button", "Monday, December 14"))
        s.find("push button", "Select other date", timeout=10)
        s.screenshot("day-chooser-dark.png")
        s.press(s.find("push button", "Cancel"))
        e2e.wait_until(lambda: not s.find_all("push button", "Select other date", showing=True), 10,
                       "the chooser to close")
        s.press(s.find("push button", "Previous day"))
        s.wait_for_text("查看 2026-12-13 的任务？", timeout=10)
        s.screenshot("previous-day-dark.png")
        s.press(s.find("push button", "Cancel", timeout=5))
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    if not os.path.exists(FAKETIME_LIBRARY) or shutil.which("xclip") is None:
        print("skipped: not installed: " + ", ".join(
            p for p, ok in (("faketime", os.path.exists(FAKETIME_LIBRARY)), ("xclip", shutil.which("xclip"))) if not ok))
        sys.exit(e2e.SKIP)
    light_run(run)
    dark_run(run)


e2e.main(scenario)
