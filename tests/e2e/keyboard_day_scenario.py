"""A whole day with the keyboard alone, on Monday 14 December 2026 (the program's clock is moved
there with libfaketime). After the start no pointer event and no accessibility action reaches the
program: only keys (xdotool), and the accessibility tree is only read. After every step a named
control must hold the focus.

A first start: Next holds the focus; Tab reaches Skip, Enter on it shows the last page with a
named control focused; Start Blank opens My Day. Tab reaches "Add a Task", Enter opens New Task
with the focus in its text, Tab leaves the text for Add, and Enter there stores exactly what was
typed. A second task gets a reminder and a start time (the time dialog gives the focus back to
Start Time), a third is added with Ctrl+Enter. One is ticked off from its done control with Space
and stored done; Alt+Down moves another one place down. A task opened with Enter gets a new text,
Tab reaches Save and Enter stores it. Escape on an edited task asks before it leaves. The drawer
(Up from its account card stays inside, Escape closes it) visits each entry. On My Plans a plan is
added, given a weekly trigger and saved, and opened again. In Settings the theme goes dark and
the language Spanish and back, the focus staying on the control used. On a profile with an
every-day plan, "Generate today's tasks from plans" pressed from the keyboard leaves a named
control focused once the link has gone.
Screenshots in the artifacts folder: New Task with the focus in its text, Edit Plan, light and
dark."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import describe, focused, named_focus, press_and_wait, walk_to  # noqa: E402
from pinned_day import clock_env  # noqa: E402

FIRST = "Buy groceries"
SECOND = "Call the dentist"
THIRD = "Water the plants"
EDITED = "Water the plants and the herbs"
PLAN = "Evening stretch"


def preferences():
    return {"settings_theme_mode": 1, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def stored_tasks(s):
    """(content, done, reminder, start time) of the stored tasks, in the day's order."""
    rows = s.query("SELECT t.content, t.done, t.style, t.local_time FROM independent_tasks t JOIN global_orders o"
                   " ON o.entity_type = 'task' AND o.entity_uuid = t.uuid"
                   " WHERE t.deleted = 0 ORDER BY o.seq")
    return [(c, d, bool(style) and json.loads(style).get("reminder") is True, t) for c, d, style, t in rows]


def contents(s):
    return [r[0] for r in stored_tasks(s)]


def stored_preferences(s):
    with open(e2e.preferences_path(s.profile.home), encoding="utf-8") as f:
        return json.load(f)


def no_dialog(s, title):
    e2e.wait_until(lambda: not s.find_all("dialog", title, showing=True) or None, 10, f"the dialog {title!r} to close")


def intro(s):
    s.wait_for_text("Plans Generate Tasks", timeout=30)
    named_focus(s, "on the intro's first page")
    skip = walk_to(s, "Skip", "the intro")
    e2e.check(skip.getRoleName() == "push button", f"Skip is a {describe(skip)}")
    s.key("Return")
    s.wait_for_text("Import Sample Data?", timeout=10)
    node = named_focus(s, "after the intro's Skip")
    e2e.check(node.name in ("Import Samples", "Start Blank", "Back"), f"after Skip the focus is on {describe(node)}")
    walk_to(s, "Start Blank", "the intro's last page")
    s.key("Return")
    s.find("push button", "Add a Task", timeout=20)
    named_focus(s, "as My Day opens after the intro")


def open_new_task(s):
    walk_to(s, "Add a Task", "My Day")
    s.key("Return")
    sheet = s.find("dialog", "New Task", timeout=10)
    text = e2e.wait_until(lambda: (lambda n: n if n is not None and n.getRoleName() == "text" else None)(focused(s)),
                          10, "the focus in New Task's text")
    e2e.check(bool(text.name), "New Task's text has no name")
    return sheet


