"""The plan page's "Triggers" as a user edits them, on plans seeded through the program's own
store.

Light profile. "Stretch" has no trigger: "+" by "Triggers" offers "Daily" with its two examples;
"Weekly", every 2 weeks on Monday and Friday, reads "every 2 weeks on Monday and Friday"; a
second trigger brings "Match any" and "Match all"; saved, the plan holds AdvancedRP every "2week"
on [Mon, Fri], the daily trigger and "all". "Watch releases" has a what-if and a dynamic check:
as a pattern, an emptied "If Value (tag)" shows its message on Save and the dialog stays; in the
easy editor the condition's "Search" button offers the plans' tags, and the one picked is saved;
the dynamic check opens the pattern editor with its "That".
Dark profile: the page with its triggers and the trigger dialog.
Screenshots of every step in the artifacts folder."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

# The page is taller than the window.
e2e.use_scrolling_find()

ZONE = "UTC"
WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
STRETCH = {"desc": "Stretch", "trigger": [], "tag": ["sunny"], "off": False}
RELEASES = {"desc": "Watch releases", "tag": [], "off": False, "trigger": [
    {"pattern": "DependP", "if": "rain", "after": "2day"},
    {"pattern": "DynCheckP", "ask": {"about": "github_release", "that": {"repo": "x/y"}, "last_value": ""}}]}
EMPTY_IF = '"if" must not be an empty string'


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": ZONE, "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def seeded(run, mode):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    profile.create_database()
    return profile, profile.add_plans([STRETCH, RELEASES])


def stored(s, desc):
    rows = [json.loads(r[0]) for r in s.query("SELECT json FROM plan_infos WHERE deleted = 0")]
    found = [p for p in rows if p.get("desc") == desc]
    e2e.check(len(found) == 1, f"{len(found)} plans named {desc!r}")
    return found[0]


def open_page(s):
    s.find("frame", "Kestrova", timeout=30)
    s.find("label", "Edit Plan", timeout=20)


def starting_with(s, role, prefix, root=None, timeout=10):
    def one():
        found = [n for n in s.find_all(role, None, root=root, showing=True) if (n.name or "").startswith(prefix)]
        return found[0] if len(found) == 1 else None
    return e2e.wait_until(one, timeout, f"a {role} named {prefix!r}...")


def trigger_dialog(s, title):
    """The editing dialog of this title (the add menu has the same title, but no Save)."""
    def one():
        for d in s.find_all("dialog", title, showing=True):
            if s.find_all("push button", "Save", root=d, showing=True):
                return d
        return None
    return e2e.wait_until(one, 10, f"the trigger dialog {title!r}")


def dialog_gone(s, title):
    e2e.wait_until(lambda: not s.find_all("dialog", title, showing=True) or None, 10, f"the dialog {title!r} to close")


def choose_from_menu(s, prefix):
    s.press(s.find("push button", "Add Trigger", timeout=10))
    menu = s.find_dialog("Add Trigger", timeout=10)
    s.press(starting_with(s, "push button", prefix, root=menu))
    return trigger_dialog(s, "Add Trigger")


def set_weekdays(s, dialog, wanted):
    import pyatspi
    for day in WEEKDAYS:
        chip = s.find("toggle button", day, root=dialog, timeout=5)
        if chip.getState().contains(pyatspi.STATE_CHECKED) != (day in wanted):
            s.press(chip)
    e2e.wait_until(lambda: [d for d in WEEKDAYS if s.find("toggle button", d, root=dialog).getState().contains(
        pyatspi.STATE_CHECKED)] == wanted or None, 5, f"only {wanted!r} chosen")


def save_page(s):
    s.press(s.find("push button", "Save", timeout=10))


def light_triggers(run):
    profile, (stretch, releases) = seeded(run, 1)
    with run.session(profile, args=["--route", f"/plan/{stretch}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        s.find("push button", "Add Trigger", timeout=10)
        e2e.check(not s.find_all("radio button", "Match any", showing=True), "Match any shown without triggers")

        # The menu: each entry with its two examples.
        s.press(s.find("push button", "Add Trigger"))
        menu = s.find_dialog("Add Trigger", timeout=10)
        daily = starting_with(s, "push button", "Daily — e.g., ", root=menu).name
        examples = daily[len("Daily — e.g., "):].split(", ")
        e2e.check(len(examples) == 2 and examples[0] == "every day" and all(examples),
                  f"the Daily entry reads {daily!r}")
        starting_with(s, "push button", "Weekly — e.g., ", root=menu)
        s.screenshot("add-trigger-menu-light.png")

        # Weekly, every 2 weeks on Monday and Friday.
        s.press(starting_with(s, "push button", "Weekly — ", root=menu))
        dialog = trigger_dialog(s, "Add Trigger")
        e2e.check(not s.find_all("push button", "Delete", root=dialog, showing=True), "a new trigger offers Delete")
        interval = s.find(None, "Interval", root=dialog, timeout=5)
        s.focus(interval)
        s.key("Up")
        set_weekdays(s, dialog, ["Monday", "Friday"])
        s.wait_for_text("every 2 weeks on Monday and Friday", root=dialog)
        s.screenshot("weekly-trigger-light.png")
        s.press(s.find("push button", "Save", root=dialog))
        dialog_gone(s, "Add Trigger")
        s.find("push button", "weekly every 2 weeks on Monday and Friday", timeout=10)
        time.sleep(0.3)
        e2e.check(not s.find_all("radio button", "Match any", showing=True), "Match any shown for one trigger")

        # A second trigger brings the match choice.
        dialog = choose_from_menu(s, "Daily — ")
        s.press(s.find("push button", "Save", root=dialog))
        dialog_gone(s, "Add Trigger")
        s.find("radio button", "Match any", timeout=10)
        s.press(s.find("radio button", "Match all", timeout=10))
        s.find("label", "Edit Plan *", timeout=10)
        s.screenshot("triggers-light.png")
        save_page(s)
        e2e.wait_until(lambda: len(stored(s, "Stretch")["trigger"]) == 2 or None, 10, "the triggers stored")
        plan = stored(s, "Stretch")
        weekly = plan["trigger"][0]
        e2e.check(weekly.get("pattern") == "AdvancedRP" and weekly.get("every") == "2week" and
                  weekly.get("on") == ["Mon", "Fri"], f"the weekly trigger is stored as {weekly!r}")
        e2e.check(plan["trigger"][1].get("pattern") == "DateRP", f"the daily trigger is stored as {plan['trigger'][1]!r}")
        e2e.check(plan.get("match") == "all", f"the match is stored as {plan.get('match')!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile, args=["--route", f"/plan/{releases}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        s.find("radio button", "Match any", timeout=10)

        # As a pattern: an empty condition is refused and the dialog stays.
        s.click(starting_with(s, "push button", "whatIf "), button=3)
        s.press(s.find("menu item", "Edit as pattern...", timeout=10))
        dialog = trigger_dialog(s, "Edit Trigger")
        field = s.find("text", "If Value (tag)", root=dialog, timeout=5)
        s.focus(field)
        s.key("ctrl+a", "BackSpace")
        s.press(s.find("push button", "Save", root=dialog))
        s.wait_for_text(EMPTY_IF, root=dialog)
        time.sleep(0.3)
        e2e.check(trigger_dialog(s, "Edit Trigger") is not None, "the dialog closed on a refused Save")
        s.screenshot("pattern-refused-light.png")
        s.press(s.find("push button", "Cancel", root=dialog))
        dialog_gone(s, "Edit Trigger")

        # The easy editor's Search offers the plans' tags.
        s.press(starting_with(s, "push button", "whatIf "))
        dialog = trigger_dialog(s, "Edit Trigger")
        s.press(s.find("push button", "Search", root=dialog, timeout=5))
        picked = s.find("list item", "sunny", timeout=10)
        s.screenshot("tag-picker-light.png")
        s.click(picked)
        e2e.wait_until(lambda: any(t == "sunny" for t in s.texts(dialog)) or None, 10, "the condition set to sunny")
        s.press(s.find("push button", "Save", root=dialog))
        dialog_gone(s, "Edit Trigger")

        # A dynamic check has no easy editor: its pattern editor opens.
        s.press(starting_with(s, "push button", "DynCheckP"))
        dialog = trigger_dialog(s, "Edit Trigger")
        that = s.find("text", "That", root=dialog, timeout=5)
        text = that.queryText().getText(0, -1)
        e2e.check(json.loads(text) == {"repo": "x/y"}, f"That holds {text!r}")
        s.screenshot("dyn-check-light.png")
        s.press(s.find("push button", "Cancel", root=dialog))
        dialog_gone(s, "Edit Trigger")
        save_page(s)
        e2e.wait_until(lambda: stored(s, "Watch releases")["trigger"][0].get("if") == "sunny" or None, 10,
                       "the picked condition stored")
        check = {k: v for k, v in stored(s, "Watch releases")["trigger"][1].items() if v is not None}
        e2e.check(check == RELEASES["trigger"][1],
                  f"the dynamic check changed: {stored(s, 'Watch releases')!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_triggers(run):
    profile, (stretch, releases) = seeded(run, 2)
    with run.session(profile, args=["--route", f"/plan/{releases}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        s.find("radio button", "Match any", timeout=10)
        s.screenshot("triggers-dark.png")
        dialog = choose_from_menu(s, "Weekly — ")
        s.find("toggle button", "Monday", root=dialog, timeout=5)
        s.screenshot("weekly-trigger-dark.png")
        s.press(s.find("push button", "Cancel", root=dialog))
        dialog_gone(s, "Add Trigger")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    light_triggers(run)
    dark_triggers(run)


e2e.main(scenario)
