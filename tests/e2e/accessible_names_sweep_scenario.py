"""Every control a screen reader meets has a name, says the value it shows, and every Tab stop can
be seen; every dialog shows its title once.

On Monday 14 December 2026 (the program's clock is moved there with libfaketime) with a few
tasks, a plan with a weekly trigger and a tag, a plan pack and a progress account: My Day, the
drawer and every page it opens, the New Task sheet, the New Plan sheet, Edit Task and Edit Plan
(their "More" sections folded and unfolded), the journal, the account page, the plan pack editor with its plan and variable
editors, and the progress account's page. On each, the tree is swept for nodes the user can
reach: a focusable node or one with an action that has no name a screen reader reads (empty,
blank, made of signs alone, or padded with spaces), a showing Tab stop smaller than 4x4 px
(a control folded away but still in the Tab chain), a field button (Duration, Category, Date,
Parent Task...) whose name and description do not hold the value it shows, and a spin button
without a value inside its range. Each dialog opened (New Task, New Plan, Add Category, New Plan
Pack, New Clipping, the clippings' Add Category, Add of an account, Balance Transfer, Add Trigger,
Save Changes, Edit Task's Start Time...) must show its title once: in its title bar and nowhere
inside; the Name fields of My Plans' Add Category and of Edit Plan's "Add to Tags" and "Add to
Except" keep a caption in sight, not only a placeholder. The field buttons
of New Plan, Edit Plan and Edit Task carry the values seeded, the trigger editor's Interval wheel
reads as a spin button with its value and range, and the change log's charts tell their period
and values in words. Rows say what they show: a task row its time taken, time and sub-task count, a plan row
its trigger summary, an abandoned Search result that it is abandoned; a sub-task, sub-plan or
Search row is one named Tab stop (never an unnamed list item around a named tile, nor a stop
inside one of the same name), and Tab on the empty Search page meets no unnamed stop; the colour circles are named by a colour word with the current one
checked; the category and parent pickers mark the current choice; the account page's Recent
Changes says its figures. The scenario fails with the whole list. A fault inside a task or
plan row names its row. Screenshots in the artifacts folder."""
import base64
import json
import os
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
import focus_reading  # noqa: E402
from pinned_day import DAY, NOW, clock_env, day_tasks  # noqa: E402

TASKS = ["Morning run", "Write the report", "Call the bank"]
PACK_ID = bytes(range(61, 77))
ACCOUNT_ID = bytes(range(81, 97))
ACCOUNT_NAME = "Reading"
OTHER_ACCOUNT = "Writing"
PLAN_DESC = "Water the plants"

# Drawer entries and a text each page shows once it is up.
DRAWER_PAGES = [
    ("My Task", None),
    ("Progress Tracking", ACCOUNT_NAME),
    ("My Plans", PLAN_DESC),
    ("Plan Packs", "Study"),
    ("Clippings", None),
    ("Search", None),
    ("Settings", "Language & Region"),
    ("My Day", TASKS[0]),
]


def route_id(raw):
    return base64.urlsafe_b64encode(raw).decode().rstrip("=")