def add_tasks(s):
    # The first: typed, Tab to Add, Enter.
    open_new_task(s)
    s.screenshot("new-task-text-focused-light.png")
    s.type_text(FIRST)
    add = press_and_wait(s, "Tab", focused(s))
    e2e.check(add.name == "Add", f"Tab from New Task's text went to {describe(add)}, not Add")
    e2e.check("Ctrl+Enter" in (add.description or ""), f"Add does not say its shortcut: {add.description!r}")
    s.key("Return")
    no_dialog(s, "New Task")
    e2e.wait_until(lambda: contents(s) == [FIRST] or None, 10, f"exactly {FIRST!r} stored")
    named_focus(s, "after New Task closed")

    # The second: a reminder and a start time from the sheet's rows.
    open_new_task(s)
    s.type_text(SECOND)
    walk_to(s, lambda n: n.name == "Reminder" and n.getRoleName() in ("toggle button", "switch", "check box"),
            "New Task's rows")
    s.key("space")
    walk_to(s, "Start Time", "New Task's rows")
    s.key("Return")
    hour = named_focus(s, "in the start time dialog", name="Hour")
    e2e.check(hour.getRoleName() in ("spin button", "text"), f"the time dialog's focus is on {describe(hour)}")
    s.key("ctrl+a")
    s.type_text("15")
    s.key("Tab", "ctrl+a")
    s.type_text("30")
    s.key("Return")
    no_dialog(s, "Start Time")
    named_focus(s, "after the start time was picked", name="Start Time")
    walk_to(s, "Add", "New Task", key="shift+Tab")
    s.key("Return")
    no_dialog(s, "New Task")
    e2e.wait_until(lambda: SECOND in contents(s) or None, 10, f"{SECOND!r} stored")
    row = [r for r in stored_tasks(s) if r[0] == SECOND][0]
    e2e.check(row[2] and "15:30" in str(row[3]),
              f"{SECOND!r} was stored without its reminder or 15:30: {row!r}")
    named_focus(s, "after the second task")

    # The third with Ctrl+Enter from the text.
    open_new_task(s)
    s.type_text(THIRD)
    s.key("ctrl+Return")
    no_dialog(s, "New Task")
    e2e.wait_until(lambda: len(contents(s)) == 3 or None, 10, "three tasks stored")
    e2e.check(sorted(contents(s)) == sorted([FIRST, SECOND, THIRD]), f"stored {contents(s)!r}")
    named_focus(s, "after the third task")


def tick_and_reorder(s):
    # Space on a done control stores the task done and opens no page.
    walk_to(s, "Mark done: " + FIRST, "My Day's rows")
    s.screenshot("done-control-focused-light.png")
    s.key("space")
    e2e.wait_until(lambda: [r[1] for r in stored_tasks(s) if r[0] == FIRST] == [1] or None, 10, f"{FIRST!r} stored done")
    e2e.check(not s.find_all("label", "Edit Task", showing=True), "Space on the done control opened Edit Task")
    named_focus(s, "after ticking a task off")

    # Alt+Down moves the focused task one place down.
    before = contents(s)
    target = before[0]
    walk_to(s, lambda n: (n.name or "").endswith(target) and n.getRoleName() in ("check box", "toggle button", "list item"),
            "My Day's rows", key="shift+Tab")
    s.key("alt+Down")
    e2e.wait_until(lambda: contents(s).index(target) == 1 or None, 10, f"{target!r} one place down in {before!r}")
    named_focus(s, "after moving a task")


