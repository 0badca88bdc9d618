"""How the editors look, in light and dark, on Monday 14 December 2026 (the program's clock is
moved there with libfaketime): New Task shows its title once, in the one title bar that holds
Cancel and Add; Edit Plan titles its weekly trigger by its kind's name ("weekly"), and its
Except and Tags add buttons stand in one column with Add Trigger's; the plan pack editor; Settings
shows what its Separator holds (", " as ",␣"). Screenshots in the artifacts folder."""
import base64
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from pinned_day import clock_env, day_tasks  # noqa: E402

PLAN_DESC = "Water the plants"
PACK_ID = bytes(range(101, 117))


def extents(node):
    import pyatspi
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def settled():
    time.sleep(0.6)


def seeded(run, mode):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False,
                               "settings_separator": ", "})
    plans = json.dumps([{"id": 1, "desc": "Read {{ book }}", "trigger": [{"pattern": "DateRP", "every": "day"}],
                         "tag": ["study"]}])
    variables = json.dumps([{"var_name": "book", "name": "Book", "description": "", "type": "string",
                             "default": "x", "required": False}])
    profile.create_database([(
        "INSERT INTO plan_packages (uuid, name, description, package_version, variables_json, plans_json, seq, "
        "updated_at, created_at, public_tags_json) VALUES (?, 'Study', '', '1.0.0', ?, ?, 1024, 1767225600000, "
        "1767225600000, '[]')", (PACK_ID, variables, plans))])
    profile.add_tasks(day_tasks(["Morning run", "Call the bank"]))
    plan_ids = profile.add_plans([{"desc": PLAN_DESC, "trigger": [{"pattern": "DateRP", "every": ["Mon", "Thur"]}],
                                   "tag": ["garden"], "except": ["rain"], "at": "07:30", "off": False}])
    return profile, plan_ids


def new_task(s, look):
    s.press(s.find("push button", "Add a Task", timeout=10))
    sheet = s.find("dialog", "New Task", timeout=10)
    settled()
    s.screenshot(f"new-task-{look}.png")
    titles = [n for n in s.find_all("label", "New Task", root=sheet, showing=True)]
    e2e.check(len(titles) == 1, f"New Task shows its title {len(titles)} times")
    # Cancel, the title and Add share one bar: their middles lie on one line.
    cancel, add = (s.find("push button", n, root=sheet, timeout=5) for n in ("Cancel", "Add"))
    middles = [extents(n).y + extents(n).height // 2 for n in (cancel, titles[0], add)]
    e2e.check(max(middles) - min(middles) <= 6, f"Cancel, the title and Add do not share a bar: {middles!r}")
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all("dialog", "New Task", showing=True), 10, "the sheet to close")


def edit_plan(run, profile, plan_id, look):
    with run.session(profile, args=["--route", f"/plan/{plan_id}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(PLAN_DESC, timeout=20)
        settled()
        s.screenshot(f"edit-plan-{look}.png")
        tiles = [n for n in s.find_all("push button", None, showing=True) if n.name.startswith("weekly ")]
        e2e.check(tiles, "no trigger tile titled weekly: " + repr([n.name for n in s.find_all("push button")]))
        adds = [s.find("push button", n, timeout=10) for n in ("Add Trigger", "Add to Except", "Add to Tags")]
        rights = [extents(n).x + extents(n).width for n in adds]
        e2e.check(max(rights) - min(rights) <= 4, f"the add buttons do not line up: right edges {rights!r}")
        s.close_window()
        s.wait_exit()


def pack_editor(run, profile, look):
    pack = base64.urlsafe_b64encode(PACK_ID).decode().rstrip("=")
    with run.session(profile, args=["--route", f"/plan-packs/{pack}"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Add Public Tag", timeout=15)
        settled()
        s.screenshot(f"plan-pack-editor-{look}.png")
        s.close_window()
        s.wait_exit()


def settings(run, profile, look):
    with run.session(profile, args=["--route", "/settings"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Language & Region", timeout=20)
        separator = s.find("text", "Separator", timeout=10, showing=False)
        s.focus(separator)
        # The field lies near the page's foot: the wheel brings the line under it into view too.
        frame = extents(s.find_all("frame", "Kestrova")[0])
        # No --sync: it waits for a move that never comes when the pointer is there already.
        s.x(["xdotool", "mousemove", str(frame.x + frame.width // 2), str(frame.y + frame.height // 2),
             "sleep", "0.1", "click", "--repeat", "4", "--delay", "60", "5"])
        settled()
        s.screenshot(f"settings-{look}.png")
        s.wait_for_text(",\u2423", timeout=5)
        e2e.check(",\u2423" in (separator.description or ""), f"the Separator field reads {separator.description!r}")
        s.close_window()
        s.wait_exit()


def scenario(run):
    for mode, look in ((1, "light"), (2, "dark")):
        profile, plan_ids = seeded(run, mode)
        with run.session(profile, env=clock_env()) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Morning run", timeout=20)
            new_task(s, look)
            s.close_window()
            s.wait_exit()
        edit_plan(run, profile, plan_ids[0], look)
        pack_editor(run, profile, look)
        settings(run, profile, look)


e2e.main(scenario)
