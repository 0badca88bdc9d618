"""The multi-select page as a user meets it, on a day seeded through the program's own stores.

Light profile: the page (opened by its route; nothing lies below it, so it gives way to My Day
when it closes) shows the day's tasks with check boxes and no bar; ticking three shows "No Date",
"Specify Date" and the delete icon; "No Date" asks "Are you sure you want to set 3 tasks to no
date?" and, confirmed, moves them off the day (the page stays, nothing ticked) to My Task, where
they are seen; ticking two more and deleting asks "Are you sure you want to delete 2 tasks?" and,
confirmed, marks them deleted and closes the page onto My Day without them.
Dark profile: the page with ticks, the bar and the delete question; Cancel writes nothing and
back leaves the page with nothing ticked.
Screenshots of every step in the artifacts folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

ROUTE = "/my-day/multi-select"
TASKS = ["Water the plants", "Morning run", "Write the report", "Call the bank", "Read a chapter"]


def today_text(run):
    """The program's today on the scenario's pinned clock."""
    return run.clock.today().isoformat()


def seed_day(profile, day):
    tasks = [{"content": c, "date": day, "seq": 1024 * (i + 1)} for i, c in enumerate(TASKS)]
    profile.add_tasks(tasks)


def preferences(run, mode):
    return {"intro_done": True, "settings_theme_mode": mode, **run.clock.preferences(),
            "settings_auto_generate_tasks": False}


def stored(s):
    """content -> (local date, None for a task without date; deleted) of the stored tasks."""
    rows = s.query("SELECT content, local_date, deleted FROM independent_tasks")
    return {c: (day or None, bool(d)) for c, day, d in rows}


def tick(s, content):
    s.press(s.find("check box", "Select: " + content, timeout=10))
    s.find("check box", "Deselect: " + content, timeout=10)


def dialog(s, title):
    return s.find("dialog", title, timeout=10)


def light_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(run, 1))
    day = today_text(run)
    seed_day(profile, day)
    moved = TASKS[:3]
    deleted = TASKS[3:]

    with run.session(profile, args=["--route", ROUTE], clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("check box", "Select: " + TASKS[-1], timeout=20)
        e2e.check(not s.find_all("push button", "No Date", showing=True), "the bar shows with nothing ticked")
        s.screenshot("page-light.png")

        for c in moved:
            tick(s, c)
        s.find("push button", "Specify Date", timeout=10)
        s.find("push button", "Delete", timeout=10)
        s.screenshot("three-ticked-light.png")
        s.press(s.find("push button", "No Date", timeout=10))
        question = dialog(s, "No Date")
        s.wait_for_text("Are you sure you want to set 3 tasks to no date?", root=question)
        s.screenshot("no-date-question-light.png")
        s.press(s.find("push button", "Confirm", root=question))
        e2e.wait_until(lambda: all(stored(s)[c][0] is None for c in moved), 10, "the three tasks without date")
        e2e.check(all(stored(s)[c][0] == day for c in deleted), f"other tasks moved: {stored(s)!r}")
        # The page stays, with nothing ticked; the moved tasks have left its day.
        e2e.wait_until(lambda: not s.find_all("check box", "Select: " + moved[0], showing=True), 10,
                       "the moved tasks to leave the page's list")
        s.find("toggle button", "Select all", timeout=5)
        e2e.check(not s.find_all("push button", "No Date", showing=True), "the bar stayed after the action")
        e2e.check(not [n for n in s.find_all("check box", showing=True) if n.name.startswith("Deselect: ")],
                  "entries stayed ticked after the action")

        for c in deleted:
            tick(s, c)
        s.press(s.find("push button", "Delete", timeout=10))
        question = dialog(s, "Delete Task")
        s.wait_for_text("Are you sure you want to delete 2 tasks?", root=question)
        s.screenshot("delete-question-light.png")
        s.press(s.find("push button", "Delete", root=question))
        e2e.wait_until(lambda: all(stored(s)[c][1] for c in deleted), 10, "the two tasks deleted")
        e2e.check(not any(stored(s)[c][1] for c in moved), "a task without date was deleted")
        # The page closes onto My Day, which no longer lists them.
        e2e.wait_until(lambda: not s.find_all("toggle button", "Select all", showing=True), 10, "the page to close")
        s.find("push button", "Open navigation menu", timeout=10)
        for c in deleted:
            e2e.check(not s.find_all("label", c, showing=True), f"{c!r} is still listed on My Day")
        s.screenshot("after-delete-light.png")

        # My Task lists the tasks "No Date" moved there.
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(s.find("push button", "My Task", timeout=10))
        for c in moved:
            s.find("label", c, timeout=20)
        s.screenshot("my-task-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(run, 2))
    day = today_text(run)
    seed_day(profile, day)

    with run.session(profile, args=["--route", ROUTE], clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("check box", "Select: " + TASKS[0], timeout=20)
        s.screenshot("page-dark.png")
        tick(s, TASKS[1])
        tick(s, TASKS[2])
        s.find("push button", "No Date", timeout=10)
        s.screenshot("two-ticked-dark.png")
        s.press(s.find("push button", "Delete", timeout=10))
        question = dialog(s, "Delete Task")
        s.wait_for_text("Are you sure you want to delete 2 tasks?", root=question)
        s.screenshot("delete-question-dark.png")
        s.press(s.find("push button", "Cancel", root=question))
        e2e.wait_until(lambda: not s.find_all("dialog", "Delete Task", showing=True), 10, "the question to close")
        e2e.check(not any(d for _, d in stored(s).values()), "Cancel deleted a task")
        e2e.check(all(day_ == day for day_, _ in stored(s).values()), "Cancel moved a task")
        s.find("check box", "Deselect: " + TASKS[1], timeout=5)

        # Select-all ticks every entry; back leaves the mode and drops the ticks.
        s.press(s.find("toggle button", "Select all", timeout=5))
        for c in TASKS:
            s.find("check box", "Deselect: " + c, timeout=10)
        s.screenshot("all-ticked-dark.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("toggle button", "Select all", showing=True), 10, "the page to close")
        s.find("push button", "Open navigation menu", timeout=10)
        s.screenshot("my-day-dark.png")
        e2e.check(not any(d for _, d in stored(s).values()), "leaving the page deleted a task")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
