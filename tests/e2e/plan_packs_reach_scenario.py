"""The plan packages reached from the drawer, and a package bound to a category giving real plans.

My Day's drawer offers "Plan Packs" (light and dark); it opens the packs page with the stored
"Fitness pack". On My Plans, "Add Category" "Fitness" with that package stores the plan
"Stretch 20 minutes" (the variable's default) with the package's trigger, and My Plans shows it
in the category instead of "Missing trigger". Screenshots in the artifacts folder."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

PACK_ID = bytes(range(21, 37))
TRIGGER = [{"pattern": "DateRP", "every": "day"}]
PLANS = json.dumps([{"id": 1, "desc": "Stretch {{ minutes }} minutes", "trigger": TRIGGER, "tag": ["fitness"],
                     "at": "07:30", "off": False}])
VARIABLES = json.dumps([{"var_name": "minutes", "name": "Minutes", "description": "", "type": "string", "default": "20",
                         "required": False}])


def control(s, name, root=None):
    def found():
        nodes = [n for n in s.find_all(None, name, root=root, showing=True) if n.getRoleName() != "label"]
        return nodes[0] if nodes else None
    return e2e.wait_until(found, 15, f"the control {name!r}")


def profile_with_pack(run, mode):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    profile.create_database([
        "INSERT INTO plan_packages (uuid, name, description, package_version, variables_json, plans_json, seq, "
        f"updated_at, created_at) VALUES (X'{PACK_ID.hex()}', 'Fitness pack', '', '1.0.0', '{VARIABLES}', "
        f"'{PLANS}', 1024, 1767225600000, 1767225600000)"])
    return profile


def open_packs_from_drawer(s, look):
    s.press(s.find("push button", "Open navigation menu", timeout=20))
    entry = control(s, "Plan Packs")
    s.screenshot(f"drawer-{look}.png")
    s.press(entry)
    s.wait_for_text("Fitness pack", timeout=10)
    s.screenshot(f"plan-packs-{look}.png")


def scenario(run):
    profile = profile_with_pack(run, 1)
    with run.session(profile) as s:
        s.find("frame", "Kestrova", timeout=30)
        open_packs_from_drawer(s, "light")

        # On to My Plans and bind the package to a new category.
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(control(s, "My Plans"))
        s.wait_for_text("My Plans", timeout=10)
        s.press(control(s, "More"))
        s.press(s.find("menu item", "Add Category", timeout=10))
        sheet = s.find("dialog", "Add Category", timeout=10)
        s.type_text("Fitness", s.find("text", "Name", root=sheet, timeout=10))
        s.press(control(s, "Plan Packs", root=sheet))
        s.press(e2e.wait_until(lambda: next(iter(s.find_all("menu item", "Fitness pack", showing=True)), None), 10,
                               "the package in the drop-down"))
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Add Category", showing=True), 10, "the sheet to close")

        rows = e2e.wait_until(lambda: s.query("SELECT json, pack_plan_path FROM plan_infos WHERE deleted = 0"), 10,
                              "the category's plan")
        e2e.check(len(rows) == 1, f"the category's plans: {rows!r}")
        stored = json.loads(rows[0][0])
        e2e.check(stored.get("desc") == "Stretch 20 minutes", f"the plan's desc is {stored.get('desc')!r}")
        triggers = stored.get("trigger")
        e2e.check(isinstance(triggers, list) and len(triggers) == 1 and triggers[0].get("pattern") == "DateRP"
                  and triggers[0].get("every") in ("day", ["day"]), f"the plan's trigger is {triggers!r}")
        e2e.check(rows[0][1] == "1.0.0#1", f"the plan's path is {rows[0][1]!r}")

        # The category's page lists the plan by its text, not as a plan without a trigger.
        s.press(s.find("push button", "Open navigation menu", timeout=10))
        s.press(control(s, "Fitness"))
        s.wait_for_text("My Plans (Fitness)", timeout=10)
        s.wait_for_text("Stretch 20 minutes", timeout=10)
        e2e.check(not any("Missing trigger" in t for t in s.texts()), "the plan still shows \"Missing trigger\"")
        s.screenshot("bound-category-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile_with_pack(run, 2)) as s:
        s.find("frame", "Kestrova", timeout=30)
        open_packs_from_drawer(s, "dark")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