def seeded_profile(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    ms = int(NOW.timestamp() * 1000)
    variables = json.dumps([{"var_name": "book", "name": "Book", "description": "", "type": "string",
                             "default": "x", "required": False}])
    plans = json.dumps([{"id": 1, "desc": "Read {{ book }}", "trigger": [{"pattern": "DateRP", "every": "day"}],
                         "tag": ["study"]}])
    profile.create_database([
        ("INSERT INTO plan_packages (uuid, name, description, package_version, variables_json, plans_json, seq, "
         "updated_at, created_at) VALUES (?, 'Study', '', '1.0.0', ?, ?, 1024, ?, ?)", (PACK_ID, variables, plans, ms,
                                                                                       ms)),
        ("INSERT INTO task_progress_situations (uuid, updated_at, created_at, name, desc, duration, times, mode, seq,"
         " deleted) VALUES (?, ?, ?, ?, '', 1800000, 0, 'time', 1024, 0)", (ACCOUNT_ID, ms, ms, ACCOUNT_NAME)),
        ("INSERT INTO task_progress_situations (uuid, updated_at, created_at, name, desc, duration, times, mode, seq,"
         " deleted) VALUES (?, ?, ?, ?, '', 0, 0, 'time', 2048, 0)", (bytes(range(101, 117)), ms, ms, OTHER_ACCOUNT))])
    tasks = day_tasks(TASKS)
    tasks[1]["startTime"] = "14:30:00"
    tasks[1]["reminder"] = True
    tasks[0]["timeTaken"] = 30
    tasks += [{"content": SUB_TASK, "date": DAY.isoformat(), "parent": 2},
              {"content": ABANDONED_TASK, "date": DAY.isoformat(), "deleted": True, "seq": 9000}]
    task_ids = profile.add_tasks(tasks)
    plan_ids = profile.add_plans([{"desc": PLAN_DESC, "trigger": [{"pattern": "DateRP", "every": ["Mon", "Thur"]}],
                                   "tag": ["garden"], "off": False}, e2e.plan_json(SUB_PLAN_PARENT),
                                  e2e.plan_json(SUB_PLAN)])
    import sqlite3
    with sqlite3.connect(e2e.database_path(profile.home)) as db:
        db.execute("UPDATE plan_infos SET parent_id = ? WHERE uuid = ?",
                   (e2e.uuid_bytes(plan_ids[1]), e2e.uuid_bytes(plan_ids[2])))
    return profile, task_ids, plan_ids


# The titles of the field buttons: a button that shows a value under its title, which its name
# (the title) does not hold, so its description must.
FIELD_TITLES = {"Duration", "Date", "Start Time", "Category", "Parent Task", "Parent Plan", "Progress Account",
                "From Day", "Timezone", "Day Start Time", "Completed At"}


def in_chip_box(node):
    """A chip of a box of chips (the pack plan editor's "Duration" inserts a snippet): it shows no
    value, its name is all it says."""
    try:
        parent = node.parent
        return parent.getRoleName() == "list item" and parent.parent.getRoleName() == "table"
    except Exception:
        return False


def signs_only(name):
    return not any(unicodedata.category(c)[0] in "LN" for c in name)


def row_of(node):
    """The task or plan row a node lies in (its list item's name), or None."""
    n = node
    for _ in range(12):
        try:
            n = n.parent
        except Exception:
            return None
        if n is None:
            return None
        if n.getRoleName() == "list item" and n.name in ROW_NAMES:
            return n.name
    return None


# A fault inside a task or plan row says which row it is in.
ROW_NAMES = set(TASKS) | {PLAN_DESC}

# A sub-task of TASKS[2], a task in the trash that Search finds, and a plan with a sub-plan.
SUB_TASK = "Find the card"
ABANDONED_TASK = "Old errand"
SUB_PLAN_PARENT = "Stretch"
SUB_PLAN = "Neck"


def doubled_stops(s, where, root=None):
    """A row read twice: a Tab stop inside another Tab stop of the same name (a list item round a
    tile named alike), or an unnamed list item round a named stop."""
    import pyatspi
    faults = []
    for n in s.nodes(root):
        try:
            states = n.getState()
            if not (states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_FOCUSABLE)):
                continue
            if n.getRoleName() not in ("panel", "list item") or not n.name:
                continue
            outer = n.parent
            for _ in range(4):
                if outer is None:
                    break
                if outer.getRoleName() == "list item" and outer.getState().contains(pyatspi.STATE_FOCUSABLE):
                    if outer.name == n.name:
                        faults.append((where, n.getRoleName(), n.name, "a second Tab stop of the row's name inside its row",
                                       ancestry(n), None))
                    elif not outer.name:
                        faults.append((where, "list item", "", f"an unnamed Tab stop round {n.name!r}", ancestry(n),
                                       None))
                    break
                outer = outer.parent
        except Exception:
            continue
    return faults


