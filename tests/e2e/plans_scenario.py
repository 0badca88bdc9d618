"""The plans page as a user keeps plans, on plans seeded through the program's own store.

Light profile: "My Plans" lists Morning run with its footer "1 Plan · 2 Sub Plans"; "Add Category"
" Home " stores "Home", groups the page ("Uncategorized" first) and puts Home in the drawer; "New
Plan" adds "Evening walk"; dragging it onto Morning run puts it first, and it is still first after
a restart; choosing Home in the drawer titles the page "My Plans (Home)"; "Edit Category" switched
off shows "All plans in this category will not participate in task generation" and saves;
"Import plan" with a JSON list lists both plans, junk answers "Invalid JSON format"; "Export plan"
puts the category's plans on the clipboard; back on "My Plans", "Multi-Select" with select-all
deletes the two plans and their sub-plans.
Import errors, on 99 seeded plans: a list whose third plan is invalid names that plan and stores
none of the list; a list of two that would pass the limit of 100 answers "Import failed:
PlanLimitExceededException: exceeded limit" and stores none either.
Dark profile: the page, the add sheet, the grouped list and the category editor's notice.
Screenshots of every step in the artifacts folder."""
import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

ZONE = "UTC"
NOTICE = "All plans in this category will not participate in task generation"


def seed(profile):
    """Morning run with two sub-plans, none of them in a category."""
    ids = profile.add_plans([e2e.plan_json("Morning run"), e2e.plan_json("Stretch"), e2e.plan_json("Cool down")])
    parent = e2e.uuid_bytes(ids[0])
    with sqlite3.connect(e2e.database_path(profile.home)) as db:
        for sub in ids[1:]:
            db.execute("UPDATE plan_infos SET parent_id = ? WHERE uuid = ?", (parent, e2e.uuid_bytes(sub)))
    return ids


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": ZONE,
            "settings_auto_generate_tasks": False}


def plans(s):
    """desc -> (category name or None, deleted, seq) of every stored plan."""
    rows = s.query("SELECT p.json, c.name, p.deleted, p.seq FROM plan_infos p "
                   "LEFT JOIN plan_categories c ON c.uuid = p.category")
    return {json.loads(j)["desc"]: (name, bool(d), seq) for j, name, d, seq in rows}


def page_menu(s, label):
    s.press(s.find("push button", "More", timeout=10))
    s.press(s.find("menu item", label, timeout=10))


def menu_labels(s):
    s.press(s.find("push button", "More", timeout=10))
    s.find("menu item", "Import plan", timeout=10)
    labels = [n.name for n in s.find_all("menu item", showing=True)]
    s.key("Escape")
    return labels


def row(s, desc):
    """The plan's row: the focusable tile named after it."""
    found = []
    e2e.wait_until(lambda: found.extend(n for n in s.find_all(None, desc, showing=True)
                                        if n.getRoleName() not in ("label",)) or found, 15, f"the row {desc!r}")
    return found[0]


def row_y(s, desc):
    import pyatspi
    return row(s, desc).queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y




def switch_named(s, name):
    def found():
        nodes = [n for n in s.find_all(None, name, showing=True)
                 if n.getRoleName() in ("toggle button", "switch", "check box")]
        return nodes[0] if nodes else None
    return e2e.wait_until(found, 10, f"the switch {name!r}")


def import_text(s, text):
    dialog = s.find("dialog", "Import Plan", timeout=10)
    field = s.find("text", None, root=dialog, timeout=10)
    s.type_text(text, field)
    s.press(s.find("push button", "Import", root=dialog, timeout=5))
    return dialog


