"""A plan package bound to a new category, and the category following the package's saves.

"Add Category" "Books" with the package "Study" stores one placeholder plan per template; a
placeholder's "More" reads "Version 1.0.0 · From plan 1"; "Edit Category" shows "Variables", the
"Optional variables (1)" section and the warning about the empty required value; importing
version 1.1.0 without entry 2 (and with a new entry 4) and saving rewrites the paths and trashes
the removed plan; with 98 plans, binding the three templates again shows the limit message and
leaves no category. Screenshots in the artifacts folder."""
import base64
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

PACK_ID = bytes(range(1, 17))
PLAN = '{"id": %d, "desc": "%s", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": ["study"]}'
PLANS_V1 = "[" + ", ".join(PLAN % (i, d) for i, d in ((1, "Read {{ book }}"), (2, "Write notes"), (3, "Review"))) + "]"
VARIABLES = ('[{"var_name": "book", "name": "Book", "description": "", "type": "string", "default": null, '
             '"required": true}, {"var_name": "minutes", "name": "Minutes", "description": "", "type": "duration", '
             '"default": "30m", "required": false}]')
# Typed into the import field, so on one line.
V110 = json.dumps({
    "name": "Study", "package_version": "1.1.0",
    "variables": [{"var_name": "book", "name": "Book", "required": True},
                  {"var_name": "minutes", "name": "Minutes", "type": "duration", "default": "30m", "required": False}],
    "plans": [{"id": i, "desc": d, "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": ["study"]}
              for i, d in ((1, "Read {{ book }}"), (3, "Review"), (4, "Recite"))]})
LIMIT = "PlanLimitExceededException: exceeded limit"
WARNING = "Some required options are empty. This plan pack will not participate in task generation."


def route_id(raw):
    return base64.urlsafe_b64encode(raw).decode().rstrip("=")


def control(s, name, root=None):
    def found():
        nodes = [n for n in s.find_all(None, name, root=root, showing=True) if n.getRoleName() != "label"]
        return nodes[0] if nodes else None
    return e2e.wait_until(found, 15, f"the control {name!r}")


def paths(s):
    return sorted(s.query("SELECT pack_plan_path, deleted FROM plan_infos WHERE pack_plan_path != ''"))


def add_category(s, name):
    s.press(control(s, "More"))
    s.press(s.find("menu item", "Add Category", timeout=10))
    sheet = s.find("dialog", "Add Category", timeout=10)
    s.type_text(name, s.find("text", "Name", root=sheet, timeout=10))
    s.press(control(s, "Plan Packs", root=sheet))
    s.press(e2e.wait_until(lambda: next(iter(s.find_all("menu item", "Study", showing=True)), None), 10,
                           "the package in the drop-down"))
    s.press(s.find("push button", "Add", root=sheet, timeout=5))
    return sheet


def scenario(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, "settings_timezone": "UTC",
                               "settings_auto_generate_tasks": False})
    profile.create_database([
        "INSERT INTO plan_packages (uuid, name, description, package_version, variables_json, plans_json, seq, "
        f"updated_at, created_at) VALUES (X'{PACK_ID.hex()}', 'Study', '', '1.0.0', '{VARIABLES}', '{PLANS_V1}', "
        "1024, 1767225600000, 1767225600000)"])

    with run.session(profile, args=["--route", "/plans"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("My Plans", timeout=20)
        sheet = add_category(s, "Books")
        s.screenshot("add-category-with-pack-light.png")
        e2e.wait_until(lambda: not s.find_all("dialog", "Add Category", showing=True), 10, "the sheet to close")
        bound = s.query("SELECT plan_pack_id FROM plan_categories WHERE name = 'Books'")
        e2e.check(bound == [(PACK_ID,)], f"the category's package: {bound!r}")
        e2e.check(paths(s) == [("1.0.0#1", 0), ("1.0.0#2", 0), ("1.0.0#3", 0)], f"placeholders: {paths(s)!r}")

        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(control(s, "Books"))
        s.wait_for_text("My Plans (Books)", timeout=10)
        s.press(control(s, "More"))
        s.press(s.find("menu item", "Edit Category", timeout=10))
        s.wait_for_text("Cannot be changed once set", timeout=10)
        s.wait_for_text("Variables", timeout=10)
        s.wait_for_text(WARNING, timeout=10)
        control(s, "Optional variables (1)")
        s.screenshot("category-variables-light.png")
        s.close_window()
        s.wait_exit()

    first = s.query("SELECT uuid FROM plan_infos WHERE pack_plan_path = '1.0.0#1'")[0][0]
    with run.session(profile, args=["--route", f"/plan/{route_id(first)}/edit"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        # "More" lies below the window: the page follows the focus there.
        more = e2e.wait_until(lambda: next((n for n in s.find_all(None, "More") if n.getRoleName() != "label"), None),
                              15, "the More section")
        more.queryComponent().grabFocus()
        time.sleep(0.5)
        s.press(more)
        origin = "Version 1.0.0 · From plan 1"

        def origin_shown():
            # The rows open below the window: the wheel brings them up.
            s.x(["xdotool", "mousemove", "800", "500", "click", "5", "click", "5", "click", "5"])
            return origin in s.texts()
        e2e.wait_until(origin_shown, 10, f"the origin row {origin!r}")
        s.screenshot("placeholder-origin-light.png")

        s.close_window()
        s.wait_exit()

    # Version 1.1.0 without entry 2: the paths follow, entry 2's plan goes to the trash.
    with run.session(profile, args=["--route", f"/plan-packs/{route_id(PACK_ID)}"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Edit Plan Pack", timeout=15)
        s.press(control(s, "More actions"))
        s.press(s.find("menu item", "Import Plan Pack", timeout=10))
        dialog = s.find("dialog", "Import Plan Pack", timeout=10)
        s.type_text(V110, s.find("text", None, root=dialog, timeout=10))
        s.press(s.find("push button", "Import", root=dialog, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan Pack", showing=True), 10, "the import to close")
        s.wait_for_text("Edit Plan Pack *", timeout=10)
        s.press(control(s, "Save"))
        expected = [("1.0.0#2", 1), ("1.1.0#1", 0), ("1.1.0#3", 0), ("1.1.0#4", 0)]
        e2e.wait_until(lambda: paths(s) == expected or None, 15, f"the refreshed paths {expected!r}")
        s.close_window()
        s.wait_exit()

    # 95 more plans make 98 live ones: three more placeholders pass the limit.
    profile.add_plans([{"desc": f"Filler {i}", "trigger": [], "tag": [], "off": False} for i in range(95)])
    with run.session(profile, args=["--route", "/plans"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("My Plans", timeout=20)
        sheet = add_category(s, "Too many")
        s.wait_for_text(LIMIT, timeout=10, root=sheet)
        s.screenshot("plan-limit-light.png")
        e2e.check(s.query("SELECT count(*) FROM plan_categories WHERE name = 'Too many'") == [(0,)],
                  "a refused binding left its category")
        e2e.check(s.query("SELECT count(*) FROM plan_infos WHERE deleted = 0") == [(98,)], "plans were added")
        s.press(s.find("push button", "Cancel", root=sheet, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Add Category", showing=True), 10, "the sheet to close")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