def edit_task(s):
    walk_to(s, lambda n: n.getRoleName() in ("list item", "panel", "push button") and THIRD in (n.name or "")
            and not n.name.startswith("Mark done"), "My Day's rows")
    s.key("Return")
    s.find("label", "Edit Task", timeout=10)
    text = named_focus(s, "as Edit Task opens")
    e2e.check(text.getRoleName() == "text", f"Edit Task opened with the focus on {describe(text)}, not its first field")
    s.key("ctrl+a")
    s.type_text(EDITED)
    s.find("label", "Edit Task *", timeout=10)
    # Escape asks as Back does; Escape on the question answers nothing and keeps page and edit.
    s.key("Escape")
    s.find_dialog("Save Changes", timeout=10)
    named_focus(s, "in the unsaved-changes question")
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all(None, "Save Changes", showing=True) or None, 10, "the question to close")
    s.find("label", "Edit Task *", timeout=10)
    named_focus(s, "after the question closed")
    walk_to(s, "Save", "Edit Task")
    s.key("Return")
    s.find("push button", "Add a Task", timeout=10)
    e2e.wait_until(lambda: EDITED in contents(s) or None, 10, f"{EDITED!r} stored")
    named_focus(s, "after Edit Task saved")


def drawer(s):
    def open_drawer():
        walk_to(s, "Open navigation menu", "the page's bar", key="shift+Tab", limit=80)
        s.key("Return")
        return named_focus(s, "as the drawer opens")

    open_drawer()
    # Up from the account card stays in the drawer.
    walk_to(s, lambda n: n.name.startswith("Kestrova"), "the drawer", key="Up", limit=20)
    s.key("Up")
    after = named_focus(s, "Up from the drawer's account card")
    e2e.check(s.find_all("push button", "My Task", showing=True), "the drawer closed on Up")
    e2e.check(after.name.startswith("Kestrova"), f"Up from the account card went to {describe(after)}")
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all("push button", "My Task", showing=True) or None, 10, "Escape to close the drawer")
    named_focus(s, "after Escape closed the drawer", name="Open navigation menu")

    visits = [("My Task", "My Task"), ("Progress Tracking", "Progress Tracking"), ("My Plans", "My Plans"),
              ("Plan Packs", "Plan Packs"), ("Clippings", "Clippings"), ("Search", "Search"),
              ("Settings", "Settings"), ("My Day", "My Day")]
    for entry, title in visits:
        open_drawer()
        if not s.find_all("push button", entry, showing=True):
            continue
        walk_to(s, entry, "the drawer", limit=30)
        s.key("Return")
        s.find("label", title, timeout=15)
        named_focus(s, f"as {title} opens from the drawer")
        if entry in ("Search", "Settings"):
            s.key("Escape")
            s.find("push button", "Open navigation menu", timeout=10)
            named_focus(s, f"back from {title}")


def plans(s, mode):
    open_drawer_to(s, "My Plans")
    walk_to(s, "New Plan", "My Plans")
    s.key("Return")
    s.find("dialog", "New Plan", timeout=10)
    node = named_focus(s, "in New Plan")
    e2e.check(node.getRoleName() == "text", f"New Plan opened with the focus on {describe(node)}")
    s.type_text(PLAN)
    s.key("ctrl+Return")
    no_dialog(s, "New Plan")
    e2e.wait_until(lambda: any(PLAN in json.loads(j)["desc"] for (j,) in s.query("SELECT json FROM plan_infos")) or None,
                   10, f"{PLAN!r} stored")
    named_focus(s, "after New Plan closed")
    open_plan(s)
    walk_to(s, "Add Trigger", "Edit Plan")
    s.key("Return")
    s.find_dialog("Add Trigger", timeout=10)
    walk_to(s, lambda n: (n.name or "").startswith("Weekly"), "the trigger kinds")
    s.key("Return")
    walk_to(s, "Monday", "the weekly trigger")
    s.key("space")
    walk_to(s, "Save", "the weekly trigger")
    s.key("Return")
    s.wait_for_text("weekly", timeout=10)
    named_focus(s, "after the trigger dialog closed")
    s.screenshot(f"edit-plan-{mode}.png")
    walk_to(s, "Save", "Edit Plan", key="shift+Tab", limit=80)
    s.key("Return")
    s.find("push button", "New Plan", timeout=10)
    e2e.wait_until(lambda: any("Weekly" in j or "week" in j for (j,) in s.query("SELECT json FROM plan_infos")) or None,
                   10, "the weekly trigger stored")
    named_focus(s, "after Edit Plan saved")
    open_plan(s)
    s.wait_for_text("weekly once every week", timeout=10)
    s.key("Escape")
    s.find("push button", "New Plan", timeout=10)
    named_focus(s, "back on My Plans")