def light_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    seed(profile)

    with run.session(profile, args=["--route", "/plans"], env={"TZ": ZONE}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("1 Plan · 2 Sub Plans", timeout=20)
        s.wait_for_text("My Plans")
        labels = menu_labels(s)
        e2e.check(labels == ["Add Category", "Multi-Select", "Import plan", "Export plan"], f"the menu is {labels!r}")

        # A category: the page groups the plans, "Uncategorized" first; the drawer lists it.
        page_menu(s, "Add Category")
        sheet = s.find("dialog", "Add Category", timeout=10)
        s.type_text(" Home ", s.find("text", "Name", root=sheet, timeout=10))
        s.screenshot("add-category-light.png")
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Add Category", showing=True), 10, "the sheet to close")
        e2e.check(s.query("SELECT name FROM plan_categories") == [("Home",)], "the category is not stored trimmed")
        s.wait_for_text("Uncategorized", timeout=10)
        s.wait_for_text("1 Plan · 2 Sub Plans", timeout=10)
        s.wait_for_text("0 Plan", timeout=10)
        s.screenshot("plans-light.png")
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.find("push button", "Home", timeout=10)
        s.screenshot("drawer-light.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("push button", "Home", showing=True), 10, "the drawer to close")

        # New Plan through the add sheet.
        s.press(s.find("push button", "New Plan", timeout=10))
        sheet = s.find("dialog", "New Plan", timeout=10)
        s.type_text("Evening walk", s.find("text", None, root=sheet, timeout=10))
        s.screenshot("new-plan-light.png")
        s.press(s.find("push button", "Add", root=sheet, timeout=10))
        e2e.wait_until(lambda: not s.find_all("dialog", "New Plan", showing=True), 10, "the sheet to close")
        e2e.wait_until(lambda: "Evening walk" in plans(s), 10, "the new plan stored")
        e2e.check(plans(s)["Evening walk"][0] is None, "the new plan took a category")
        s.wait_for_text("2 Plan · 2 Sub Plans", timeout=10)
        e2e.check(row_y(s, "Evening walk") > row_y(s, "Morning run: Stretch, Cool down"), "the new plan is not last")

        # A drag puts it first.
        s.drag(row(s, "Evening walk"), row(s, "Morning run: Stretch, Cool down"))
        e2e.wait_until(lambda: plans(s)["Evening walk"][2] < plans(s)["Morning run"][2] or None, 10,
                       "the dragged plan keyed before Morning run")
        e2e.wait_until(lambda: row_y(s, "Evening walk") < row_y(s, "Morning run: Stretch, Cool down") or None, 10,
                       "the dragged plan shown first")
        s.screenshot("dragged-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile, args=["--route", "/plans"], env={"TZ": ZONE}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("2 Plan · 2 Sub Plans", timeout=20)
        e2e.check(row_y(s, "Evening walk") < row_y(s, "Morning run: Stretch, Cool down"),
                  "the order did not survive the restart")

        # The category from the drawer titles the page.
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(s.find("push button", "Home", timeout=10))
        s.wait_for_text("My Plans (Home)", timeout=10)
        s.screenshot("home-light.png")
        labels = menu_labels(s)
        e2e.check(labels == ["Edit Category", "Import plan"], f"the empty category's menu is {labels!r}")

        # Switched off, the editor says what that means, and saves it.
        page_menu(s, "Edit Category")
        s.wait_for_text("Enabled", timeout=10)
        s.press(switch_named(s, "Enabled"))
        s.wait_for_text(NOTICE, timeout=10)
        s.screenshot("category-disabled-light.png")
        s.press(s.find("push button", "Save", timeout=10))
        e2e.wait_until(lambda: s.query("SELECT closed FROM plan_categories") == [(1,)], 10, "the category closed")
        s.wait_for_text("My Plans (Home)", timeout=10)

        # Import: a list of two; then junk, answered in the dialog.
        page_menu(s, "Import plan")
        import_text(s, json.dumps([e2e.plan_json("Read a chapter"), e2e.plan_json("Water plants")]))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan", showing=True), 10, "the import to close")
        stored = plans(s)
        e2e.check(stored["Read a chapter"][0] == "Home" and stored["Water plants"][0] == "Home",
                  f"the imported plans are not in Home: {stored!r}")
        s.wait_for_text("Read a chapter", timeout=10)
        s.wait_for_text("Water plants", timeout=10)
        page_menu(s, "Import plan")
        dialog = import_text(s, "not a plan")
        s.wait_for_text("Invalid JSON format", timeout=10, root=dialog)
        s.screenshot("import-junk-light.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan", showing=True), 10, "the import dialog to close")

        # Export: the category's plans on the clipboard.
        page_menu(s, "Export plan")
        s.wait_for_text("Copied to clipboard", timeout=10)
        copied = json.loads(s.read_clipboard())
        e2e.check(sorted(p["desc"] for p in copied) == ["Read a chapter", "Water plants"],
                  f"the clipboard holds {copied!r}")

        # Back on My Plans: select all, delete the two plans and their sub-plans.
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(s.find("push button", "My Plans", timeout=10))
        s.wait_for_text("Uncategorized", timeout=10)
        page_menu(s, "Multi-Select")
        s.press(s.find("toggle button", "Select all", timeout=10))
        s.press(s.find("push button", "Delete", timeout=10))
        question = s.find("dialog", "Delete Plan", timeout=10)
        s.wait_for_text("Are you sure you want to delete 2 plans?", root=question)
        s.screenshot("delete-question-light.png")
        s.press(s.find("push button", "Delete", root=question))
        e2e.wait_until(lambda: all(plans(s)[d][1] for d in ("Morning run", "Stretch", "Cool down", "Evening walk")),
                       10, "the plans and their sub-plans deleted")
        e2e.check(not plans(s)["Read a chapter"][1], "a plan of Home was deleted")
        s.wait_for_text("0 Plan", timeout=10)
        s.screenshot("after-delete-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def import_errors_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    profile.create_database()
    profile.add_plans([e2e.plan_json(f"Filler {i}") for i in range(99)])
    invalid = [e2e.plan_json("First"), e2e.plan_json("Second"), dict(e2e.plan_json("Third"), at="half past never")]
    with run.session(profile, args=["--route", "/plans"], env={"TZ": ZONE}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("99 Plan", timeout=20)

        page_menu(s, "Import plan")
        # Typed compact: every character is a key press.
        dialog = import_text(s, json.dumps(invalid, separators=(",", ":")))
        s.wait_for_text('Import failed: Exception: Invalid plan "Third": ', timeout=10, root=dialog)
        s.screenshot("import-invalid-third-light.png")
        e2e.check(len(plans(s)) == 99, f"{len(plans(s))} plans stored after the refused list")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan", showing=True), 10, "the import dialog to close")

        page_menu(s, "Import plan")
        dialog = import_text(s, json.dumps([e2e.plan_json("Over 1"), e2e.plan_json("Over 2")], separators=(",", ":")))
        s.wait_for_text("Import failed: PlanLimitExceededException: exceeded limit", timeout=10, root=dialog)
        s.screenshot("import-limit-light.png")
        stored = plans(s)
        e2e.check(len(stored) == 99 and "Over 1" not in stored, f"{len(stored)} plans stored past the limit")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan", showing=True), 10, "the import dialog to close")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile = run.profile()
    profile.write_preferences(preferences(2))
    seed(profile)
    with run.session(profile, args=["--route", "/plans"], env={"TZ": ZONE}) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("1 Plan · 2 Sub Plans", timeout=20)
        s.screenshot("plans-dark.png")
        page_menu(s, "Add Category")
        sheet = s.find("dialog", "Add Category", timeout=10)
        s.type_text("Home", s.find("text", "Name", root=sheet, timeout=10))
        s.screenshot("add-category-dark.png")
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Add Category", showing=True), 10, "the sheet to close")
        s.wait_for_text("Home", timeout=10)
        s.screenshot("grouped-dark.png")
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(s.find("push button", "Home", timeout=10))
        s.wait_for_text("My Plans (Home)", timeout=10)
        page_menu(s, "Edit Category")
        s.wait_for_text("Enabled", timeout=10)
        s.press(switch_named(s, "Enabled"))
        s.wait_for_text(NOTICE, timeout=10)
        s.screenshot("category-disabled-dark.png")
        s.close_window()
        s.wait_exit()


def scenario(run):
    light_run(run)
    import_errors_run(run)
    dark_run(run)


e2e.main(scenario)
