"""A package's variables and plans reordered with the mouse, on its page.

A stored package with the variables "alpha", "beta", "gamma" and the plans "Read", "Write",
"Review": dragging "gamma" with the real pointer onto "alpha" puts it first, and dragging "Read"
onto "Review" puts it last, on screen at once (the page stays, no editor opens); Save stores both
orders. A variable dropped on a plan moves nothing. The page's "Import Plan Pack" dialog belongs to
the main window (a dialog window with a title bar of its own and no minimise or maximise button).
Screenshots in light and dark."""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from dialog_windows import check_belongs  # noqa: E402

PACK_ID = bytes(range(41, 57))
VARIABLES = ["alpha", "beta", "gamma"]
PLANS = ["Read", "Write", "Review"]


def route_id(raw):
    return base64.urlsafe_b64encode(raw).decode().rstrip("=")


def profile_with_pack(run, mode):
    variables = json.dumps([{"var_name": v, "name": v.title(), "description": "", "type": "string", "default": "x",
                             "required": False} for v in VARIABLES])
    plans = json.dumps([{"id": i + 1, "desc": d, "trigger": [{"pattern": "DateRP", "every": "day"}], "tag": ["study"]}
                        for i, d in enumerate(PLANS)])
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    profile.create_database([(
        "INSERT INTO plan_packages (uuid, name, description, package_version, variables_json, plans_json, seq, "
        "updated_at, created_at) VALUES (?, 'Study', '', '1.0.0', ?, ?, 1024, 1767225600000, 1767225600000)",
        (PACK_ID, variables, plans))])
    return profile


def row(s, title):
    return s.find("push button", title, timeout=10)


def shown_order(s, titles):
    """`titles` in the order their rows stand on screen, top to bottom."""
    import pyatspi
    return sorted(titles, key=lambda t: row(s, t).queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)


def stored(s):
    variables, plans = s.query("SELECT variables_json, plans_json FROM plan_packages")[0]
    return [v["var_name"] for v in json.loads(variables)], [p["desc"] for p in json.loads(plans)]


def wait_open(s):
    s.find("frame", "Kestrova", timeout=30)
    s.wait_for_text("Edit Plan Pack", timeout=15)
    row(s, PLANS[-1])


def still_on_page(s, what):
    """The package's page, not an editor a click on a row would have opened."""
    e2e.check(s.find_all("push button", "Add Variable", showing=True), f"{what} left the package's page")


def import_dialog(s, look):
    s.press(s.find("toggle button", "More actions", timeout=10))
    s.press(s.find("menu item", "Import Plan Pack", timeout=10))
    s.find("dialog", "Import Plan Pack", timeout=10)
    check_belongs(s, "Import Plan Pack", "the package import dialog")
    s.screenshot(f"import-dialog-{look}.png")
    s.key("Escape")
    e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan Pack", showing=True), 10, "the dialog to close")


def scenario(run):
    route = ["--route", f"/plan-packs/{route_id(PACK_ID)}"]
    with run.session(profile_with_pack(run, 1), args=route) as s:
        wait_open(s)
        import_dialog(s, "light")
        s.screenshot("before-drag-light.png")
        s.drag(row(s, "gamma"), row(s, "alpha"))
        variables = ["gamma", "alpha", "beta"]
        e2e.wait_until(lambda: shown_order(s, VARIABLES) == variables, 10,
                       f"the variables shown as {variables!r} (they show {shown_order(s, VARIABLES)!r})")
        s.wait_for_text("Edit Plan Pack *", timeout=10)
        still_on_page(s, "the drag of a variable")

        s.drag(row(s, "Read"), row(s, "Review"))
        plans = ["Write", "Review", "Read"]
        e2e.wait_until(lambda: shown_order(s, PLANS) == plans, 10,
                       f"the plans shown as {plans!r} (they show {shown_order(s, PLANS)!r})")
        still_on_page(s, "the drag of a plan")
        # Across sections nothing moves.
        s.drag(row(s, "beta"), row(s, "Write"))
        e2e.check(shown_order(s, VARIABLES) == variables and shown_order(s, PLANS) == plans,
                  f"a variable dropped on a plan moved rows: {shown_order(s, VARIABLES)!r} {shown_order(s, PLANS)!r}")
        still_on_page(s, "a drop on the other section")
        s.screenshot("after-drag-light.png")

        s.press(s.find("push button", "Save", timeout=10))
        e2e.wait_until(lambda: stored(s) == (variables, plans), 10,
                       f"the new orders stored (stored: {stored(s)!r})")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile_with_pack(run, 2), args=route) as s:
        wait_open(s)
        import_dialog(s, "dark")
        s.drag(row(s, "Review"), row(s, "Read"))
        e2e.wait_until(lambda: shown_order(s, PLANS) == ["Review", "Read", "Write"], 10, "the plans in the new order")
        s.screenshot("after-drag-dark.png")
        s.close_window()
        s.wait_exit()


e2e.main(scenario)
