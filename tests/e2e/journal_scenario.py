"""The journal as a user meets it, opened by its route on days seeded through the program's stores.

Light profile: the feed shows "Today" and "Yesterday" with their weekdays, the days with their
tasks' texts, the empty days between folded into one "MM-DD ~ MM-DD" row with "No tasks", and the
terminals; "Export Journal" over "Last 30 Days" puts the range's text on the clipboard (read back
by another client) and says so; "Go to this day" on yesterday's row returns to My Day on
yesterday.
Dark profile: the same feed, shot in the dark theme.
Screenshots of every step in the artifacts folder."""
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def short_or_long(day, shown_year):
    return day.strftime("%m-%d") if day.year == shown_year else day.isoformat()


def seed(profile, t):
    tasks = [
        {"content": "Long walk", "date": (t - datetime.timedelta(days=7)).isoformat(), "seq": 1024},
        {"content": "Read a chapter", "date": (t - datetime.timedelta(days=1)).isoformat(), "seq": 1024},
        {"content": "Water the plants", "date": t.isoformat(), "seq": 1024},
        {"content": "Call the bank", "date": t.isoformat(), "seq": 2048},
        {"content": "Dentist", "date": (t + datetime.timedelta(days=2)).isoformat(), "seq": 1024},
    ]
    profile.add_tasks(tasks)


def preferences(clock, mode):
    return {"intro_done": True, "settings_theme_mode": mode, **clock.preferences(),
            "settings_auto_generate_tasks": False}


def range_label(t):
    start, end = t - datetime.timedelta(days=6), t - datetime.timedelta(days=2)
    both_this_year = start.year == t.year and end.year == t.year
    year = t.year if both_this_year else None
    return short_or_long(start, year) + " ~ " + short_or_long(end, year)


def wait_for_feed(s, t):
    s.find("frame", "Kestrova", timeout=30)
    s.wait_for_text("Reached the beginning", timeout=20)
    for text in ["Today", "Yesterday", t.strftime("%a"), (t - datetime.timedelta(days=1)).strftime("%a"),
                 range_label(t), "No tasks", "Tomorrow", "Reached the end"]:
        e2e.wait_until(lambda: s.find_all("label", text, showing=True), 10, f"a label {text!r}")
    for text in ["Water the plants, Call the bank,", "Read a chapter,", "Dentist,"]:
        e2e.wait_until(lambda: s.find_all("label", text, showing=True), 15, f"the day text {text!r}")


def light_run(run):
    profile = run.profile()
    # The feed's days are calendar days in the program's zone.
    t = run.clock.date()
    profile.write_preferences(preferences(run.clock, 1))
    seed(profile, t)
    with run.session(profile, args=["--route", "/journal"], clock=run.clock) as s:
        wait_for_feed(s, t)
        s.screenshot("journal-light.png")

        s.press(s.find("push button", "Export Journal", timeout=10))
        s.press(s.find("push button", "Last 30 Days", timeout=10))
        s.screenshot("export-range-light.png")
        s.press(s.find("push button", "Confirm", timeout=5))
        s.wait_for_text("Tasks copied to clipboard", timeout=10)
        s.screenshot("exported-light.png")
        day = lambda n: (t + datetime.timedelta(days=n)).isoformat()  # noqa: E731
        expected = "\n".join([day(-7), "Long walk,", day(-1), "Read a chapter,", day(0),
                              "Water the plants, Call the bank,", day(2), "Dentist,"])
        copied = s.read_clipboard()
        e2e.check(copied == expected, f"the clipboard holds {copied!r}, not {expected!r}")

        s.press(s.find("push button", "Go to this day " + day(-1), timeout=10))
        s.find("label", "Read a chapter", timeout=15)
        e2e.wait_until(lambda: not s.find_all("label", "Water the plants", showing=True), 10,
                       "today's tasks to leave the list of yesterday")
        e2e.check(not s.find_all("label", "Reached the beginning", showing=True), "the journal is still shown")
        s.screenshot("my-day-yesterday-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile = run.profile()
    t = run.clock.date()
    profile.write_preferences(preferences(run.clock, 2))
    seed(profile, t)
    with run.session(profile, args=["--route", "/journal"], clock=run.clock) as s:
        wait_for_feed(s, t)
        s.screenshot("journal-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
