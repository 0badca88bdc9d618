"""The swipe panes of task and plan rows, with the real pointer, on Monday 14 December 2026 (the
program's clock is moved there with libfaketime, so "today" is the same on every run).

My Day with two tasks of today: the wheel up and down over a row opens nothing, its sideways
clicks open and close the end pane; a drag towards the start on "Write the report" shows the end pane
with "Abandon" and "Copy", and "Copy" stores "Clone - Write the report" (the pane closes); the
same drag the other way on "Morning run" shows "Tomorrow", and pressing it moves the task to
15 December; a pane opened on one row closes when
another row opens its own.
My Plans with one plan: a drag towards the start shows "Delete" and "Copy", and "Copy" stores
"Clone - Morning run".
Light and dark: screenshots of each pane open in the artifacts folder."""
import datetime
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from pinned_day import DAY, clock_env, day_tasks  # noqa: E402

TASKS = ["Morning run", "Write the report"]
PLAN = "Morning run"


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def drag_by(s, node, dx, dy=0, steps=10):
    """Presses on the middle of the node and moves the real pointer by (dx, dy) in steps."""
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    e2e.check(e.width > 0 and e.height > 0, f"{node.name!r} has no area on screen")
    # Off the leading done control and the trailing drag handle: the middle of the text.
    x0, y0 = e.x + e.width // 2, e.y + e.height // 2
    s.x(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1"])
    for i in range(1, steps + 1):
        s.x(["xdotool", "mousemove", "--sync", str(x0 + dx * i // steps), str(y0 + dy * i // steps)])
        s.x(["xdotool", "sleep", "0.03"])
    s.x(["xdotool", "mouseup", "1"])


def point_at(s, node):
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    s.x(["xdotool", "mousemove", "--sync", str(e.x + e.width // 2), str(e.y + e.height // 2)])


def settled_screenshot(s, name):
    # A released row slides for 160 ms to where it settles.
    time.sleep(0.4)
    s.screenshot(name)


def label_of(s, text):
    return s.find("label", text, timeout=10)


def pane_buttons(s):
    """The names of the pane actions on screen."""
    names = ("Abandon", "Copy", "Today", "Tomorrow", "Next Day", "Delete", "Del Forever", "Restore")
    return sorted(n.name for n in s.find_all("push button", showing=True) if n.name in names)


def task_rows(s):
    return s.query("SELECT content, local_date, deleted FROM independent_tasks WHERE parent_id IS NULL"
                   " ORDER BY content")


def my_day(run, mode, suffix):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        e2e.check(pane_buttons(s) == [], f"a pane shows before any swipe: {pane_buttons(s)!r}")

        # The wheel up and down over a row is the list's: no pane, no page.
        point_at(s, label_of(s, TASKS[0]))
        s.x(["xdotool", "click", "5", "click", "4"])
        e2e.check(pane_buttons(s) == [], f"a vertical scroll opened a pane: {pane_buttons(s)!r}")
        e2e.check(not s.find_all(None, "Edit Task", showing=True), "a vertical scroll opened the entry")
        # A sideways click of the wheel opens the end pane, the other way closes it.
        s.x(["xdotool", "click", "7"])
        e2e.wait_until(lambda: pane_buttons(s) == ["Abandon", "Copy"], 5,
                       f"the wheel to open the end pane (shows {pane_buttons(s)!r})")
        s.x(["xdotool", "click", "6"])
        e2e.wait_until(lambda: pane_buttons(s) == [], 5, f"the wheel to close the pane (shows {pane_buttons(s)!r})")

        # Towards the start: the end pane.
        drag_by(s, label_of(s, TASKS[1]), -260)
        e2e.wait_until(lambda: pane_buttons(s) == ["Abandon", "Copy"], 5,
                       f"the end pane with Abandon and Copy (shows {pane_buttons(s)!r})")
        settled_screenshot(s, f"task-end-pane-{suffix}.png")

        # The start pane of the other row closes this one.
        drag_by(s, label_of(s, TASKS[0]), 200)
        e2e.wait_until(lambda: pane_buttons(s) == ["Tomorrow"], 5,
                       f"only the start pane with Tomorrow (shows {pane_buttons(s)!r})")
        settled_screenshot(s, f"task-start-pane-{suffix}.png")
        if mode == 2:
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
            return

        # Tomorrow moves the task to the next calendar day.
        s.click(s.find("push button", "Tomorrow", timeout=5))
        tomorrow = (DAY + datetime.timedelta(days=1)).isoformat()
        e2e.wait_until(lambda: (TASKS[0], tomorrow, 0) in task_rows(s), 10,
                       f"{TASKS[0]!r} stored on {tomorrow} (stored {task_rows(s)!r})")
        e2e.wait_until(lambda: not s.find_all("label", TASKS[0], showing=True), 10, "the moved task to leave the day")

        # Copy from the end pane stores a clone, and the pane closes.
        drag_by(s, label_of(s, TASKS[1]), -260)
        s.click(s.find("push button", "Copy", timeout=5))
        clone = "Clone - " + TASKS[1]
        e2e.wait_until(lambda: (clone, DAY.isoformat(), 0) in task_rows(s), 10,
                       f"the copy stored (stored {task_rows(s)!r})")
        e2e.wait_until(lambda: pane_buttons(s) == [], 5, f"the pane to close (shows {pane_buttons(s)!r})")
        s.wait_for_text(clone, timeout=10)
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def plan_descs(s):
    return sorted((json.loads(j)["desc"], bool(d)) for j, d in s.query("SELECT json, deleted FROM plan_infos"))


def my_plans(run, mode, suffix):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    profile.add_plans([e2e.plan_json(PLAN)])
    with run.session(profile, args=["--route", "/plans"], env={"TZ": "UTC"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("My Plans", timeout=20)
        drag_by(s, label_of(s, PLAN), -260)
        e2e.wait_until(lambda: pane_buttons(s) == ["Copy", "Delete"], 5,
                       f"the plan's pane with Delete and Copy (shows {pane_buttons(s)!r})")
        settled_screenshot(s, f"plan-pane-{suffix}.png")
        if mode == 1:
            s.click(s.find("push button", "Copy", timeout=5))
            e2e.wait_until(lambda: plan_descs(s) == [("Clone - " + PLAN, False), (PLAN, False)], 10,
                           f"the copy stored (stored {plan_descs(s)!r})")
            e2e.wait_until(lambda: pane_buttons(s) == [], 5, f"the pane to close (shows {pane_buttons(s)!r})")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    my_day(run, 1, "light")
    my_plans(run, 1, "light")
    my_day(run, 2, "dark")
    my_plans(run, 2, "dark")


e2e.main(scenario)