def row_words(s, sweeper, where, names, root=None):
    """Each row named in `names` (its Tab stop) says, in its name or description, every text it
    shows: the time taken, the time, the sub-task count, the trigger summary, the tags."""
    import pyatspi
    for name in names:
        stops = [n for n in s.find_all(None, name, root=root, showing=True)
                 if n.getRoleName() in ("list item", "panel") and n.getState().contains(pyatspi.STATE_FOCUSABLE)]
        sweeper.expect(where, len(stops) == 1, f"the row {name!r} has {len(stops)} named Tab stops")
        if not stops:
            continue
        said = f"{stops[0].name} {stops[0].description or ''}"
        shown = [n.name for n in s.find_all("label", None, root=stops[0], showing=True)
                 if n.name.strip() and n.name != name]
        for text in shown:
            sweeper.expect(where, text in said, f"the row {name!r} shows {text!r} but says {said!r}")


def chosen_entries(s, dialog):
    """The entries of a picker marked as the current choice (selected or checked)."""
    import pyatspi
    out = []
    for n in s.nodes(dialog):
        try:
            st = n.getState()
            if n.getRoleName() in ("list item", "toggle button", "radio button", "check box") and \
                    (st.contains(pyatspi.STATE_SELECTED) or st.contains(pyatspi.STATE_CHECKED)):
                out.append(n.name)
        except Exception:
            continue
    return out


def picker_choice(s, sweeper, where, field, expected):
    """The field's picker opens with the current choice (`expected`) marked, and closes."""
    s.press(s.find("push button", field, timeout=10, showing=False))
    dialog = e2e.wait_until(lambda: next(iter(n for n in s.find_all("dialog", None, showing=True)
                                              if (n.name or "").startswith("Select")), None), 10, f"the {field} picker")
    time.sleep(0.4)
    chosen = chosen_entries(s, dialog)
    sweeper.expect(where, chosen == [expected], f"the {field} picker marks {chosen!r} as chosen, not {expected!r}")
    title = dialog.name
    s.press(s.find("push button", "Cancel", root=dialog, timeout=5))
    e2e.wait_until(lambda: not s.find_all("dialog", title, showing=True) or None, 10, "the picker to close")


def colour_circles(s, sweeper):
    """Edit Task's Color field says its colour, and its dialog names the circles by a colour word
    (the hex as the description) with the current one (none) checked."""
    import pyatspi
    for n in s.find_all(None, "Style", showing=False):
        try:
            if n.getRoleName() != "label" and n.queryAction().nActions and \
                    not n.getState().contains(pyatspi.STATE_EXPANDED):
                s.press(n)
                time.sleep(0.5)
                break
        except NotImplementedError:
            continue
    color = s.find("push button", "Color", timeout=10, showing=False)
    sweeper.expect("Edit Task", bool((color.description or "").strip()), "the Color field does not say its colour")
    s.press(color)
    dialog = s.find_dialog("Select color", timeout=10)
    time.sleep(0.4)
    circles = [n for n in s.nodes(dialog) if n.getRoleName() in ("push button", "toggle button")]
    hexes = [n.name for n in circles if n.name.startswith("#")]
    sweeper.expect("Select color", not hexes, f"colour circles named by hex: {hexes!r}")
    sweeper.expect("Select color", any((n.description or "").startswith("#") for n in circles),
                   "no colour circle keeps its hex as the description")
    chosen = chosen_entries(s, dialog)
    sweeper.expect("Select color", chosen == ["No color"], f"the colour circles mark {chosen!r} as chosen")
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all(None, "Select color", showing=True) or None, 10, "Select color to close")


def tab_stops_named(s, sweeper, where, steps=12):
    """Tab walks the screen: every stop it reaches has a name (a scroll pane with nothing to take
    the focus inside is an unnamed stop the tree's states alone do not show)."""
    for _ in range(steps):
        s.key("Tab")
        time.sleep(0.3)
        n = focus_reading.focused(s)
        if n is not None and not (n.name or "").strip():
            sweeper.expect(where, False, f"Tab stops on an unnamed {n.getRoleName()} (in {ancestry(n)})")
            return


