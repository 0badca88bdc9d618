"""The plan page's "Relationship" and "Sub Plans" sections as a user meets them.

Light profile: a plan opened by its route shows "Edit Plan"; the relationship row "Sub Plans"
adds "Warm up" through the add sheet, the list's own add button adds "Cool down" after it; a
real pointer drag (xdotool: press on the drag handle of "Cool down", move in steps, release over
"Warm up") stores "Cool down" first, and the list shows it first. Then "View Related Tasks"
opens the search page on the plan: the task made from the plan is listed, another task is not.
Dark profile: the same page with two stored sub-plans, and the search it opens.
Screenshots of every step in the artifacts folder."""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

MORNING = {"desc": "Morning routine", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [], "off": False}
OF_PLAN = "Morning routine, Tuesday"
UNRELATED = "Pay the rent"


def uuid_bytes(route_id):
    return base64.urlsafe_b64decode(route_id + "=" * (-len(route_id) % 4))


def seeded_profile(run, mode, sub_plans):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    plans = [MORNING] + [{**MORNING, "desc": d} for d in sub_plans]
    ids = profile.add_plans(plans)
    profile.add_tasks([{"content": OF_PLAN, "date": "2026-03-03", "startTime": "07:00:00"},
                       {"content": UNRELATED, "date": "2026-03-03", "startTime": "09:00:00"}])
    # The seeding tool knows no parents or plans of tasks: they are set in the file.
    statements = [("UPDATE independent_tasks SET plan_pk = ? WHERE content = ?", (uuid_bytes(ids[0]), OF_PLAN))]
    for i, sub in enumerate(ids[1:]):
        statements.append(("UPDATE plan_infos SET parent_id = ?, seq = ? WHERE uuid = ?",
                           (uuid_bytes(ids[0]), 100000 + i, uuid_bytes(sub))))
    import sqlite3
    db = sqlite3.connect(e2e.database_path(profile.home))
    try:
        with db:
            for sql, params in statements:
                e2e.check(db.execute(sql, params).rowcount == 1, f"seeding {sql!r} changed no row")
    finally:
        db.close()
    return profile, ids[0]


def stored_sub_plans(s, plan):
    rows = s.query("SELECT json FROM plan_infos WHERE parent_id = ? AND deleted = 0 ORDER BY seq", (uuid_bytes(plan),))
    import json
    return [json.loads(r[0])["desc"] for r in rows]


def add_sub_plan(s, button, text):
    s.press(button)
    sheet = s.find("dialog", "New Plan", timeout=10)
    s.type_text(text, s.find("text", None, root=sheet, timeout=10))
    s.press(s.find("push button", "Add", root=sheet, timeout=10))
    e2e.wait_until(lambda: not s.find_all("dialog", "New Plan", showing=True), 10, "the sheet to close")


def sub_plan_row(s, title):
    """The list item of the sub-plan list whose tile is named `title`."""
    tile = s.find(None, title, timeout=10)
    node = tile
    while node is not None and node.getRoleName() != "list item":
        node = node.parent
    e2e.check(node is not None, f"the tile {title!r} is in no list row")
    return node


def drag_row(s, source_title, target_title):
    """A real pointer drag from the drag handle at the end of one row to the middle of another."""
    import pyatspi
    src = sub_plan_row(s, source_title).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    dst = sub_plan_row(s, target_title).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    hx, hy = src.x + src.width - 14, src.y + src.height // 2
    tx, ty = dst.x + dst.width // 2, dst.y + dst.height // 2
    s.x(["xdotool", "mousemove", "--sync", str(hx), str(hy), "mousedown", "1"])
    steps = 12
    for i in range(1, steps + 1):
        time.sleep(0.05)
        s.x(["xdotool", "mousemove", "--sync", str(hx + (tx - hx) * i // steps), str(hy + (ty - hy) * i // steps)])
    time.sleep(0.2)
    s.x(["xdotool", "mouseup", "1"])


def open_related_tasks(s, shot):
    s.press(s.find("push button", "View Related Tasks", timeout=10))
    s.find("label", OF_PLAN, timeout=15)
    e2e.check(not s.find_all("label", UNRELATED, showing=True), f"the search on the plan listed {UNRELATED!r}")
    e2e.check(not s.find_all("label", "Edit Plan", showing=True), "the plan page is still shown over the search")
    s.screenshot(shot)


def scenario(run):
    profile, plan = seeded_profile(run, 1, [])
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Edit Plan", timeout=20)
        s.find("label", "Relationship", timeout=10)
        s.screenshot("light-1-page.png")

        add_sub_plan(s, s.find("push button", "Sub Plans", timeout=10), "Warm up")
        e2e.wait_until(lambda: stored_sub_plans(s, plan) == ["Warm up"] or None, 10, "the first sub-plan stored")
        add_sub_plan(s, s.find("push button", "Add Sub Plan", timeout=10), "Cool down")
        e2e.wait_until(lambda: stored_sub_plans(s, plan) == ["Warm up", "Cool down"] or None, 10,
                       "the second sub-plan stored after the first")
        s.find(None, "Cool down", timeout=10)
        s.screenshot("light-2-two-sub-plans.png")

        drag_row(s, "Cool down", "Warm up")
        e2e.wait_until(lambda: stored_sub_plans(s, plan) == ["Cool down", "Warm up"] or None, 10,
                       f"the drag stored (the order is {stored_sub_plans(s, plan)!r})")
        import pyatspi

        def shown_first():
            a = sub_plan_row(s, "Cool down").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            b = sub_plan_row(s, "Warm up").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return a.y < b.y or None
        e2e.wait_until(shown_first, 10, "the list to show the dragged sub-plan first")
        s.screenshot("light-3-after-drag.png")

        open_related_tasks(s, "light-4-related-tasks.png")

    profile, plan = seeded_profile(run, 2, ["Warm up", "Intervals"])
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Edit Plan", timeout=20)
        s.find(None, "Intervals", timeout=10)
        e2e.check(stored_sub_plans(s, plan) == ["Warm up", "Intervals"], "the dark profile's sub-plans")
        s.screenshot("dark-1-page.png")
        open_related_tasks(s, "dark-2-related-tasks.png")


if __name__ == "__main__":
    e2e.main(scenario)
