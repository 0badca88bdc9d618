"""My Day's list as a user meets it, on a day seeded through the program's own stores.

Light profile: the tiles show the time taken, the clock time, a late entry's planned start struck
through before its expected start and "2 Sub Tasks"; a click on a task's done circle marks it and
its sub-tasks done in the database; "Tomorrow" in a row's context menu moves a task with its
sub-tasks; the timeline (on the left) is shot with its overlap, free time and current-time dot;
Alt+Up on a focused row reorders the day, and after a restart the screen and the database keep
that order.
Dark profile: the same day on the timeline; a keyword filter shows its banner over plain rows and
the banner's close icon clears it; "Generate today's tasks from plans" against the local
inference server fills the day with the plans' tasks.
Screenshots of every step in the artifacts folder."""
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

PLANS = ["Stretch for ten minutes", "Drink a glass of water"]


def today_text(run):
    """The program's today on the scenario's pinned clock."""
    return run.clock.today().isoformat()


def seed_day(profile, day):
    """The day's tasks in their list order; the sub-tasks follow their parents. Returns the ids by
    content."""

    def task(content, start=None, minutes=None, **extra):
        t = {"content": content, "date": day, **extra}
        if start:
            t["startTime"] = start + ":00"
        if minutes:
            t["timeTaken"] = minutes
        return t

    tasks = [
        task("Water the plants", "06:30", 10, done=True),
        task("Morning run", "07:00", 45),
        # Starts at 07:30 by its own time but only after the run, at 07:45: late. Both overlap.
        task("Write the report", "07:30", 60),
        # 90 minutes of free time before it; its time taken is that of its sub-tasks.
        task("Plan the trip", "10:00"),
        task("Book flights", minutes=20, parent=3),
        task("Pack the bags", minutes=30, parent=3),
        task("Clean the flat", "16:00"),
        task("Vacuum the rooms", minutes=15, parent=6),
        task("Mop the floor", minutes=15, parent=6),
        task("Call the bank", "18:00", 15),
    ]
    for i, t in enumerate(tasks):
        t["seq"] = 1024 * (i + 1)
    ids = profile.add_tasks(tasks)
    return {t["content"]: i for t, i in zip(tasks, ids)}


def preferences(run, mode, **extra):
    return {"intro_done": True, "settings_theme_mode": mode, **run.clock.preferences(),
            # Generation runs only when the user asks for it here.
            "settings_auto_generate_tasks": False,
            # Left of the rows (the first of left, right, none).
            "settings_timeline_position": 0, **extra}


def stored_tasks(s, where="1 = 1", params=()):
    """content -> (done, local date) of the stored tasks."""
    rows = s.query(f"SELECT content, done, local_date FROM independent_tasks WHERE {where}", params)
    return {c: (bool(d), day) for c, d, day in rows}


def day_order(s, day):
    """The contents of the day's top-level tasks in their stored order."""
    rows = s.query("SELECT t.content FROM independent_tasks t JOIN global_orders o"
                   " ON o.entity_type = 'task' AND o.entity_uuid = t.uuid"
                   " WHERE t.local_date = ? AND t.parent_id IS NULL AND t.deleted = 0 ORDER BY o.seq", (day,))
    return [r[0] for r in rows]


def shown_order(s, contents):
    """The given titles in the order the list shows them, top to bottom."""
    import pyatspi
    found = []
    for c in contents:
        node = s.find("label", c, timeout=10)
        found.append((node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y, c))
    return [c for _, c in sorted(found)]


def wait_for_labels(s, texts, timeout=10):
    """Waits until a label shows each text exactly (a tile's title, time taken or clock time)."""
    for text in texts:
        e2e.wait_until(lambda: s.find_all("label", text, showing=True), timeout, f"a label {text!r}")


def toggle_named(s, prefix):
    """The done toggle whose name starts with `prefix` ("Mark done: ...", "Mark not done: ...")."""
    found = [n for n in s.find_all("check box", showing=True) if n.name.startswith(prefix)]
    e2e.check(len(found) <= 1, f"{len(found)} toggles are named {prefix!r}...")
    return found[0] if found else None


def focus_row(s, title):
    """Gives the keyboard focus to the row that shows `title`: the title's nearest ancestor that
    takes the focus."""
    import pyatspi
    node = s.find("label", title, timeout=10)
    while node is not None and not node.getState().contains(pyatspi.STATE_FOCUSABLE):
        node = node.parent
    e2e.check(node is not None, f"no part of the row of {title!r} takes the focus")
    s.focus(node)


