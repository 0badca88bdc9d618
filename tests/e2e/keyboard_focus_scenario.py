"""The keyboard alone walks the main window, on Monday 14 December 2026 (the program's clock is
moved there with libfaketime, so the day is the same on every run).

Settings: a click in Latitude, then Tab reaches Longitude and every later control, one after the
other in the order the page lays them out, never an unnamed panel; Shift+Tab walks the same
controls back to Latitude.
The intro: from the language chip, Tab reaches Next, and Enter on it turns the page.
My Day with three tasks: Tab reaches the add bar and the first task's done control, and Enter on
the add bar opens the New Task sheet.
Screenshots in the artifacts folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import describe, focused, press_and_wait, same  # noqa: E402
from pinned_day import clock_env, day_tasks  # noqa: E402

TASKS = ["Morning run", "Write the report", "Call the bank"]


def preferences(**extra):
    return {"settings_theme_mode": 1, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False, **extra}


def walk(s, start, key, steps):
    seen = []
    node = start
    for _ in range(steps):
        node = press_and_wait(s, key, node)
        seen.append(node)
    return seen


def check_named_controls(nodes, where):
    # A list row is a stop of its own (it holds the row's controls); a bare panel never is.
    for n in nodes:
        e2e.check(n.getRoleName() not in ("panel", "filler", "unknown", "scroll pane", "viewport") and
                  (n.name or n.getRoleName() == "list item"),
                  f"{where}: Tab stopped on {describe(n)} (of {[describe(m) for m in nodes]!r})")


def settings_chain(run):
    profile = run.profile()
    profile.write_preferences(preferences(intro_done=True))
    with run.session(profile, args=["--route", "/settings"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        latitude = s.find("text", "Latitude", timeout=20)
        # The field may lie below the window: given the focus, the page scrolls it into view.
        s.focus(latitude)
        e2e.wait_until(lambda: focused(s) is not None and focused(s).name == "Latitude", 5, "Latitude to take the focus")
        start = focused(s)
        # Longitude first, then the rest of the page in its order: each Tab lands further down (or
        # further right on the same line) in the page's own order of controls.
        forward = walk(s, start, "Tab", 12)
        s.screenshot("settings-tab-light.png")
        e2e.check(forward[0].name == "Longitude", f"Tab from Latitude went to {describe(forward[0])}")
        check_named_controls(forward, "Settings")
        names = [describe(n) for n in forward]
        e2e.check(len({(n.getRoleName(), n.name, n.getIndexInParent()) for n in forward}) == len(forward),
                  f"Tab came round to a control again: {names!r}")
        tree = [n for n in s.nodes() if any(same(n, f) for f in [start] + forward)]
        order = [next(i for i, t in enumerate(tree) if same(t, f)) for f in [start] + forward]
        e2e.check(order == sorted(order), f"Tab does not follow the page's order: {names!r}")
        # Shift+Tab: the same controls the other way, back to Latitude.
        backward = walk(s, forward[-1], "shift+Tab", len(forward))
        expected = list(reversed([start] + forward[:-1]))
        e2e.check(all(same(a, b) for a, b in zip(backward, expected)),
                  f"Shift+Tab walked {[describe(n) for n in backward]!r}, not {[describe(n) for n in expected]!r}")
        e2e.check(backward[-1].name == "Latitude", f"Shift+Tab ended on {describe(backward[-1])}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def intro_next(run):
    profile = run.profile()
    profile.write_preferences(preferences())
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Plans Generate Tasks", timeout=20)
        chip = s.find("toggle button", "English", timeout=10)
        s.click(chip)
        node = e2e.wait_until(lambda: focused(s) if focused(s) is not None and focused(s).name == "English" else None,
                              5, "the chip to take the focus")
        seen = []
        for _ in range(12):
            node = press_and_wait(s, "Tab", node)
            seen.append(describe(node))
            if node.name == "Next":
                break
        e2e.check(node.name == "Next", f"Tab never reached Next: {seen!r}")
        check_named_controls([node], "the intro")
        s.screenshot("intro-next-focused-light.png")
        s.key("Return")
        s.wait_for_text("Flexible & Powerful Plans", timeout=10)
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def my_day_chain(run):
    profile = run.profile()
    profile.write_preferences(preferences(intro_done=True))
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Morning run", timeout=20)
        drawer = s.find("push button", "Open navigation menu", timeout=10)
        s.focus(drawer)
        node = e2e.wait_until(lambda: focused(s) if focused(s) is not None and focused(s).name == drawer.name
                              else None, 5, "the drawer button to take the focus")
        first_check = "Mark done: " + TASKS[0]
        reached = set()
        seen = []
        for _ in range(40):
            node = press_and_wait(s, "Tab", node)
            seen.append(describe(node))
            if node.name in ("Add a Task", first_check):
                reached.add(node.name)
                if node.name == first_check:
                    s.screenshot("my-day-check-focused-light.png")
            if len(reached) == 2:
                break
        e2e.check(reached == {"Add a Task", first_check}, f"Tab reached {reached!r} of the add bar and the first "
                                                           f"task's done control: {seen!r}")
        check_named_controls([n for n in [focused(s)] if n is not None], "My Day")
        # Onwards from the done control: the focus leaves the first task, it does not go round in it.
        if node.name == first_check:
            onwards = walk(s, node, "Tab", 2)
            e2e.check(all(n.name != first_check for n in onwards),
                      f"Tab from the done control went round inside its task: {[describe(n) for n in onwards]!r}")
            node = onwards[-1]
        # Back to the add bar and press it from the keyboard.
        for _ in range(40):
            if node.name == "Add a Task":
                break
            node = press_and_wait(s, "shift+Tab", node)
        e2e.check(node.name == "Add a Task", "Shift+Tab did not come back to the add bar")
        s.screenshot("my-day-add-focused-light.png")
        s.key("Return")
        s.find("dialog", "New Task", timeout=10)
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "New Task", showing=True), 10, "the sheet to close")
        s.close_window()


def scenario(run):
    settings_chain(run)
    intro_next(run)
    my_day_chain(run)


e2e.main(scenario)
