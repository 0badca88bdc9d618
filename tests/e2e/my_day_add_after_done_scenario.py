"""A click on "Add a Task" right after a done click opens the sheet, on Monday 14 December 2026
(the program's clock is moved there with libfaketime).

Three tasks on My Day and a countdown that ran out before the start, whose name the message bar
shows below the add bar, never over it. With the real pointer, while the bar shows: a click on a
task's done control, then at once (no wait for the store or the list) a click on the middle of
the add bar opens the "New Task" sheet, and the task is stored done. Done and undone once
more from the second task with no message, and again the add bar answers the first click.
Screenshots in the artifacts folder."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from pinned_day import clock_env, day_tasks, expired_countdown  # noqa: E402

TASKS = ["Morning run", "Write the report", "Call the bank"]
COUNTDOWN = "Steep the tea"


def done_of(s, content):
    return s.query("SELECT done FROM independent_tasks WHERE content = ?", (content,))


def click_both(s, check, bar):
    """The done click and the bar click in one pointer run, as fast as a hand goes from one to the
    other: nothing in between waits for the program."""
    import pyatspi
    a = check.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    b = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    e2e.check(a.width > 0 and b.width > 0, "the done control or the bar has no area on screen")
    s.x(["xdotool", "mousemove", "--sync", str(a.x + a.width // 2), str(a.y + a.height // 2), "click", "1",
         "sleep", "0.15",
         "mousemove", "--sync", str(b.x + b.width // 2), str(b.y + b.height // 2), "click", "1"])


def sheet_opens(s, what):
    e2e.wait_until(lambda: s.find_all("dialog", "New Task", showing=True), 5, f"the New Task sheet after {what}")


def message_boxes(s):
    """The boxes of the showing message bar with the countdown's name."""
    import pyatspi
    boxes = []
    for node in s.find_all(None, COUNTDOWN, showing=True):
        m = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if m.width > 0 and m.height > 0:
            boxes.append(m)
    return boxes


def overlaps(a, b):
    return a.x < b.x + b.width and b.x < a.x + a.width and a.y < b.y + b.height and b.y < a.y + a.height


def close_sheet(s):
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all("dialog", "New Task", showing=True), 10, "the sheet to close")


def scenario(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False,
                               "ksvTaskCountdowns": [expired_countdown(COUNTDOWN)]})
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        bar = s.find("push button", "Add a Task", timeout=10)
        check = s.find("check box", "Mark done: " + TASKS[0], timeout=10)
        # The message stays four seconds: both clicks come while it shows, clear of the add bar.
        e2e.wait_until(lambda: message_boxes(s), 10, "the countdown's message")
        import pyatspi
        time.sleep(0.4)  # its slide in ends
        bar = s.find("push button", "Add a Task", timeout=10)
        bar_box = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        e2e.check(not any(overlaps(m, bar_box) for m in message_boxes(s)),
                  f"the message covers the add bar: {[(m.x, m.y, m.width, m.height) for m in message_boxes(s)]!r} "
                  f"over {(bar_box.x, bar_box.y, bar_box.width, bar_box.height)!r}")
        s.screenshot("message-below-bar-light.png")
        click_both(s, check, bar)
        sheet_opens(s, "a done click")
        s.screenshot("sheet-after-done-light.png")
        e2e.wait_until(lambda: done_of(s, TASKS[0]) == [(1,)], 10, "the first task to be stored done")
        close_sheet(s)

        # Once more from another row, and back: undoing is the same change the other way.
        for name, stored in (("Mark done: " + TASKS[1], 1), ("Mark not done: " + TASKS[1], 0)):
            check = s.find("check box", name, timeout=10)
            bar = s.find("push button", "Add a Task", timeout=10)
            click_both(s, check, bar)
            sheet_opens(s, f"the click on {name!r}")
            e2e.wait_until(lambda: done_of(s, TASKS[1]) == [(stored,)], 10, f"{TASKS[1]!r} stored as {stored}")
            close_sheet(s)
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
