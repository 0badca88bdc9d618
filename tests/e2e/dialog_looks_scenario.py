"""How the small add dialogs and the account page look, in light and dark: the New account sheet,
the clippings' Add Category sheet and New Plan Pack show a label over their focused Name field
(a placeholder goes while the field has the focus); New Clipping with nothing typed shows its Add
unpressable; the account page's balance card; the weekly trigger editor with two chosen days.
Screenshots in the artifacts folder."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from pinned_day import clock_env  # noqa: E402


def settled():
    time.sleep(0.6)


def shown_dialog(s):
    return e2e.wait_until(lambda: (s.find_all("dialog", None, showing=True) or [None])[-1], 10, "a dialog")


def no_dialog(s):
    e2e.wait_until(lambda: not s.find_all("dialog", None, showing=True), 10, "the dialog to close")


def press_first(s, name):
    """Presses the first showing button of this name (an empty page offers its add action twice)."""
    s.press(e2e.wait_until(lambda: s.find_all("push button", name, showing=True), 15, f"a button {name!r}")[0])


def labelled_name(s, sheet, what):
    """The sheet's Name field, once a label "Name" shows beside it while it has the focus."""
    field = s.find("text", "Name", root=sheet, timeout=10)
    e2e.check(s.find_all("label", "Name", root=sheet, showing=True), f"{what}: the Name field shows no label")
    return field


def seeded(run, mode):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    profile.create_database()
    plan_ids = profile.add_plans([{"desc": "Water the plants", "off": False,
                                   "trigger": [{"pattern": "DateRP", "every": ["Mon", "Thur"]}], "tag": []}])
    return profile, plan_ids


def progress(run, profile, look):
    with run.session(profile, args=["--route", "/progress"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(s.find("push button", "Add Progress Account", timeout=15))
        sheet = shown_dialog(s)
        name = labelled_name(s, sheet, "New account")
        settled()
        s.screenshot(f"new-account-{look}.png")
        s.type_text("Reading", name)
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        no_dialog(s)
        s.press(s.find("push button", "Reading", timeout=15))
        s.wait_for_text("Total Completed", timeout=15)
        settled()
        s.screenshot(f"account-page-{look}.png")
        s.close_window()
        s.wait_exit()


def clippings(run, profile, look):
    with run.session(profile, args=["--route", "/clippings"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        press_first(s, "Add Category")
        sheet = shown_dialog(s)
        name = labelled_name(s, sheet, "Add Category")
        settled()
        s.screenshot(f"clipping-category-{look}.png")
        s.type_text("Links", name)
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        no_dialog(s)
        press_first(s, "New Clipping")
        dialog = shown_dialog(s)
        import pyatspi
        add = s.find("push button", "Add", root=dialog, timeout=5)
        e2e.check(not add.getState().contains(pyatspi.STATE_SENSITIVE), "New Clipping's Add is pressable with no content")
        settled()
        s.screenshot(f"new-clipping-{look}.png")
        s.key("Escape")
        no_dialog(s)
        s.close_window()
        s.wait_exit()


def plan_pack(run, profile, look):
    with run.session(profile, args=["--route", "/plan-packs"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(s.find("push button", "More", timeout=10))
        s.press(s.find("menu item", "New Plan Pack", timeout=10))
        labelled_name(s, shown_dialog(s), "New Plan Pack")
        settled()
        s.screenshot(f"new-plan-pack-{look}.png")
        s.key("Escape")
        no_dialog(s)
        s.close_window()
        s.wait_exit()


def weekly_trigger(run, profile, plan_id, look):
    with run.session(profile, args=["--route", f"/plan/{plan_id}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Water the plants", timeout=20)
        tile = e2e.wait_until(lambda: [n for n in s.find_all("push button", None, showing=True)
                                       if (n.name or "").startswith("weekly ")], 10, "the weekly trigger's tile")[0]
        s.press(tile)
        dialog = shown_dialog(s)
        s.find("toggle button", "Monday", root=dialog, timeout=10)
        settled()
        s.screenshot(f"weekly-trigger-{look}.png")
        s.key("Escape")
        no_dialog(s)
        s.close_window()
        s.wait_exit()


def scenario(run):
    for mode, look in ((1, "light"), (2, "dark")):
        profile, plan_ids = seeded(run, mode)
        progress(run, profile, look)
        clippings(run, profile, look)
        plan_pack(run, profile, look)
        weekly_trigger(run, profile, plan_ids[0], look)


e2e.main(scenario)