def search_results(s, sweeper):
    """Search for a word of every seeded task: each result is one named stop, and the abandoned
    one says so."""
    field = e2e.wait_until(lambda: next(iter(s.find_all("text", None, showing=True)), None), 10, "the keyword field")
    s.type_text("e", field)
    s.key("Return")
    s.wait_for_text(TASKS[1], timeout=15)
    s.press(find_control(s, "Show Deleted"))
    confirm = [n for n in s.find_all("push button", "Confirm", showing=True)]
    if confirm:
        s.press(confirm[0])
    s.wait_for_text(ABANDONED_TASK, timeout=15)
    time.sleep(0.8)
    sweeper(s, "Search results", shot="search-results.png")
    import pyatspi
    stops = [n for n in s.find_all(None, ABANDONED_TASK, showing=True)
             if n.getState().contains(pyatspi.STATE_FOCUSABLE)]
    said = [f"{n.name} {n.description or ''}" for n in stops]
    sweeper.expect("Search results", len(stops) == 1 and "Abandoned" in said[0],
                   f"the abandoned result is heard as {said!r}")


def sub_item_rows(run, sweeper, profile, task_ids, plan_ids):
    """The sub-task card of Edit Task and the sub-plan card of Edit Plan: each row one named stop,
    the add control saying what it adds."""
    pages = [(f"/task/{task_ids[2]}/edit", "Edit Task's sub-tasks", SUB_TASK, "Add Sub Task"),
             (f"/plan/{plan_ids[1]}/edit", "Edit Plan's sub-plans", SUB_PLAN, None)]
    for route, where, row, add in pages:
        with run.session(profile, args=["--route", route], env=clock_env()) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text(row, timeout=20)
            sweeper(s, where)
            row_words(s, sweeper, where, [row])
            if add:
                # The card's add button and the relations section's "Sub Tasks" row both add one.
                adders = s.find_all("push button", add, showing=True) + s.find_all("push button", "Sub Tasks")
                said = [f"{n.name} {n.description or ''}" for n in adders]
                sweeper.expect(where, said and all(add in t for t in said), f"the add controls say {said!r}")
            s.close_window()
            s.wait_exit()


def holds_focusable(node):
    import pyatspi
    stack = [node.getChildAtIndex(i) for i in range(node.childCount)]
    while stack:
        n = stack.pop()
        if n is None:
            continue
        try:
            if n.getState().contains(pyatspi.STATE_FOCUSABLE):
                return True
            stack.extend(n.getChildAtIndex(i) for i in range(n.childCount))
        except Exception:
            continue
    return False


def ancestry(node, depth=4):
    out = []
    n = node
    for _ in range(depth):
        try:
            n = n.parent
        except Exception:
            break
        if n is None:
            break
        out.append(f"{n.getRoleName()} {n.name!r}" if n.name else n.getRoleName())
    return " < ".join(out)


def sweep(s, where, root=None):
    """The faults on the screen as it is: (where, role, name, why, in_row)."""
    import pyatspi
    faults = []
    for n in s.nodes(root):
        try:
            states = n.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                continue
            focusable = states.contains(pyatspi.STATE_FOCUSABLE)
            try:
                action = n.queryAction()
                actions = [action.getName(i) for i in range(action.nActions)]
            except NotImplementedError:
                actions = []
            if not focusable and not actions:
                continue
            role = n.getRoleName()
            # A scrolled area is focusable to the tree but takes the focus only when nothing in it
            # can: then it is a Tab stop of its own.
            if role == "scroll pane" and not actions and holds_focusable(n):
                continue
            name = n.name or ""
            why = []
            if not name.strip():
                why.append("no name")
            elif signs_only(name):
                why.append("a name of signs alone")
            elif name != name.strip():
                why.append("a name padded with spaces")
            if focusable and states.contains(pyatspi.STATE_SENSITIVE):
                e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if e.width < 4 or e.height < 4:
                    why.append(f"a Tab stop of {e.width}x{e.height} px")
            if role == "push button" and name in FIELD_TITLES and not in_chip_box(n) \
                    and not (n.description or "").strip():
                why.append("no word of the value it shows")
            if role in ("spin button", "slider"):
                why += value_faults(n)
            if why:
                faults.append((where, role, name, ", ".join(why), ancestry(n), row_of(n)))
        except Exception:
            continue  # a node that went away while we read it
    return faults