def open_drawer_to(s, entry):
    walk_to(s, "Open navigation menu", "the page's bar", key="shift+Tab", limit=80)
    s.key("Return")
    walk_to(s, entry, "the drawer", limit=30)
    s.key("Return")
    s.find("label", entry, timeout=15)


def open_plan(s):
    walk_to(s, lambda n: PLAN in (n.name or "") and n.getRoleName() in ("list item", "push button", "panel", "label"),
            "My Plans")
    s.key("Return")
    s.find("label", "Edit Plan", timeout=10)
    node = named_focus(s, "as Edit Plan opens")
    e2e.check(node.getRoleName() == "text", f"Edit Plan opened with the focus on {describe(node)}")


def settings(s):
    open_drawer_to(s, "Settings")
    named_focus(s, "as Settings opens", name="Back")
    # The language choice comes first on the page. Space opens its list on the chosen entry;
    # English -> Spanish is two steps down it (Follow System, English, 中文, Español, 日本語), and
    # Space chooses; the choice is stored at once, and the page's texts change under the control,
    # which gets the focus back.
    s.key("Tab")
    named_focus(s, "on Settings' first control", name="Language")
    s.key("space")
    named_focus(s, "as the language list opens", name="English")
    s.key("Down", "Down")
    named_focus(s, "two steps down the language list", name="Español")
    e2e.check(stored_preferences(s).get("settings_locale") != "es", "walking the list chose a language")
    s.key("space")
    e2e.wait_until(lambda: stored_preferences(s).get("settings_locale") == "es" or None, 10, "Spanish stored")
    s.find("label", "Ajustes", timeout=10)
    named_focus(s, "after the language went Spanish", name="Idioma")
    s.key("space")
    s.key("Up", "Up")
    named_focus(s, "two steps up the language list", name="English")
    s.key("space")
    e2e.wait_until(lambda: stored_preferences(s).get("settings_locale") == "en" or None, 10, "English stored")
    s.find("label", "Settings", timeout=10)
    named_focus(s, "after the language came back", name="Language")
    walk_to(s, "Dark", "Settings")
    s.key("space")
    e2e.wait_until(lambda: stored_preferences(s).get("settings_theme_mode") == 2 or None, 10, "the dark theme stored")
    named_focus(s, "after the theme went dark", name="Dark")


def generation(run):
    """"Generate today's tasks from plans" by the keyboard: the link goes once the day is made,
    and the focus goes on to a named control."""
    profile = run.profile()
    profile.write_preferences({**preferences(), "intro_done": True})
    profile.add_plans([{"desc": "Stretch", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [], "off": False}])
    server = run.infer_server()
    profile.set_infer_server(server.url)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        walk_to(s, lambda n: "Generate" in (n.name or ""), "My Day without tasks")
        s.key("Return")
        s.find("label", "Stretch", timeout=20)
        named_focus(s, "after generating today's tasks")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    generation(run)
    profile = run.profile()
    profile.write_preferences(preferences())
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        intro(s)
        add_tasks(s)
        tick_and_reorder(s)
        edit_task(s)
        drawer(s)
        plans(s, "light")
        settings(s)
        # Dark now: the sheet and the plan page again.
        s.key("Escape")
        s.find("push button", "Open navigation menu", timeout=10)
        open_drawer_to(s, "My Day")
        open_new_task(s)
        s.screenshot("new-task-text-focused-dark.png")
        s.key("Escape")
        no_dialog(s, "New Task")
        open_drawer_to(s, "My Plans")
        open_plan(s)
        s.screenshot("edit-plan-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
