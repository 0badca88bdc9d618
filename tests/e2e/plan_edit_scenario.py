"""The plan edit page as a user meets it, on Monday 14 December 2026 at 10:00 UTC (the program's
clock is moved there with libfaketime).

Light profile, from My Day: a task of the plan "Stretch" opens "Edit Task", its "Plan" row
under "Relationship" opens "Edit Plan". Disabled, Max Count 2, a "Stop If" chip, a tag, the
category "Health" and the start time 07:30 are saved and read back on the page opened again.
The start time becomes sunset - 30min through the time-word sheet, which refuses 24 h 1 min
with "Cannot exceed 24h", then after standup through the order dialog. "Export plan" puts the
stored definition on the clipboard, which the program's own plan reader stores again. Copy and
Save store a new plan (the 100th); the next copy page stays open with the plan limit's message.
Dark profile: the page opened by its route, and its controls.
Screenshots of every step in the artifacts folder."""
import time
import datetime
import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


# The page is taller than the window.
e2e.use_scrolling_find()

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = e2e.FAKETIME_LIBRARY
STRETCH_PLAN = {"desc": "Stretch", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [], "off": False}
# With "Stretch" these make 99 plans: one copy reaches the limit of 100, the next is refused.
FILLERS = [{"desc": f"Filler {i}", "trigger": [], "tag": [], "off": False} for i in range(98)]
LIMIT_MESSAGE = "PlanLimitExceededException: exceeded limit"


def clock_env():
    """The program on NOW, its own fixed instant (the day names in the screenshots are fixed)."""
    return e2e.Clock(NOW).env()


def seeded_profile(run, mode, fillers=()):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    profile.create_database()
    plans = profile.add_plans([STRETCH_PLAN] + list(fillers))
    profile.add_plan_category("Health")
    tasks = profile.add_tasks([{"content": "Morning stretch", "date": DAY.isoformat(), "startTime": "07:00:00",
                                "seq": 1024}])
    profile.link_task_to_plan(tasks[0], plans[0])
    return profile, plans[0]


def dialog_named(s, name):
    # A message dialog is an "alert" to the accessibility tree, any other a "dialog".
    def found():
        nodes = [n for n in s.find_all(None, name, showing=True) if n.getRoleName() in ("dialog", "alert")]
        return nodes[0] if len(nodes) == 1 else None
    return e2e.wait_until(found, 10, f"the dialog {name!r}")


def gone(s, role, name, what):
    e2e.wait_until(lambda: not s.find_all(role, name, showing=True), 10, what)


def stretch_plans(s):
    rows = s.query("SELECT json, off, category IS NOT NULL FROM plan_infos WHERE deleted = 0 AND json LIKE ?",
                   ('%"Stretch"%',))
    return [(json.loads(r[0]), r[1], r[2]) for r in rows]


def the_plan(s):
    plans = stretch_plans(s)
    e2e.check(len(plans) == 1, f"{len(plans)} plans named Stretch")
    return plans[0]


def switch_named(s, name):
    def found():
        roles = ("toggle button", "switch", "check box")
        nodes = [n for n in s.find_all(None, name, showing=True) if n.getRoleName() in roles]
        if len(nodes) == 1:
            return nodes[0]
        # Below the window: the page follows the keyboard focus.
        hidden = [n for n in s.find_all(None, name) if n.getRoleName() in roles]
        if len(hidden) == 1:
            hidden[0].queryComponent().grabFocus()
            time.sleep(0.2)
        return None
    return e2e.wait_until(found, 10, f"the switch {name!r}")


def add_button_of(s, caption):
    """The add button of the chip list under `caption`: named for the list it adds to."""
    # Not every list reports itself showing while it lies below the fold.
    return e2e.wait_until(lambda: next(iter(s.find_all("push button", "Add to " + caption)), None), 10,
                          f"the add button of {caption!r}")


def add_chip(s, caption, text):
    s.press(add_button_of(s, caption))
    dialog = dialog_named(s, "Add")
    s.type_text(text, s.find("text", "Tag", root=dialog))
    s.press(s.find("push button", "Confirm", root=dialog))
    gone(s, "dialog", "Add", "the add dialog to close")
    s.find("push button", text, timeout=10, showing=False)