def value_faults(node):
    """What a spin button or slider lacks for a screen reader: a value within its range."""
    try:
        v = node.queryValue()
    except NotImplementedError:
        return ["no value"]
    if not v.minimumValue <= v.currentValue <= v.maximumValue:
        return [f"the value {v.currentValue:g} outside {v.minimumValue:g}..{v.maximumValue:g}"]
    return []


def title_faults(s, where, dialog):
    """A dialog that shows its title twice: its title bar's and a label inside with the same text."""
    import pyatspi
    title = (dialog.name or "").strip()
    shown = []
    for n in s.nodes(dialog):
        try:
            if n.getRoleName() == "label" and n.getState().contains(pyatspi.STATE_SHOWING) \
                    and (n.name or "").strip() == title:
                shown.append(n)
        except Exception:
            continue
    if len(shown) <= 1:
        return []
    return [(where, dialog.getRoleName(), title, f"its title shown {len(shown)} times", ancestry(shown[-1]), None)]


def caption_faults(s, where, dialog):
    """A text field with no caption in sight, only a placeholder, which is gone once it has the
    focus: each showing field of the dialog needs a showing label with its name."""
    import pyatspi
    labels = set()
    fields = []
    for n in s.nodes(dialog):
        try:
            if not n.getState().contains(pyatspi.STATE_SHOWING):
                continue
            if n.getRoleName() == "label":
                labels.add((n.name or "").strip())
            elif n.getRoleName() == "text" and n.getState().contains(pyatspi.STATE_EDITABLE):
                fields.append(n)
        except Exception:
            continue
    return [(where, "text", f.name, "no caption in sight, a placeholder at most", ancestry(f), None)
            for f in fields if (f.name or "").strip() not in labels]


def report(faults):
    return "\n".join(f"  {w}: {r} {n!r} has {why} (in {p})" + (f" [row {row!r}]" if row else "")
                     for w, r, n, why, p, row in faults)


class Sweeper:
    def __init__(self, run):
        self.faults = []
        self.run = run

    def __call__(self, s, where, root=None, shot=None):
        time.sleep(0.4)  # a page's slide ends before the tree is read
        found = sweep(s, where, root)
        found += doubled_stops(s, where, root)
        if root is not None and root.getRoleName() in ("dialog", "alert"):
            found += title_faults(s, where, root)
        self.faults += found
        print(f"swept {where}: {len(found)} finding(s)")
        if found:
            print(report(found))
        if shot:
            s.screenshot(shot)

    def expect(self, where, condition, message):
        """A fault the sweep cannot see by itself: a value the screen must say."""
        if not condition:
            self.faults.append((where, "check", "", message, "", None))
            print(f"  {where}: {message}")

    def field_values(self, s, where, expected, root=None):
        """The field buttons named in `expected` say the values they show (name or description)."""
        for title, value in expected.items():
            nodes = [n for n in s.find_all("push button", title, root=root, showing=True)]
            said = [f"{n.name} {n.description or ''}" for n in nodes]
            self.expect(where, any(value in t for t in said), f"{title!r} does not say {value!r}: {said!r}")

    def finish(self):
        e2e.check(not self.faults, "controls a screen reader cannot use:\n" + report(self.faults))


def find_control(s, name, root=None, timeout=15):
    def found():
        nodes = [n for n in s.find_all(None, name, root=root, showing=True) if n.getRoleName() != "label"]
        return nodes[0] if nodes else None
    return e2e.wait_until(found, timeout, f"the control {name!r}")


def menu_dialog(s, sweeper, item, title):
    """A dialog opened from the page's "More" menu, swept and closed."""
    s.press(find_control(s, "More"))
    s.press(s.find("menu item", item, timeout=10))
    dialog = s.find("dialog", title, timeout=10)
    sweeper(s, title, root=dialog, shot=title.lower().replace(" ", "-") + ".png")
    close_dialog(s, title)


def close_dialog(s, name):
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all("dialog", name, showing=True), 10, f"the dialog {name!r} to close")


def unfold_more(s):
    """Sweeps need the folded "More" first; then it is opened for the rest."""
    def expander():
        for n in s.find_all(None, "More"):
            try:
                if n.getRoleName() != "label" and n.queryAction().nActions:
                    return n
            except NotImplementedError:
                continue
        return None
    s.press(e2e.wait_until(expander, 15, "the More section"))
    time.sleep(0.5)


