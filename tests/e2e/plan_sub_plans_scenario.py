"""The plan page's "Relationship" and "Sub Plans" as a user meets them, on a plan seeded through
the program's own store with one sub-plan and one task of it (and a task of no plan).

Light profile, from the plan's route: "Relationship" is reached by its name and opens and closes;
"Add Sub Plan" stores "Back" under the plan, listed after "Neck"; a real pointer drag of its
handle onto "Neck" puts it first, and the stored order says so; "View Related Tasks" opens the
search on the plan, which lists the plan's task and not the other one; the row's context menu
offers "Create Task for Today".
Dark profile, on the light run's files: the page opened again shows the dragged order.
Screenshots of every step in the artifacts folder."""
import json
import os
import shutil
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

# The page is taller than the window.
e2e.use_scrolling_find()

ZONE = "UTC"


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": ZONE, "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def seed(profile):
    """Stretch with the sub-plan Neck; a task of Stretch and a task of no plan."""
    profile.create_database()
    ids = profile.add_plans([e2e.plan_json("Stretch"), e2e.plan_json("Neck")])
    with sqlite3.connect(e2e.database_path(profile.home)) as db:
        db.execute("UPDATE plan_infos SET parent_id = ? WHERE uuid = ?",
                   (e2e.uuid_bytes(ids[0]), e2e.uuid_bytes(ids[1])))
    tasks = profile.add_tasks([{"content": "Morning stretch", "date": "2026-12-14", "startTime": "07:00:00"},
                               {"content": "Buy milk", "date": "2026-12-14", "startTime": "08:00:00"}])
    profile.link_task_to_plan(tasks[0], ids[0])
    return ids[0]


def sub_plans(s, parent):
    """desc -> seq of the live sub-plans of `parent`."""
    rows = s.query("SELECT json, seq FROM plan_infos WHERE parent_id = ? AND deleted = 0", (e2e.uuid_bytes(parent),))
    return {json.loads(j)["desc"]: seq for j, seq in rows}


def tile(s, desc):
    """The sub-plan's tile (a panel named after it), brought into the window first: the tree may
    call a node showing that the page has scrolled away."""
    node = s.find("panel", desc, timeout=15)

    def shown():
        if e2e.in_window(s, node):
            return True
        if not node.queryComponent().grabFocus():
            e2e.wheel_towards(s, node)
        time.sleep(0.2)
        return False
    e2e.wait_until(shown, 10, f"the tile {desc!r} in the window")
    return node


def extents(node):
    import pyatspi
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def handle_of(s, desc):
    """The drag handle of a sub-plan's row: the icon beside its tile in the same list row."""
    node = tile(s, desc)
    row = node
    while row is not None and row.getRoleName() != "list item":
        row = row.parent
    e2e.check(row is not None, f"the tile {desc!r} is in no list row")
    t = extents(node)
    icons = [n for n in s.find_all("icon", None, root=row) if extents(n).x >= t.x + t.width - 2]
    e2e.check(len(icons) == 1, f"{len(icons)} handles beside {desc!r}")
    return icons[0]




def tile_y(s, desc):
    return extents(s.find_all("panel", desc)[0]).y


def light_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    plan = seed(profile)
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env={"TZ": ZONE}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Edit Plan", timeout=20)

        # The section is a named, keyboard-reachable toggle that opens and closes.
        import pyatspi
        section = s.find("toggle button", "Relationship", timeout=10)
        e2e.check(section.getState().contains(pyatspi.STATE_EXPANDED), "Relationship does not stand open")
        e2e.check(section.getState().contains(pyatspi.STATE_FOCUSABLE), "Relationship is out of the keyboard's reach")
        s.find("push button", "View Related Tasks", timeout=10)
        s.press(section)
        e2e.wait_until(lambda: not s.find_all("push button", "View Related Tasks", showing=True) or None, 10,
                       "Relationship to close")
        s.press(s.find("toggle button", "Relationship", timeout=10))
        s.find("push button", "View Related Tasks", timeout=10)
        s.screenshot("relationship-light.png")

        # A new sub-plan goes after Neck.
        s.press(s.find("push button", "Add Sub Plan", timeout=10))
        sheet = s.find_dialog("New Plan", timeout=10)
        s.type_text("Back", s.find("text", None, root=sheet, timeout=10))
        s.press(s.find("push button", "Add", root=sheet, timeout=10))
        e2e.wait_until(lambda: not s.find_all("dialog", "New Plan", showing=True) or None, 10, "the sheet to close")
        e2e.wait_until(lambda: "Back" in sub_plans(s, plan) or None, 10, "Back stored under Stretch")
        stored = sub_plans(s, plan)
        e2e.check(stored["Back"] > stored["Neck"], f"the new sub-plan is not keyed last: {stored!r}")
        tile(s, "Back")
        e2e.check(tile_y(s, "Back") > tile_y(s, "Neck"), "the new sub-plan is not listed last")
        s.screenshot("sub-plan-added-light.png")

        # Dragged by its handle onto Neck, Back goes first, on screen and in the store.
        tile(s, "Back")
        target = tile(s, "Neck")
        e2e.check(e2e.in_window(s, tile(s, "Back")), "the two sub-plans do not fit in the window together")
        s.drag(handle_of(s, "Back"), target)
        e2e.wait_until(lambda: (lambda p: p["Back"] < p["Neck"])(sub_plans(s, plan)) or None, 10,
                       "Back keyed before Neck")
        e2e.wait_until(lambda: tile_y(s, "Back") < tile_y(s, "Neck") or None, 10, "Back listed first")
        s.screenshot("sub-plans-dragged-light.png")
        e2e.check(s.find_all("label", "Edit Plan"), "the drag marked the plan as edited")

        # The row's context menu is there for a screen reader too.
        s.click(s.find("push button", "View Related Tasks", timeout=10), button=3)
        s.find("menu item", "Create Task for Today", timeout=10)
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("menu item", "Create Task for Today", showing=True) or None, 10,
                       "the row's menu to close")

        # The plan's tasks in the search, and only those.
        s.press(s.find("push button", "View Related Tasks", timeout=10))
        s.find("check box", "Show Deleted", timeout=15)
        s.find("label", "Morning stretch", timeout=15, showing=False)
        time.sleep(0.5)
        e2e.check(not s.find_all("label", "Buy milk"), "the search lists a task of no plan")
        e2e.check(not s.find_all("label", "Edit Plan", showing=True), "the plan page stayed over the search")
        s.screenshot("related-tasks-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
    return profile, plan


def dark_run(run, light_profile, plan):
    profile = run.profile()
    profile.write_preferences(preferences(2))
    os.makedirs(os.path.dirname(e2e.database_path(profile.home)), exist_ok=True)
    source = e2e.database_path(light_profile.home)
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(source + suffix):
            shutil.copy(source + suffix, e2e.database_path(profile.home) + suffix)
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env={"TZ": ZONE}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Edit Plan", timeout=20)
        s.find("toggle button", "Relationship", timeout=10)
        s.screenshot("relationship-dark.png")
        tile(s, "Back")
        tile(s, "Neck")
        e2e.check(tile_y(s, "Back") < tile_y(s, "Neck"), "the dragged order did not survive a restart")
        s.screenshot("sub-plans-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    profile, plan = light_run(run)
    dark_run(run, profile, plan)


e2e.main(scenario)
