"""Actions by the keyboard alone after the start, read through the accessibility tree and the
database: nothing destroyed by a menu's first item, results spoken, Escape that leaves every
dialog, a wheel that goes up with Up, and no edit dropped by Escape.

My Plans with "Stretch" (a clock start time, 07:30) and a daily plan: Shift+F10 on "Stretch" opens
its menu on "Copy", with "Delete" last; Enter stores a copy and "Stretch" stays undeleted. Enter on
the row opens Edit Plan; "Export plan" from its "More actions" menu shows "Copied to clipboard"
as an alert. Space on "Precision: On time", then Escape: the "Save Changes" question comes, and
its "Discard" leaves the stored start time as it was. On the daily plan's page, Enter on its
trigger opens "Edit Trigger", and Up on the Interval wheel raises it from 1 to 2.
Settings: Select Timezone closes on Escape, empty and after typing, and the stored zone stays.
Screenshots of the plan row's keyboard menu, light and dark, in the artifacts folder."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import choose, describe, named_focus, selected_item, walk_to  # noqa: E402

e2e.use_scrolling_find()

STRETCH = {"desc": "Stretch", "trigger": [], "tag": [], "off": False, "at": "07:30"}
DAILY = "Water the plants"


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def open_menu(s, key, where):
    """Presses `key` and returns the open menu's items in their order and the item it starts on."""
    s.key(key)
    items = e2e.wait_until(lambda: s.find_all("menu item", showing=True) or None, 10, f"{where}: a menu to open")
    item = e2e.wait_until(lambda: selected_item(s), 3, f"{where}: the menu to start on an item")
    return [n.name for n in sorted(items, key=lambda n: n.getIndexInParent())], item


def plans(s):
    return [(json.loads(j), bool(d)) for j, d in s.query("SELECT json, deleted FROM plan_infos")]


def row_named(name):
    return lambda n: n.getRoleName() == "list item" and n.name == name


def plan_menu_and_page(run, mode):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    profile.create_database()
    profile.add_plans([STRETCH, e2e.plan_json(DAILY)])
    shade = "light" if mode == 1 else "dark"
    with run.session(profile, args=["--route", "/plans"], env={"TZ": "UTC"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(DAILY, timeout=20)
        walk_to(s, row_named("Stretch"), "My Plans")
        order, item = open_menu(s, "shift+F10", "Shift+F10 on 'Stretch'")
        s.screenshot(f"plan-row-menu-from-keys-{shade}.png")
        e2e.check(order == ["Copy", "Delete"], f"the row's menu lists {order!r}, not Copy then Delete")
        e2e.check(item.name == "Copy", f"the menu starts on {describe(item)}, not on 'Copy'")
        s.key("Return")
        e2e.wait_until(lambda: len(plans(s)) == 3 or None, 10, "the copy to be stored")
        stretch = [d for p, d in plans(s) if p["desc"] == "Stretch"]
        e2e.check(stretch == [False], f"'Stretch' after Shift+F10, Enter: deleted flags {stretch!r}")
        e2e.check(any(p["desc"] == "Clone - Stretch" and not d for p, d in plans(s)), f"no copy in {plans(s)!r}")
        if mode != 1:
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
            return

        walk_to(s, row_named("Stretch"), "My Plans after the copy")
        s.key("Return")
        s.find("label", "Edit Plan", timeout=20)
        walk_to(s, "More actions", "Edit Plan's bar")
        _, item = open_menu(s, "Return", "Enter on More actions")
        choose(s, item, "Export plan")
        alert = e2e.wait_until(lambda: s.find_all("alert", "Copied to clipboard", showing=True) or None, 10,
                               "the copied message as an alert")
        e2e.check(len(alert) == 1, f"{len(alert)} alerts say the copy")

        # Without a trigger the precision mark is the stop after "Add Trigger"; the mark itself is
        # read for the focus (the focus walk takes only showing nodes).
        import pyatspi
        walk_to(s, "Add Trigger", "Edit Plan")
        s.key("Tab")
        mark = s.find("push button", "Precision: On time", timeout=10)
        e2e.wait_until(lambda: mark.getState().contains(pyatspi.STATE_FOCUSED) or None, 20,
                       "the focus on the start time's precision")
        s.key("space")
        s.find("push button", "Precision: Approximately", timeout=10)
        s.key("Escape")
        question = s.find_dialog("Save Changes", timeout=10)
        e2e.check(question is not None, "Escape left Edit Plan without asking")
        walk_to(s, "Discard", "the Save Changes question")
        s.key("Return")
        e2e.wait_until(lambda: not s.find_all("label", "Edit Plan", showing=True) or None, 10, "Edit Plan to close")
        at = [p.get("at") for p, _ in plans(s) if p["desc"] == "Stretch"]
        e2e.check(at == ["07:30"], f"Discard stored {at!r}")

        walk_to(s, row_named(DAILY), "My Plans")
        s.key("Return")
        s.find("label", "Edit Plan", timeout=20)
        walk_to(s, lambda n: n.getRoleName() == "push button" and n.name.startswith("daily"), "Edit Plan's triggers")
        s.key("Return")
        dialog = s.find_dialog("Edit Trigger", timeout=10)
        wheel = walk_to(s, "Interval", "the trigger dialog")
        before = wheel.queryValue().currentValue
        s.key("Up")
        e2e.wait_until(lambda: wheel.queryValue().currentValue == before + 1 or None, 5,
                       f"Up to raise the Interval from {before}")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "Edit Trigger", showing=True) or None, 10,
                       "Escape to leave the trigger dialog")
        del dialog
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def timezone_escape(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    with run.session(profile, args=["--route", "/settings"], env={"TZ": "UTC"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        for typed in ("", "Ber"):
            walk_to(s, "Timezone", "Settings")
            s.key("Return")
            s.find_dialog("Select Timezone", timeout=10)
            named_focus(s, "Select Timezone opened", name="Search timezone...")
            if typed:
                s.type_text(typed)
            s.key("Escape")
            e2e.wait_until(lambda: not s.find_all("dialog", "Select Timezone", showing=True) or None, 10,
                           f"Escape to leave Select Timezone (typed {typed!r})")
            named_focus(s, "Select Timezone closed", name="Timezone")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
        with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
            stored = f.read()
        e2e.check("UTC" in stored and "Berlin" not in stored, f"Escape changed the stored zone: {stored}")


def scenario(run):
    plan_menu_and_page(run, 1)
    plan_menu_and_page(run, 2)
    timezone_escape(run)


e2e.main(scenario)
