"""The last row of a sub-item card hands the focus to the control that adds to it, by the keyboard
alone after the start, read through the accessibility tree and the database, on Monday 14 December
2026 (the program's clock is moved there with libfaketime).

Edit Task of "Plan the trip", whose one sub-task is "Book the train": Tab past the Relationship
section to the sub-task's row; Shift+F10, Down to "Abandon", Enter: the sub-task is stored
deleted, the card hides, and the focus is on the section's row that adds a sub-task (the section's
own button while it is folded), not at the top of the form. A screenshot in the artifacts folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import describe, focused, named_focus, selected_item, walk_to  # noqa: E402
from pinned_day import DAY, clock_env  # noqa: E402

PARENT = "Plan the trip"
SUB = "Book the train"


def tab_to(s, name, where, limit=60):
    """Tab until the focus holds a node named `name`; the sub-task's row may hold an unnamed stop
    before its tile."""
    for _ in range(limit):
        node = focused(s)
        if node is not None and node.name == name:
            return node
        s.key("Tab")
    raise e2e.ScenarioFailure(f"{where}: Tab never reached {name!r}")


def scenario(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    ids = profile.add_tasks([{"content": PARENT, "date": DAY.isoformat(), "seq": 1024},
                             {"content": SUB, "date": DAY.isoformat(), "seq": 2048, "parent": 0}])
    with run.session(profile, args=["--route", f"/task/{ids[0]}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(SUB, timeout=20)
        walk_to(s, "Relationship", "Edit Task")
        tab_to(s, SUB, "Edit Task's sub-tasks")
        s.key("shift+F10")
        e2e.wait_until(lambda: selected_item(s), 10, "the sub-task's menu")
        for _ in range(10):
            if selected_item(s).name == "Abandon":
                break
            s.key("Down")
        e2e.check(selected_item(s).name == "Abandon", f"the menu stands on {selected_item(s).name!r}")
        s.key("Return")
        e2e.wait_until(lambda: s.query("SELECT deleted FROM independent_tasks WHERE content = ?", (SUB,)) == [(1,)]
                       or None, 10, f"{SUB!r} stored deleted")
        e2e.wait_until(lambda: not s.find_all(None, SUB, showing=True) or None, 10, "the sub-task's row to go")
        took = named_focus(s, "the last sub-task gone")
        s.screenshot("after-the-last-sub-task.png")
        # The section shows its add row while it is open; folded, its own button is what adds.
        e2e.check("Sub Task" in took.name or took.name == "Relationship",
                  f"the focus went to {describe(took)}, not the section's control that adds a sub-task")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