def light_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(run, 1))
    day = today_text(run)
    seed_day(profile, day)
    tomorrow = (datetime.date.fromisoformat(day) + datetime.timedelta(days=1)).isoformat()

    with run.session(profile, clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        # The tiles: titles with their open sub-tasks, times taken, clock times, the late start.
        wait_for_labels(s, ["Plan the trip: Book flights, Pack the bags"], timeout=20)
        # Times taken (the trip's is its sub-tasks' 20 + 30 minutes), clock times, sub-tasks.
        wait_for_labels(s, ["45min", "07:00", "1h", "50min", "10:00", "2 Sub Tasks", "18:00", "15min"])
        # The late entry: its own 07:30 struck through, then 07:45, after the run.
        wait_for_labels(s, ["07:30 07:45"])
        # The timeline: the run and the report overlap, free time before the trip and the bank.
        s.screenshot("timeline-light.png")

        # The done circle of "Plan the trip": it and both sub-tasks are done.
        s.click(s.find("check box", "Mark done: Plan the trip: Book flights, Pack the bags", timeout=10))
        e2e.wait_until(lambda: all(stored_tasks(s)[c][0] for c in ("Plan the trip", "Book flights", "Pack the bags")),
                       10, "the task and its sub-tasks done in the database")
        e2e.check(not stored_tasks(s)["Clean the flat"][0], "another task was marked done")
        e2e.wait_until(lambda: toggle_named(s, "Mark not done: Plan the trip"), 10, "the trip's row to show it done")
        s.screenshot("done-light.png")

        # "Tomorrow" from the context menu of "Clean the flat" moves its sub-tasks with it.
        s.click(s.find("label", "Clean the flat: Vacuum the rooms, Mop the floor", timeout=10), button=3)
        tomorrow_item = s.find("menu item", "Tomorrow", timeout=10)
        s.screenshot("context-menu-light.png")
        s.press(tomorrow_item)
        e2e.wait_until(lambda: all(stored_tasks(s)[c][1] == tomorrow
                                   for c in ("Clean the flat", "Vacuum the rooms", "Mop the floor")),
                       10, "the task and its sub-tasks on tomorrow's date")
        e2e.wait_until(lambda: not s.find_all(None, "Clean the flat: Vacuum the rooms, Mop the floor", showing=True),
                       10, "the moved task to leave today's list")
        s.screenshot("moved-light.png")

        # Alt+Up on the focused last row moves it above the one before it.
        before = day_order(s, day)
        e2e.check(before[-2:] == ["Plan the trip", "Call the bank"], f"the day's order is {before!r}")
        focus_row(s, "Call the bank")
        s.key("alt+Up")
        expected = before[:-2] + ["Call the bank", "Plan the trip"]
        e2e.wait_until(lambda: day_order(s, day) == expected, 10, f"the stored order {expected!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile, clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Call the bank", timeout=20)
        titles = ["Morning run", "Write the report", "Call the bank", "Plan the trip: Book flights, Pack the bags"]
        e2e.wait_until(lambda: shown_order(s, titles) == titles, 10, f"the list to show {titles!r} in order")
        e2e.check(day_order(s, day) == expected, f"the stored order after the restart is {day_order(s, day)!r}")
        s.screenshot("reordered-after-restart-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    server = run.infer_server()
    profile = run.profile()
    profile.write_preferences(preferences(run, 2))
    day = today_text(run)
    seed_day(profile, day)
    every_day = [{"pattern": "DateRP", "every": ["day"]}]
    profile.add_plans([{"desc": d, "trigger": every_day, "tag": [], "off": False} for d in PLANS])
    profile.set_infer_server(server.url)

    with run.session(profile, clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Plan the trip: Book flights, Pack the bags", timeout=20)
        s.screenshot("timeline-dark.png")

        # A keyword filter, set on the search page (My Day has no filter button of its own yet):
        # back on My Day its banner stands over plain rows, and the close icon clears it.
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(s.find("push button", "Search", timeout=10))
        s.press(s.find("push button", "Filter", timeout=20))
        # The popup's own form: the search page under it has a form of its own.
        popup = s.find("dialog", "Filter", timeout=10)
        s.type_text("trip", s.find("text", "Keyword...", root=popup, timeout=10))
        s.press(s.find("push button", "Confirm", root=popup))
        e2e.wait_until(lambda: not s.find_all("dialog", "Filter", showing=True), 10, "the popup to close after Confirm")
        s.press(s.find("push button", "Back", timeout=10))
        e2e.wait_until(lambda: not s.find_all("label", "Morning run", showing=True), 10,
                       "the rows the keyword does not match to go")
        s.find("label", "Plan the trip: Book flights, Pack the bags", timeout=5)
        s.screenshot("filter-banner-dark.png")
        s.press(s.find("push button", "Clear filter", timeout=5))
        s.find("label", "Morning run", timeout=10)
        e2e.wait_until(lambda: not [n for n in s.find_all("label", showing=True) if n.name.startswith("Filter result")],
                       10, "the banner to go after its close icon")

        # Generation against the local inference server fills the day with the plans' tasks.
        s.press(s.find("push button", "Generate today's tasks from plans", timeout=10))
        for d in PLANS:
            s.find("label", d, timeout=20)
        generated = stored_tasks(s, "plan_pk IS NOT NULL AND local_date = ?", (day,))
        e2e.check(sorted(generated) == sorted(PLANS), f"generation stored {sorted(generated)!r}")
        e2e.wait_until(lambda: not s.find_all(None, "Generate today's tasks from plans", showing=True), 10,
                       "the generation link to go once the day is generated")
        s.screenshot("generated-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
