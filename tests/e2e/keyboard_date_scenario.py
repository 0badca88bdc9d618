"""Any day with the keyboard alone, heard at each step, on Monday 14 December 2026 (the program's
clock is moved there). After the start only keys reach the program (xdotool); the accessibility
tree and the database are only read.

Edit Task's Date and a new daily trigger's From Day are each set to the 15th of next month twice,
once through the calendar and once through the typed field. The picker opens with the focus on
its calendar, whose description says the day. By the calendar: Page Down and Right move it to
Friday 15 January 2027, said after each key, and Enter confirms. By the field: Tab reaches "Type a
date"; 2027-02-30 is said to be no such date, Enter does not take it and the calendar stays on the
last day typed (2027-02-03); 01/15/2027 moves the calendar to the same Friday, said; Enter
confirms. The field shows the day, and Save stores it. Escape closes the picker without a change.
Screenshots in the artifacts folder: the picker with its field, light and dark."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import describe, named_focus, walk_to  # noqa: E402
from pinned_day import DAY, clock_env, day_tasks  # noqa: E402

TASK = "Renew the passport"
PLAN = "Water the fern"
TODAY = "Monday, December 14, 2026"
TARGET = "Friday, January 15, 2027"


def preferences(theme):
    return {"settings_theme_mode": theme, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False, "intro_done": True}


def heard(s, node_name, text, where):
    """Waits until the focused control named `node_name` says `text` in its name or description."""
    def says():
        node = named_focus(s, where, name=node_name)
        return node if text in (node.name or "") or text in (node.description or "") else None
    try:
        return e2e.wait_until(says, 10, f"{node_name!r} to say {text!r} {where}")
    except e2e.ScenarioFailure:
        node = named_focus(s, where)
        raise e2e.ScenarioFailure(f"{where}: the focus is on {describe(node)} saying {node.description!r},"
                                  f" not {text!r}") from None


def open_picker(s, field, where):
    walk_to(s, field, where)
    s.key("Return")
    s.find_dialog("Select Date", timeout=10)
    return heard(s, "Calendar", TODAY, f"as {where}'s picker opens")


def picker_closed(s):
    e2e.wait_until(lambda: not s.find_all("dialog", "Select Date", showing=True) or None, 10, "the picker to close")


def emptied_field(s):
    """Clears the focused date field and waits until it is empty: a loaded display may deliver the
    Ctrl release late, and Ctrl with the typed slash selects the whole field again."""
    s.key("ctrl+a", "BackSpace")

    def empty():
        field = s.find("text", "Type a date", timeout=5)
        t = field.queryText()
        return True if t.getText(0, t.characterCount) == "" else None
    e2e.wait_until(empty, 5, "the date field to be empty")


def pick_the_15th(s, way, shot):
    """In the open picker, from today to TARGET by `way` ("calendar" or "typed"), then confirmed."""
    if way == "calendar":
        s.key("Page_Down")
        heard(s, "Calendar", "Thursday, January 14, 2027", "after Page Down")
        s.key("Right")
        heard(s, "Calendar", TARGET, "after Right")
    else:
        s.key("Tab")
        heard(s, "Type a date", "MM/DD/YYYY or YYYY-MM-DD", "on the picker's field")
        emptied_field(s)
        s.type_text("2027-02-30")
        heard(s, "Type a date", "No such date", "after typing 2027-02-30")
        s.key("Return")
        heard(s, "Type a date", "No such date", "after Enter on 2027-02-30")
        e2e.check(s.find_all("dialog", "Select Date", showing=True), "Enter took a day that does not exist")
        # The field is read as it is typed: "2027-02-3" was a day and moved the calendar there; the
        # impossible 30th leaves it on that day, not on an overflow into March.
        calendar = s.find("calendar", "Calendar", timeout=5)
        e2e.check(calendar.description == "Wednesday, February 3, 2027", f"the calendar says {calendar.description!r}")
        emptied_field(s)
        s.type_text("01/15/2027")
        heard(s, "Type a date", "MM/DD/YYYY or YYYY-MM-DD", "after typing 01/15/2027")
        e2e.wait_until(lambda: s.find("calendar", "Calendar", timeout=5).description == TARGET or None,
                       10, f"the calendar to say {TARGET!r}")
    s.screenshot(shot)
    s.key("Return")
    picker_closed(s)


def task_date(run, way, theme):
    profile = run.profile()
    profile.write_preferences(preferences(theme))
    (task_id,) = profile.add_tasks(day_tasks([TASK]))
    with run.session(profile, args=["--route", f"/task/{task_id}/edit"], env=clock_env()) as s:
        s.find("label", "Edit Task", timeout=30)
        named_focus(s, "as Edit Task opens")
        open_picker(s, "Date", "Edit Task")
        pick_the_15th(s, way, f"date-picker-task-{way}-{'light' if theme == 1 else 'dark'}.png")
        date = heard(s, "Date", "2027-01-15", "back on Edit Task's Date")
        e2e.check(date.getRoleName() == "push button", f"the Date field is a {describe(date)}")
        stored = s.query("SELECT local_date FROM independent_tasks WHERE content = ?", (TASK,))
        e2e.check(stored == [(DAY.isoformat(),)], f"the day was stored before Save: {stored!r}")
        if way == "calendar":
            # Escape leaves the picker without a change.
            s.key("Return")
            s.find_dialog("Select Date", timeout=10)
            heard(s, "Calendar", TARGET, "as the picker opens again")
            s.key("Left")
            heard(s, "Calendar", "Thursday, January 14, 2027", "after Left")
            s.key("Escape")
            picker_closed(s)
            heard(s, "Date", "2027-01-15", "after Escape left the picker")
        walk_to(s, "Save", "Edit Task", key="shift+Tab", limit=80)
        s.key("Return")
        e2e.wait_until(lambda: s.query("SELECT local_date FROM independent_tasks WHERE content = ?", (TASK,))
                       == [("2027-01-15",)] or None, 10, "the task stored on 2027-01-15")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def from_day(run, way, theme):
    profile = run.profile()
    profile.write_preferences(preferences(theme))
    (plan_id,) = profile.add_plans([{"desc": PLAN, "trigger": [], "tag": [], "off": False}])
    with run.session(profile, args=["--route", f"/plan/{plan_id}/edit"], env=clock_env()) as s:
        s.find("label", "Edit Plan", timeout=30)
        named_focus(s, "as Edit Plan opens")
        walk_to(s, "Add Trigger", "Edit Plan")
        s.key("Return")
        s.find_dialog("Add Trigger", timeout=10)
        walk_to(s, lambda n: (n.name or "").startswith("Daily"), "the trigger kinds")
        s.key("Return")
        open_picker(s, "From Day", "the daily trigger")
        pick_the_15th(s, way, f"date-picker-from-day-{way}-{'light' if theme == 1 else 'dark'}.png")
        heard(s, "From Day", "2027-01-15", "back on From Day")
        walk_to(s, "Save", "the daily trigger")
        s.key("Return")
        e2e.wait_until(lambda: not s.find_all("dialog", "Add Trigger", showing=True) or None, 10, "the trigger dialog to close")
        walk_to(s, "Save", "Edit Plan", key="shift+Tab", limit=80)
        s.key("Return")

        def stored_from():
            for (j,) in s.query("SELECT json FROM plan_infos WHERE deleted = 0"):
                for t in json.loads(j).get("trigger") or []:
                    if str(t.get("from") or "").startswith("2027-01-15"):
                        return t
            return None
        e2e.wait_until(stored_from, 10, "the trigger stored from 2027-01-15")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    task_date(run, "calendar", 1)
    task_date(run, "typed", 2)
    from_day(run, "typed", 1)
    from_day(run, "calendar", 2)


e2e.main(scenario)
