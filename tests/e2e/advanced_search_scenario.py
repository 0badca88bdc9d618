"""The advanced search as a user runs it in the main window: with 25 stored tasks (some of them
deleted), "Show Deleted" and Confirm list the first 20 with "Load more"; the button brings the
other 5 and the list ends with "No more". The empty query lists nothing. Screenshots of the first
page and of the end of the list, in light and dark."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

COUNT = 25
DELETED = {3, 11, 24}


def errand(i):
    return f"Errand {i:02d}"


def tasks():
    out = []
    for i in range(1, COUNT + 1):
        task = {"content": errand(i), "date": f"2026-03-{(i % 28) + 1:02d}", "startTime": "09:00:00",
                "deleted": i in DELETED}
        if i % 5 == 0:
            task["timeTaken"] = 30
        out.append(task)
    return out


def visible(s, role, name=None):
    """Nodes of controls that are shown, also those scrolled out of view (which are not
    "showing" to the accessibility tree)."""
    import pyatspi
    return [n for n in s.find_all(role, name) if n.getState().contains(pyatspi.STATE_VISIBLE)]


def one_visible(s, role, name, timeout=15):
    return e2e.wait_until(lambda: (visible(s, role, name) or [None])[0], timeout, f"a shown {role} named {name!r}")


def shown_errands(s):
    return {n.name for n in visible(s, "label") if n.name.startswith("Errand ")}


def scenario(run):
    for mode, name in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_theme_mode": mode})
        profile.add_tasks(tasks())

        with run.session(profile, args=["--route", "/search"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            deleted = s.find("check box", "Show Deleted", timeout=20)
            e2e.check(not shown_errands(s), f"the empty query listed {sorted(shown_errands(s))!r}")
            e2e.check(not visible(s, "label", "No results"), "the empty query said No results")

            s.press(deleted)
            s.press(s.find("push button", "Confirm"))
            one_visible(s, "push button", "Load more")
            first = e2e.wait_until(lambda: shown_errands(s) if len(shown_errands(s)) == 20 else None, 10,
                                   "20 results on the first page")
            e2e.check(not visible(s, "label", "No more"), "No more under a full page")
            # Newest start first: the first page holds the latest days, deleted ones among them.
            expected = sorted((errand(i) for i in range(1, COUNT + 1)),
                              key=lambda e: -((int(e[-2:]) % 28) + 1))[:20]
            e2e.check(first == set(expected), f"the first page holds {sorted(first)!r}")
            s.find("label", "Total Time 2h")
            s.screenshot(f"first-page-{name}.png")

            s.press(one_visible(s, "push button", "Load more"))
            one_visible(s, "label", "No more")
            every = e2e.wait_until(lambda: shown_errands(s) if len(shown_errands(s)) == COUNT else None, 10,
                                   "all 25 results after Load more")
            e2e.check(every == {errand(i) for i in range(1, COUNT + 1)}, f"the results are {sorted(every)!r}")
            e2e.check(not visible(s, "push button", "Load more"), "Load more stayed after the end")
            s.find("label", "Total Time 2h30m")
            # The wheel over the results, down to the end of the list where "No more" stands.
            import pyatspi
            e = s.find("label", errand(20)).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            s.x(["xdotool", "mousemove", "--sync", str(e.x + e.width // 2), str(e.y + e.height // 2)])
            for _ in range(30):
                s.x(["xdotool", "click", "5"])
            s.screenshot(f"no-more-{name}.png")
            stored = s.query("SELECT COUNT(*) FROM independent_tasks")[0][0]
            e2e.check(stored == COUNT, f"the search changed the task table: {stored} rows")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
