"""Row menus, rows that leave their list and Search, by the keyboard alone after the start and
read through the accessibility tree, on Monday 14 December 2026 (the program's clock is moved
there with libfaketime).

My Day with three tasks: Shift+F10 on the middle row opens its menu on its first item,
"Tomorrow"; Enter stores the task on the 15th and the focus goes to the next row, not to the top
of the page. The Menu key on the row that is now the last, Down to "Abandon", Enter: the task is
stored deleted and the row before it takes the focus. Abandon on the only row left: the focus goes
to the list's header. Space on "More" opens the day menu on its first item; Escape gives the focus
back to "More". The drawer's "Search", chosen with Enter, opens with the focus in the keyword field,
and the typed words land there.
My Plans with three plans: each row's menu starts on "Copy", Delete stands last; Delete from the
menus of the middle row, of the last row and of the only row left; the focus goes to the next row, the previous one, then "New Plan". Enter on "More"
opens its menu on its first item.
Dark: a task row's menu opened with Shift+F10 starts on "Tomorrow".
Screenshots of the menus opened from the keyboard, light and dark, in the artifacts folder."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import choose, describe, named_focus, selected_item, walk_to  # noqa: E402
from pinned_day import DAY, clock_env, day_tasks  # noqa: E402

TASKS = ["Morning run", "Write the report", "Call the bank"]
PLANS = ["Stretch", "Read a chapter", "Water the plants"]
TOMORROW = "2026-12-15"
# The controls of My Day's list header, under the rows: the generation link and the next-day arrow.
HEADER_CONTROLS = {"Generate today's tasks from plans", "Show the next day"}


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def row_named(name):
    return lambda n: n.getRoleName() == "list item" and n.name == name


def open_menu(s, key, first, where):
    """Presses `key` and returns the item the open menu stands on, which must be its first item,
    named `first` (any name when None)."""
    s.key(key)
    e2e.wait_until(lambda: s.find_all("menu item", showing=True) or None, 10, f"{where}: a menu to open")
    item = e2e.wait_until(lambda: selected_item(s), 3, f"{where}: the menu to start on an item")
    e2e.check(item.getIndexInParent() == 0, f"{where}: the menu starts on {describe(item)}, not on its first item")
    if first is not None:
        e2e.check(item.name == first, f"{where}: the menu starts on {describe(item)}, not on {first!r}")
    return item


def task_rows(s):
    return {c: (day, bool(deleted)) for c, day, deleted in
            s.query("SELECT content, local_date, deleted FROM independent_tasks")}


def deleted_plans(s):
    return {json.loads(j)["desc"]: bool(d) for j, d in s.query("SELECT json, deleted FROM plan_infos")}


def my_day(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        walk_to(s, row_named(TASKS[1]), "My Day")
        open_menu(s, "shift+F10", "Tomorrow", f"Shift+F10 on {TASKS[1]!r}")
        s.screenshot("task-row-menu-from-keys-light.png")
        s.key("Return")
        e2e.wait_until(lambda: task_rows(s)[TASKS[1]][0] == TOMORROW, 10, f"{TASKS[1]!r} stored on {TOMORROW}")
        node = named_focus(s, f"after Tomorrow on {TASKS[1]!r}", name=TASKS[2])
        e2e.check(node.getRoleName() == "list item", f"the focus went to {describe(node)}, not to the next row")

        # The row that is now the last: the one before it takes the focus.
        item = open_menu(s, "Menu", "Tomorrow", f"the Menu key on {TASKS[2]!r}")
        choose(s, item, "Abandon")
        e2e.wait_until(lambda: task_rows(s)[TASKS[2]][1], 10, f"{TASKS[2]!r} stored deleted")
        named_focus(s, f"after Abandon on the last row {TASKS[2]!r}", name=TASKS[0])

        # The only row: the list's header takes the focus, not the page's first control.
        item = open_menu(s, "shift+F10", "Tomorrow", f"Shift+F10 on {TASKS[0]!r}")
        choose(s, item, "Abandon")
        e2e.wait_until(lambda: task_rows(s)[TASKS[0]][1], 10, f"{TASKS[0]!r} stored deleted")
        e2e.wait_until(lambda: not s.find_all("list item", TASKS[0], showing=True), 10, "the last row to leave")
        node = named_focus(s, "after Abandon on the only row")
        e2e.check(node.name in HEADER_CONTROLS, f"the focus went to {describe(node)}, not to the list's header")
        e2e.check(task_rows(s)[TASKS[1]] == (TOMORROW, False), f"{TASKS[1]!r} changed again: {task_rows(s)!r}")

        walk_to(s, "More", "My Day's bar")
        open_menu(s, "space", None, "Space on My Day's More")
        s.screenshot("day-menu-from-keys-light.png")
        s.key("Escape")
        named_focus(s, "the day menu closed", name="More")

        walk_to(s, "Open navigation menu", "My Day's bar")
        s.key("Return")
        walk_to(s, "Search", "the drawer")
        s.key("Return")
        field = named_focus(s, "Search opened", name="Keyword...")
        e2e.check(field.getRoleName() == "text", f"Search opened with the focus on {describe(field)}")
        s.type_text("report")
        e2e.wait_until(lambda: field.queryText().getText(0, -1) == "report", 5, "the typed words in the keyword field")
        s.screenshot("search-keyword-focused-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def my_plans(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    profile.add_plans([e2e.plan_json(p) for p in PLANS])
    with run.session(profile, args=["--route", "/plans"], env={"TZ": "UTC"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(PLANS[-1], timeout=20)
        walk_to(s, row_named(PLANS[1]), "My Plans")
        steps = [("shift+F10", PLANS[1], PLANS[2], "the next row"),
                 ("Menu", PLANS[2], PLANS[0], "the previous row"),
                 ("shift+F10", PLANS[0], "New Plan", "the add control")]
        for key, plan, takes, what in steps:
            item = open_menu(s, key, "Copy", f"{key} on {plan!r}")
            if plan == PLANS[1]:
                s.screenshot("plan-row-menu-from-keys-light.png")
            choose(s, item, "Delete")
            e2e.wait_until(lambda: deleted_plans(s)[plan], 10, f"{plan!r} stored deleted")
            named_focus(s, f"after Delete on {plan!r}: {what}", name=takes)
        e2e.check(sum(deleted_plans(s).values()) == 3, f"the stored plans are {deleted_plans(s)!r}")

        walk_to(s, "More", "My Plans' bar")
        open_menu(s, "Return", None, "Enter on My Plans' More")
        s.key("Escape")
        named_focus(s, "the plans menu closed", name="More")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_menu(run):
    profile = run.profile()
    profile.write_preferences(preferences(2))
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        walk_to(s, row_named(TASKS[0]), "My Day, dark")
        open_menu(s, "shift+F10", "Tomorrow", f"Shift+F10 on {TASKS[0]!r}, dark")
        s.screenshot("task-row-menu-from-keys-dark.png")
        s.key("Escape")
        named_focus(s, "the row's menu closed, dark", name=TASKS[0])
        e2e.check(task_rows(s)[TASKS[0]] == (DAY.isoformat(), False), "Escape changed the task")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    my_day(run)
    my_plans(run)
    dark_menu(run)


e2e.main(scenario)
