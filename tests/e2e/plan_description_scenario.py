"""The plan page's description as a user edits it, on a plan and a clipping category seeded in
the program's own database.

Light profile. "Change Description Source" switches "Read" to a list; its "Edit" button opens
"Import Multiple", whose six lines show "Total 6 items" and "Expand" (then "Collapse"); saved,
the plan holds the six lines. Then "Clippings" with the category "Quotes" makes the description
a clipping source; a format typed and cleared again leaves no "format"; saved, the plan holds the
source. Opened again, the source tile opens the category's clippings page.
Dark profile: the list and the source dialog.
Screenshots of every step in the artifacts folder."""
import json
import os
import sys
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

# The page is taller than the window.
e2e.use_scrolling_find()

ZONE = "UTC"
LINES = ["Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4", "Ch. 5", "Ch. 6"]


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": ZONE, "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def seeded(run, mode):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    raw = os.urandom(16)
    profile.create_database([("INSERT INTO clipping_categories (uuid, updated_at, created_at, name, rules) "
                              "VALUES (?, 0, 0, 'Quotes', '[]')", (raw,))])
    plan = profile.add_plans([e2e.plan_json("Read")])[0]
    return profile, plan, raw


def stored_desc(s):
    rows = s.query("SELECT json FROM plan_infos WHERE deleted = 0")
    e2e.check(len(rows) == 1, f"{len(rows)} plans stored")
    return json.loads(rows[0][0]).get("desc")


def open_page(s):
    s.find("frame", "Kestrova", timeout=30)
    s.find("label", "Edit Plan", timeout=20)


def closed(s, title):
    e2e.wait_until(lambda: not s.find_all("dialog", title, showing=True) or None, 10, f"the dialog {title!r} to close")


def source_dialog(s):
    s.press(s.find("toggle button", "More actions", timeout=10))
    s.press(s.find("menu item", "Change Description Source", timeout=10))
    return s.find_dialog("Change Description Source", timeout=10)


def save_page(s):
    s.press(s.find("push button", "Save", timeout=10))


def to_list(s, shot=None):
    dialog = source_dialog(s)
    s.press(s.find("push button", "Switch to Multi-line", root=dialog, timeout=10))
    if shot:
        s.screenshot(shot)
    s.press(s.find("push button", "Confirm", root=dialog, timeout=5))
    closed(s, "Change Description Source")
    s.wait_for_text("Total 1 item", timeout=10)


def import_lines(s):
    s.press(s.find("push button", "Edit", timeout=10))
    dialog = s.find_dialog("Import Multiple", timeout=10)
    field = s.find("text", None, root=dialog, timeout=5)
    s.focus(field)
    s.key("ctrl+a", "BackSpace")
    for i, line in enumerate(LINES):
        s.type_text(line)
        if i + 1 < len(LINES):
            s.key("Return")
    s.press(s.find("push button", "Confirm", root=dialog, timeout=5))
    closed(s, "Import Multiple")
    s.wait_for_text("Total 6 items", timeout=10)


def light_run(run):
    import pyatspi
    profile, plan, quotes = seeded(run, 1)
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        to_list(s, shot="source-multi-line-light.png")
        import_lines(s)
        expand = s.find("push button", "Expand", timeout=10)
        s.screenshot("description-list-light.png")
        s.press(expand)
        s.find("push button", "Collapse", timeout=10)
        save_page(s)
        e2e.wait_until(lambda: stored_desc(s) == LINES or None, 10, "the six lines stored")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        s.wait_for_text("Total 6 items", timeout=10)
        dialog = source_dialog(s)
        s.press(s.find("push button", "Clippings", root=dialog, timeout=10))
        confirm = s.find("push button", "Confirm", root=dialog, timeout=5)
        e2e.check(not confirm.getState().contains(pyatspi.STATE_SENSITIVE), "Confirm offered before a category")
        s.press(s.find("push button", "Quotes", root=dialog, timeout=10))
        e2e.wait_until(lambda: confirm.getState().contains(pyatspi.STATE_SENSITIVE) or None, 5, "Confirm enabled")
        s.screenshot("source-clippings-light.png")
        s.press(confirm)
        closed(s, "Change Description Source")
        s.find("push button", "Clippings Quotes", timeout=10)
        fmt = s.find("text", "Format", timeout=10)
        s.type_text("> {{ content }}", fmt)
        s.wait_for_text("> {{ content }}", timeout=5)
        s.screenshot("source-format-light.png")
        s.focus(fmt)
        s.key("ctrl+a", "BackSpace")
        time.sleep(0.3)
        save_page(s)
        e2e.wait_until(lambda: isinstance(stored_desc(s), dict) or None, 10, "the clipping source stored")
        desc = stored_desc(s)
        e2e.check(desc.get("source") == "clipping" and desc.get("name") == "Quotes" and "format" not in desc,
                  f"the description is stored as {desc!r}")
        e2e.check(uuid.UUID(desc.get("id", "0" * 32)) == uuid.UUID(bytes=quotes),
                  f"the source names another category: {desc!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        s.press(s.find("push button", "Clippings Quotes", timeout=10))
        e2e.wait_until(lambda: not s.find_all("label", "Edit Plan", showing=True) or None, 10,
                       "the plan page to make way")
        s.wait_for_text("Quotes", timeout=10)
        s.screenshot("source-tile-opened-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def dark_run(run):
    profile, plan, quotes = seeded(run, 2)
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env={"TZ": ZONE}) as s:
        open_page(s)
        to_list(s, shot="source-multi-line-dark.png")
        import_lines(s)
        s.find("push button", "Expand", timeout=10)
        s.screenshot("description-list-dark.png")
        s.close_window()
        s.wait_exit()


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