def scroll_towards(s, name, root=None):
    """Turns the mouse wheel once over the window towards the one node named `name` that is not a
    label, when it lies outside the window (the page's sections make it taller than the window)."""
    import pyatspi
    nodes = [n for n in s.find_all(None, name, root=root) if n.getRoleName() != "label"]
    if len(nodes) != 1:
        return
    # The page follows the keyboard focus; the wheel is for nodes that take none.
    if nodes[0].queryComponent().grabFocus():
        time.sleep(0.2)
        return
    frame = s.find("frame", "Kestrova").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    e = nodes[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if e.height > 0 and frame.y + 60 <= e.y and e.y + e.height <= frame.y + frame.height - 20:
        return
    # A node the toolkit has not placed in view may report no area: it lies further down.
    wheel = "4" if e.height > 0 and e.y < frame.y + 60 else "5"
    s.x(["xdotool", "mousemove", "--sync", str(frame.x + frame.width // 2), str(frame.y + frame.height // 2),
         "click", wheel])
    time.sleep(0.15)


def control_named(s, name, root=None):
    """The one showing node named `name` that is not a label (an expander, a wheel), scrolled into
    the window first."""
    def found():
        nodes = [n for n in s.find_all(None, name, root=root, showing=True) if n.getRoleName() != "label"]
        if len(nodes) == 1:
            return nodes[0]
        scroll_towards(s, name, root)
        return None
    try:
        return e2e.wait_until(found, 10, f"the control {name!r}")
    except e2e.ScenarioFailure as e:
        seen = [(n.getRoleName(), n.name) for n in s.find_all(None, name, root=root)]
        raise e2e.ScenarioFailure(f"{e}; nodes of that name: {seen!r}") from None


def expand(s, name):
    import pyatspi
    node = control_named(s, name)
    if not node.getState().contains(pyatspi.STATE_EXPANDED):
        s.press(node)


def open_plan_from_task(s):
    s.find("push button", "Plan", timeout=10)
    s.press(s.find("push button", "Plan"))
    s.find("label", "Edit Plan", timeout=15)


def save_plan(s):
    s.press(s.find("push button", "Save"))
    s.find("label", "Edit Task", timeout=15)
    gone(s, "label", "Edit Plan", "the plan page to close")


def wheel_keys(s, name, root, *keys):
    wheel = control_named(s, name, root)
    s.focus(wheel)
    s.key(*keys)


def light_run(run):
    profile, plan_id = seeded_profile(run, 1, FILLERS)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.click(s.find("label", "Morning stretch", timeout=20))
        s.find("label", "Edit Task", timeout=15)
        # "Relationship" stands open on the task page.
        open_plan_from_task(s)
        s.screenshot("edit-plan-light.png")

        # The controls, a condition, a tag, the category and 07:30.
        expand(s, "Plan Controls")
        s.press(switch_named(s, "Enabled"))
        s.wait_for_text("Plan will not execute", timeout=10)
        s.press(s.find("push button", "Increase Max Count", timeout=5))
        s.press(s.find("push button", "Increase Max Count", timeout=5))
        s.find("push button", "Decrease Max Count", timeout=5)
        add_chip(s, "Stop If", "rain")
        add_chip(s, "Tags", "morning")
        s.press(s.find("push button", "Category", timeout=5))
        s.click(s.find("list item", "Health", timeout=10))
        gone(s, "list item", "Health", "the category choice to close")
        s.press(s.find("push button", "Start Time", timeout=5))
        dialog = dialog_named(s, "Start Time")
        for name, value in (("Hour", "07"), ("Minute", "30")):
            spin = s.find("spin button", name, root=dialog, timeout=5)
            s.focus(spin)
            s.key("ctrl+a")
            s.type_text(value)
            s.key("Tab")
        s.press(s.find("push button", "OK", root=dialog))
        s.wait_for_text("07:30:00", timeout=10)
        s.find("label", "Edit Plan *", timeout=5)
        s.screenshot("edited-plan-light.png")
        save_plan(s)
        definition, off, has_category = the_plan(s)
        e2e.check(off == 1 and definition.get("off") is True, f"not stored disabled: {definition!r}")
        e2e.check(definition.get("max_count") == 2, f"max count: {definition!r}")
        # A condition list of one entry is stored as that entry's text.
        e2e.check(definition.get("stop_if") in (["rain"], "rain"), f"stop if: {definition!r}")
        e2e.check(definition.get("tag") == ["morning"], f"tags: {definition!r}")
        e2e.check(definition.get("at") == "07:30:00", f"start time: {definition!r}")
        e2e.check(has_category == 1, "the category was not stored")

        # Read back on the page opened again.
        open_plan_from_task(s)
        expand(s, "Plan Controls")
        s.wait_for_text("Disabled", timeout=10)
        s.find("push button", "rain", timeout=5)
        s.find("push button", "morning", timeout=5)
        s.screenshot("read-back-light.png")  # the category row's value is drawn, not named
        s.wait_for_text("07:30:00", timeout=5)
        s.find("push button", "Decrease Max Count", timeout=5)

        # The time word: 24 h 1 min is refused, sunset - 30min taken.
        s.press(s.find("push button", "Switch form", timeout=5))
        s.wait_for_text("Select dynamic time", timeout=10)
        s.press(s.find("push button", "Start Time", timeout=5))
        sheet = dialog_named(s, "Start Time")
        wheel_keys(s, "Time word", sheet, "Up", "Up")
        wheel_keys(s, "Sign", sheet, "Up")
        wheel_keys(s, "Hour", sheet, "End")
        wheel_keys(s, "Minute", sheet, "Up")
        s.press(s.find("push button", "Confirm", root=sheet))
        s.wait_for_text("Cannot exceed 24h", timeout=10)
        s.screenshot("time-word-refused-light.png")
        wheel_keys(s, "Hour", sheet, "Home")
        wheel_keys(s, "Minute", sheet, *(["Page_Up"] * 9 + ["Up", "Up"]))
        s.press(s.find("push button", "Confirm", root=sheet))
        gone(s, "dialog", "Start Time", "the time-word sheet to close")
        s.wait_for_text("sunset - 30min", timeout=10)
        save_plan(s)
        e2e.check(the_plan(s)[0].get("at") == "sunset - 30min", f"start time: {the_plan(s)[0]!r}")

        # After a tag.
        open_plan_from_task(s)
        s.press(s.find("push button", "Switch form", timeout=10))
        s.wait_for_text("Specify order relation", timeout=10)
        s.press(s.find("push button", "Start Time", timeout=5))
        dialog = dialog_named(s, "Start Time")
        s.type_text("standup", s.find("text", "tags", root=dialog, timeout=5))
        s.press(s.find("push button", "Confirm", root=dialog))
        gone(s, "dialog", "Start Time", "the order dialog to close")
        s.wait_for_text("after standup", timeout=10)
        s.screenshot("after-tag-light.png")
        save_plan(s)
        stored = the_plan(s)[0]
        e2e.check(stored.get("at") == "after standup", f"start time: {stored!r}")

        # "Export plan": the stored definition, which the program's plan reader takes again.
        open_plan_from_task(s)
        s.press(control_named(s, "More actions"))
        s.press(s.find("menu item", "Export plan", timeout=5))
        s.wait_for_text("Copied to clipboard", timeout=10)
        exported = s.read_clipboard()
        e2e.check(exported is not None and json.loads(exported) == stored,
                  f"the clipboard holds {exported!r}, the plan is {stored!r}")
        reader = run.profile()
        reader.create_database()
        reader.add_plans([json.loads(exported)])
        db = sqlite3.connect(e2e.database_path(reader.home))
        try:
            reread = [json.loads(r[0]) for r in db.execute("SELECT json FROM plan_infos")]
        finally:
            db.close()
        e2e.check(reread == [stored], f"the exported plan reads back as {reread!r}")

        # Copy and Save: a new plan, the 100th.
        s.press(s.find("push button", "Copy", timeout=5))
        s.press(s.find("push button", "Confirm", root=dialog_named(s, "Copy")))
        s.find("label", "Copy Plan *", timeout=10)
        s.press(control_named(s, "More actions"))
        s.find("menu item", "Change Description Source", timeout=5)
        e2e.check(not s.find_all("menu item", "Export plan", showing=True), "the copy page offers Export plan")
        s.key("Escape")
        s.screenshot("copy-plan-light.png")
        s.press(s.find("push button", "Save"))
        s.find("label", "Edit Task", timeout=15)
        e2e.wait_until(lambda: len(stretch_plans(s)) == 2 or None, 10, "the copy stored")
        live = s.query("SELECT count(*) FROM plan_infos WHERE deleted = 0")[0][0]
        e2e.check(live == 100, f"{live} plans stored")

        # The next copy page stays open with the limit's message.
        open_plan_from_task(s)
        s.press(s.find("push button", "Copy", timeout=5))
        s.press(s.find("push button", "Confirm", root=dialog_named(s, "Copy")))
        s.find("label", "Copy Plan *", timeout=10)
        s.press(s.find("push button", "Save"))
        s.wait_for_text(LIMIT_MESSAGE, timeout=10)
        s.find("label", "Copy Plan *", timeout=5)
        s.screenshot("copy-limit-light.png")
        live = s.query("SELECT count(*) FROM plan_infos WHERE deleted = 0")[0][0]
        e2e.check(live == 100, f"{live} plans stored after the refused copy")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())


def dark_run(run):
    profile, plan_id = seeded_profile(run, 2)
    with run.session(profile, args=["--route", f"/plan/{plan_id}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Edit Plan", timeout=20)
        s.screenshot("edit-plan-dark.png")
        expand(s, "Plan Controls")
        s.press(s.find("push button", "Increase Sleep", timeout=5, showing=False))
        add_chip(s, "Stop If", "rain")
        s.screenshot("edited-plan-dark.png")
        s.close_window()
        s.wait_exit()


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
