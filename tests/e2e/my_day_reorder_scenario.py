"""My Day's rows follow their order at once, on Monday 14 December 2026 (the program's clock is
moved there with libfaketime).

Light profile with three tasks: Alt+Up on the focused last row stores the new order, and the rows
on screen stand in the stored order right away, without leaving the page, also after a done
click and a second move; a countdown that ran out before the start shows its name in the message
bar. Dark profile: the bar and a reorder, for the look.
Screenshots in the artifacts folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from pinned_day import DAY, clock_env, day_tasks, expired_countdown  # noqa: E402

TASKS = ["Morning run", "Write the report", "Call the bank"]
COUNTDOWN = "Steep the tea"


def seeded_profile(run, mode):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False,
                               "ksvTaskCountdowns": [expired_countdown(COUNTDOWN)]})
    profile.add_tasks(day_tasks(TASKS))
    return profile


def day_order(s):
    rows = s.query("SELECT t.content FROM independent_tasks t JOIN global_orders o"
                   " ON o.entity_type = 'task' AND o.entity_uuid = t.uuid"
                   " WHERE t.local_date = ? AND t.parent_id IS NULL AND t.deleted = 0 ORDER BY o.seq",
                   (DAY.isoformat(),))
    return [r[0] for r in rows]


def shown_order(s):
    """The tasks' titles in the order the rows stand on screen, top to bottom."""
    import pyatspi
    found = []
    for c in TASKS:
        node = s.find("label", c, timeout=10)
        found.append((node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y, c))
    return [c for _, c in sorted(found)]


def focus_row(s, title):
    import pyatspi
    node = s.find("label", title, timeout=10)
    while node is not None and not node.getState().contains(pyatspi.STATE_FOCUSABLE):
        node = node.parent
    e2e.check(node is not None, f"no part of the row of {title!r} takes the focus")
    s.focus(node)


def bar_showing(s):
    return bool(s.find_all(None, COUNTDOWN, showing=True))


def light_run(run):
    profile = seeded_profile(run, 1)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        # The bar of the countdown that ran out comes and goes first.
        e2e.wait_until(lambda: bar_showing(s), 10, "the countdown's message bar")
        s.screenshot("countdown-bar-light.png")
        check = s.find("check box", "Mark done: " + TASKS[0], timeout=10)
        e2e.wait_until(lambda: not bar_showing(s), 10, "the countdown's bar to go")

        s.click(check)
        e2e.wait_until(lambda: s.query("SELECT done FROM independent_tasks WHERE content = ?", (TASKS[0],)) == [(1,)],
                       10, "the first task to be stored done")

        # Alt+Up on the last row: stored, and on screen in the stored order without reopening.
        e2e.check(day_order(s) == TASKS, f"the day's order is {day_order(s)!r}")
        focus_row(s, TASKS[-1])
        s.key("alt+Up")
        expected = [TASKS[0], TASKS[2], TASKS[1]]
        e2e.wait_until(lambda: day_order(s) == expected, 10, f"the stored order {expected!r}")
        e2e.wait_until(lambda: shown_order(s) == day_order(s), 5,
                       f"the rows on screen in the stored order (they show {shown_order(s)!r})")
        s.screenshot("reordered-light.png")
        # And once more, the moved row again, now from the middle to the top.
        focus_row(s, TASKS[2])
        s.key("alt+Up")
        expected = [TASKS[2], TASKS[0], TASKS[1]]
        e2e.wait_until(lambda: day_order(s) == expected, 10, f"the stored order {expected!r}")
        e2e.wait_until(lambda: shown_order(s) == expected, 5,
                       f"the rows on screen in the stored order (they show {shown_order(s)!r})")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile = seeded_profile(run, 2)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        e2e.wait_until(lambda: bar_showing(s), 10, "the countdown's message bar")
        s.screenshot("countdown-bar-dark.png")
        focus_row(s, TASKS[-1])
        s.key("alt+Up")
        expected = [TASKS[0], TASKS[2], TASKS[1]]
        e2e.wait_until(lambda: day_order(s) == expected, 10, f"the stored order {expected!r}")
        e2e.wait_until(lambda: shown_order(s) == expected, 5, "the rows on screen in the stored order")
        s.screenshot("reordered-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