def captioned_dialog(s, sweeper, where, opener, title):
    """A small add dialog opened by `opener` (a node or a callable that opens it): swept, its
    fields captioned, closed."""
    if callable(opener):
        opener()
    else:
        s.press(opener)
    dialog = s.find("dialog", title, timeout=10)
    time.sleep(0.4)
    sweeper(s, where, root=dialog)
    found = caption_faults(s, where, dialog)
    sweeper.faults += found
    if found:
        print(report(found))
    close_dialog(s, title)


def my_plans_add_category(s, sweeper):
    def open_from_menu():
        s.press(find_control(s, "More"))
        s.press(s.find("menu item", "Add Category", timeout=10))
    captioned_dialog(s, sweeper, "My Plans' Add Category (captions)", open_from_menu, "Add Category")


def edit_plan_tag_dialogs(s, sweeper):
    for opener in ("Add to Tags", "Add to Except"):
        captioned_dialog(s, sweeper, f"Edit Plan's {opener} (captions)",
                         s.find("push button", opener, timeout=10, showing=False), "Add")


def edit_task_start_time(s, sweeper):
    """The Start Time dialog: its title in its title bar only."""
    s.press(s.find("push button", "Start Time", timeout=10))
    dialog = s.find("dialog", "Start Time", timeout=10)
    time.sleep(0.4)
    sweeper(s, "Edit Task's Start Time", root=dialog, shot="start-time.png")
    close_dialog(s, "Start Time")


