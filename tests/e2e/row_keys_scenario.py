"""Task and plan rows from the keyboard alone, as a screen reader user meets them, on Monday
14 December 2026 (the program's clock is moved there with libfaketime).

My Day with two tasks, from its first frame: Tab alone reaches "Mark done: Morning run", passing
only named stops (the row itself, named by its task, says Alt+Up / Alt+Down in its description);
Space there stores the task done and opens no page; the focus stays on a named control.
My Plans with two plans: Tab leaves "New Plan" for the plan rows in reading order, each named by
its plan and offering an action; Enter on the second opens its edit page; back on the list, the
screen reader's action on a row opens it too.
Light and dark: screenshots of My Day with the focus on a done control in the artifacts folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from pinned_day import clock_env, day_tasks  # noqa: E402

TASKS = ["Morning run", "Write the report"]
PLANS = ["Stretch", "Read a chapter"]


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def focused(s):
    import pyatspi
    for n in s.nodes():
        try:
            if n.getState().contains(pyatspi.STATE_FOCUSED):
                return n
        except Exception:
            continue
    return None


def describe(n):
    return f"{n.getRoleName()} {n.name!r}" if n is not None else "nothing"


def same(a, b):
    return a is not None and b is not None and a.getRoleName() == b.getRoleName() and a.name == b.name and \
        a.getIndexInParent() == b.getIndexInParent()


def tab(s, was, key="Tab"):
    s.key(key)

    def moved():
        now = focused(s)
        return now if now is not None and not same(now, was) else None
    return e2e.wait_until(moved, 5, f"the focus to leave {describe(was)} on {key}")


def editing(s, desc):
    """Whether the plan edit page shows with `desc` in its description field."""
    if not s.find_all(None, "Edit Plan", showing=True):
        return False
    for n in s.find_all("text", showing=True):
        try:
            t = n.queryText()
            if t.getText(0, t.characterCount) == desc:
                return True
        except Exception:
            continue
    return False


def check_named(node, seen):
    e2e.check(node.name and node.getRoleName() not in ("panel", "filler", "unknown"),
              f"Tab stopped on {describe(node)} (stops so far: {seen!r})")


def my_day(run, mode, suffix):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        target = "Mark done: " + TASKS[0]
        node, seen = None, []
        row_description = None
        for _ in range(40):
            node = tab(s, node)
            seen.append(describe(node))
            check_named(node, seen)
            if node.getRoleName() == "list item" and node.name == TASKS[0]:
                row_description = node.description
            if node.name == target:
                break
        e2e.check(node.name == target, f"Tab never reached {target!r}: {seen!r}")
        e2e.check(row_description is not None, f"Tab passed no row named {TASKS[0]!r} first: {seen!r}")
        e2e.check("Alt+Up / Alt+Down" in row_description,
                  f"the row does not say how to reorder it: {row_description!r}")
        s.screenshot(f"done-control-focused-{suffix}.png")

        s.key("space")
        e2e.wait_until(lambda: s.query("SELECT done FROM independent_tasks WHERE content = ?", (TASKS[0],)) == [(1,)],
                       10, f"{TASKS[0]!r} to be stored done")
        e2e.check(not s.find_all(None, "Edit Task", showing=True), "Space on the done control opened the entry")
        now = e2e.wait_until(lambda: focused(s), 5, "a focused control after ticking off")
        e2e.check(bool(now.name), f"the focus went to {describe(now)} after ticking off")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def my_plans(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    profile.add_plans([e2e.plan_json(p) for p in PLANS])
    with run.session(profile, args=["--route", "/plans"], env={"TZ": "UTC"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(PLANS[-1], timeout=20)
        node, seen, rows = None, [], []
        for _ in range(30):
            node = tab(s, node)
            seen.append(describe(node))
            check_named(node, seen)
            if node.getRoleName() == "list item" and node.name in PLANS:
                rows.append(node.name)
                action = node.queryAction()
                e2e.check(action.nActions >= 1, f"the row {node.name!r} offers no action")
            if node.name == PLANS[1]:
                break
        e2e.check(rows == PLANS, f"Tab reached the plan rows {rows!r}, not {PLANS!r} in order: {seen!r}")
        s.screenshot("plan-row-focused-light.png")
        s.key("Return")
        e2e.wait_until(lambda: editing(s, PLANS[1]), 10, f"the edit page of {PLANS[1]!r}")
        s.key("Escape")
        row = e2e.wait_until(lambda: next((n for n in s.find_all("list item", PLANS[0], showing=True)), None), 10,
                             "the plans list again")
        s.press(row, "activate")
        e2e.wait_until(lambda: editing(s, PLANS[0]), 10, f"the screen reader's action to open {PLANS[0]!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    my_day(run, 1, "light")
    my_plans(run)
    my_day(run, 2, "dark")


e2e.main(scenario)