def drawer_and_pages(run, sweeper, profile):
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[0], timeout=20)
        sweeper(s, "My Day", shot="my-day.png")
        row_words(s, sweeper, "My Day", TASKS[:2])
        s.press(s.find("push button", "Add a Task", timeout=10))
        sheet = s.find("dialog", "New Task", timeout=10)
        sweeper(s, "New Task", root=sheet, shot="new-task.png")
        sweeper.field_values(s, "New Task", {"Duration": "0s", "Date": DAY.isoformat()}, root=sheet)
        close_dialog(s, "New Task")
        for entry, text in DRAWER_PAGES:
            # A page pushed over My Day (Search) has a back button instead of the drawer's.
            if not s.find_all("push button", "Open navigation menu", showing=True):
                s.press(s.find("push button", "Back", timeout=10))
            s.press(s.find("push button", "Open navigation menu", timeout=10))
            button = s.find("push button", entry, timeout=10)
            if entry == DRAWER_PAGES[0][0]:
                sweeper(s, "the drawer", shot="drawer.png")
            s.press(button)
            time.sleep(0.5)  # the drawer closes
            if text:
                s.wait_for_text(text, timeout=15)
            sweeper(s, entry, shot=f"page-{entry.lower().replace(' ', '-')}.png")
            if entry == "My Plans":
                row_words(s, sweeper, entry, [PLAN_DESC])
            if entry == "Search":
                tab_stops_named(s, sweeper, "the empty Search page")
                search_results(s, sweeper)
            if entry == "My Plans":
                s.press(find_control(s, "New Plan"))
                dialog = s.find("dialog", "New Plan", timeout=10)
                sweeper(s, "New Plan", root=dialog, shot="new-plan.png")
                sweeper.field_values(s, "New Plan", {"Duration": "0s", "Category": "Uncategorized"}, root=dialog)
                close_dialog(s, "New Plan")
                menu_dialog(s, sweeper, "Add Category", "Add Category")
                my_plans_add_category(s, sweeper)
            if entry == "Plan Packs":
                menu_dialog(s, sweeper, "New Plan Pack", "New Plan Pack")
            if entry == "Clippings":
                for opener in ("New Clipping", "Add Category"):
                    s.press(find_control(s, opener))
                    dialog = s.find("dialog", opener, timeout=10)
                    sweeper(s, f"the clippings' {opener}", root=dialog,
                            shot=f"clippings-{opener.lower().replace(' ', '-')}.png")
                    close_dialog(s, opener)
            if entry == "Settings":
                s.press(s.find("push button", "Timezone", timeout=10))
                dialog = s.find_dialog("Select Timezone", timeout=10)
                sweeper(s, "the time zone picker", root=dialog)
                s.press(s.find("push button", "Cancel", root=dialog, timeout=5))
                e2e.wait_until(lambda: not s.find_all("dialog", "Select Timezone", showing=True), 10, "the picker to close")
            if entry == "Progress Tracking":
                s.press(find_control(s, "Add Progress Account"))
                dialog = s.find("dialog", "Add", timeout=10)
                sweeper(s, "Add Progress Account", root=dialog, shot="add-progress-account.png")
                close_dialog(s, "Add")
        # My Day's menu opens the journal; the drawer's header opens the account page.
        s.press(find_control(s, "More"))
        s.press(s.find("menu item", "Journal", timeout=10))
        s.wait_for_text("Go to this day", timeout=15)
        sweeper(s, "Journal", shot="journal.png")
        s.key("Escape")
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(s.find("push button", "Kestrova \u2014 Welcome back", timeout=10))
        time.sleep(0.5)
        sweeper(s, "the account page", shot="account.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def plan_dialogs(s, sweeper):
    """Edit Plan's dialogs: the add-trigger menu, the weekly editor it opens, the tag dialog."""
    s.press(s.find("push button", "Add Trigger", timeout=10))
    menu = s.find("dialog", "Add Trigger", timeout=10)
    sweeper(s, "the Add Trigger menu", root=menu, shot="add-trigger-menu.png")
    weekly = next(n for n in s.find_all("push button", None, root=menu, showing=True) if n.name.startswith("Weekly"))
    s.press(weekly)
    editor = s.find("dialog", "Add Trigger", timeout=10)
    time.sleep(0.5)
    sweeper(s, "the weekly trigger editor", root=editor, shot="weekly-trigger-editor.png")
    interval = [n for n in s.find_all(None, "Interval", root=editor, showing=True) if n.getRoleName() != "label"]
    sweeper.expect("the weekly trigger editor", len(interval) == 1 and interval[0].getRoleName() == "spin button",
                   f"the Interval wheel is {[n.getRoleName() for n in interval]!r}, not one spin button")
    if interval and interval[0].getRoleName() == "spin button":
        v = interval[0].queryValue()
        sweeper.expect("the weekly trigger editor", (v.currentValue, v.minimumValue) == (1, 1) and v.maximumValue > 1,
                       f"the Interval wheel reads {v.currentValue:g} in {v.minimumValue:g}..{v.maximumValue:g}")
    s.press(s.find("push button", "Cancel", root=editor, timeout=5))
    e2e.wait_until(lambda: not s.find_all("dialog", "Add Trigger", showing=True), 10, "the trigger editor to close")
    s.press(s.find("push button", "Add to Tags", timeout=10, showing=False))
    dialog = s.find("dialog", "Add", timeout=10)
    sweeper(s, "the Add tag dialog", root=dialog)
    s.press(s.find("push button", "Cancel", root=dialog, timeout=5))
    e2e.wait_until(lambda: not s.find_all("dialog", "Add", showing=True), 10, "the tag dialog to close")


def save_changes(s, sweeper):
    """An edit left with Escape asks; the question is swept, and Discard leaves the page."""
    def content_field():
        for n in s.find_all("text", None, showing=True):
            t = n.queryText()
            if t.getText(0, t.characterCount) == TASKS[1]:
                return n
        return None
    s.type_text("!", e2e.wait_until(content_field, 10, "the task's content field"))
    s.key("Escape")
    question = s.find_dialog("Save Changes", timeout=10)
    sweeper(s, "Save Changes", root=question, shot="save-changes.png")
    s.press(s.find("push button", "Discard", root=question, timeout=5))
    e2e.wait_until(lambda: not s.find_all(None, "Save Changes", showing=True) or None, 10, "the question to close")


def account_page(s, sweeper):
    """A balance transfer's dialogs are swept; the change log's charts tell what they show in
    words."""
    s.press(s.find("push button", "Balance Transfer", timeout=10))
    s.click(s.find("list item", OTHER_ACCOUNT, timeout=10))
    amount = s.find("dialog", "Transfer Amount", timeout=10)
    sweeper(s, "Transfer Amount", root=amount)
    s.click(s.find("list item", "Transfer All", root=amount, timeout=5))
    confirm = s.find("dialog", "Balance Transfer", timeout=10)
    sweeper(s, "Balance Transfer", root=confirm, shot="balance-transfer.png")
    s.press(s.find("push button", "Cancel", root=confirm, timeout=5))
    e2e.wait_until(lambda: not s.find_all("dialog", "Balance Transfer", showing=True), 10, "the transfer to close")
    recent = s.find("push button", "Recent Changes", timeout=10)
    try:
        e2e.wait_until(lambda: "Today's Change" in (recent.description or "") or None, 5, "Recent Changes' figures")
    except e2e.ScenarioFailure:
        pass
    words = recent.description or ""
    sweeper.expect("the progress account", "Today's Initial" in words and "Today's Change" in words,
                   f"Recent Changes says {words!r}")
    s.press(recent)
    s.wait_for_text("Net Change", timeout=15)
    sweeper(s, "the change log", shot="change-log.png")
    for name in ("Balance", "Total Completed", "Daily Completed"):
        chart = s.find("drawing area", name, timeout=10)
        words = chart.description or ""
        sweeper.expect("the change log", " to " in words and ": first " in words and ", highest " in words
                       and ", lowest " in words, f"the {name} chart says {words!r}")
    balance = s.find("drawing area", "Balance", timeout=10).description or ""
    sweeper.expect("the change log", "first 30min, last 30min" in balance, f"the Balance chart says {balance!r}")


def editors(run, sweeper, profile, task_ids, plan_ids):
    pages = [
        (f"/task/{task_ids[1]}/edit", "Edit Task", TASKS[1], True),
        (f"/plan/{plan_ids[0]}/edit", "Edit Plan", PLAN_DESC, False),
        (f"/plan-packs/{route_id(PACK_ID)}", "Edit Plan Pack", "Add Public Tag", True),
        (f"/progress/{route_id(ACCOUNT_ID)}", "the progress account", ACCOUNT_NAME, False),
    ]
    for route, where, text, more in pages:
        with run.session(profile, args=["--route", route], env=clock_env()) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text(text, timeout=20)
            slug = where.lower().replace(" ", "-").replace("'", "")
            sweeper(s, where, shot=f"{slug}.png")
            if more:
                unfold_more(s)
                sweeper(s, where + " (More open)")
            if where == "Edit Task":
                sweeper.field_values(s, where, {"Duration": "0s", "Date": DAY.isoformat(), "Parent Task": "None"})
                picker_choice(s, sweeper, where, "Parent Task", "None")
                colour_circles(s, sweeper)
                edit_task_start_time(s, sweeper)
                save_changes(s, sweeper)
            if where == "Edit Plan":
                sweeper.field_values(s, where, {"Duration": "0s", "Category": "Uncategorized"})
                picker_choice(s, sweeper, where, "Category", "Uncategorized")
                plan_dialogs(s, sweeper)
                edit_plan_tag_dialogs(s, sweeper)
            if where == "the progress account":
                account_page(s, sweeper)
            if where == "Edit Plan Pack":
                # The pack's own editors open from its rows.
                for row, editor in (("Read x", "the pack's plan editor"), ("book", "the pack's variable editor")):
                    s.press(s.find("push button", row, timeout=10, showing=False))
                    time.sleep(0.8)
                    sweeper(s, editor, shot=editor.replace(" ", "-").replace("'", "") + ".png")
                    s.key("Escape")
                    s.wait_for_text("Add Public Tag", timeout=10)
            s.close_window()
            s.wait_exit()


def scenario(run):
    sweeper = Sweeper(run)
    profile, task_ids, plan_ids = seeded_profile(run)
    drawer_and_pages(run, sweeper, profile)
    editors(run, sweeper, profile, task_ids, plan_ids)
    sub_item_rows(run, sweeper, profile, task_ids, plan_ids)
    sweeper.finish()


e2e.main(scenario)
