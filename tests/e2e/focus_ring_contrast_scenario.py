"""The focus can be seen: the ring of every kind of control is measured from screenshots, light
and dark, by the keyboard alone after the start, on Monday 14 December 2026 (the program's clock is
moved there with libfaketime).

My Day with three tasks: a task row, then its menu opened with Shift+F10 (the highlighted item).
Search (the drawer's "Search", by Enter): a keyword and Enter give results; Tab walks the form
("Clear filter", which lies faded out under the form while it is open, is never a stop), its
"Clear" (a button), its filled "Confirm", and a result row. Edit Plan of a plan with two
triggers: its "Match any" chip. For each focused control the
screenshot is read along the control's top edge: the pixel outside it (the surroundings), the
ring's pixels on the edge, the fill inside; the ring must stand out by 3:1 or more from the
surroundings (its outer band) and from the fill (its outer band, or on a filled control the band
of the surface inside it). The figures are printed; screenshots in the artifacts folder."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from focus_reading import named_focus, selected_item, walk_to  # noqa: E402
from pinned_day import clock_env, day_tasks  # noqa: E402

TASKS = ["Morning run", "Write the report", "Call the bank"]
MODES = {"light": 1, "dark": 2}
LEAST = 3.0


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False}


def channel(c):
    c /= 255.0
    return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def parse(colour):
    """convert's pixel names: "srgb(12,34,56)", "srgba(...)" or "#rrggbb"."""
    if colour.startswith("#"):
        return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
    inner = colour[colour.index("(") + 1:colour.index(")")].split(",")
    return tuple(round(float(v.rstrip("%")) * (2.55 if v.endswith("%") else 1)) for v in inner[:3])


def extents(node):
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


class Figures:
    def __init__(self):
        self.rows = []
        self.faults = []

    def measure(self, s, mode, what, node, shot):
        """The ring of the focused `node` on the screenshot `shot`: read at a quarter of the width
        along the top edge (clear of a label in the middle and of rounded corners)."""
        path = s.screenshot(shot)
        x, y, w, h = extents(node)
        px = x + max(8, w // 4)
        points = [(px, y - 3), (px, y), (px, y + 1), (px, y + 3), (px, y + min(h // 2, 9))]
        outside, edge0, edge1, band, fill = (parse(c) for c in s.colours(path, points))
        ring = [edge0, edge1]
        against_surroundings = max(contrast(r, outside) for r in ring)
        against_fill = max(contrast(r, fill) for r in ring + [band])
        self.rows.append((mode, what, against_fill, against_surroundings, edge1, fill, outside))
        print(f"{mode:5} {what:22} ring {edge1} fill {fill} around {outside}: "
              f"{against_fill:.2f}:1 against the fill, {against_surroundings:.2f}:1 against the surroundings")
        if min(against_fill, against_surroundings) < LEAST:
            self.faults.append(f"{mode} {what}: {against_fill:.2f}:1 / {against_surroundings:.2f}:1 (least {LEAST}:1)")

    def finish(self):
        e2e.check(not self.faults, "focus rings that cannot be seen:\n  " + "\n  ".join(self.faults))


def row_named(name):
    return lambda n: n.getRoleName() == "list item" and n.name == name


def one_mode(run, figures, mode):
    profile = run.profile()
    profile.write_preferences(preferences(MODES[mode]))
    profile.add_tasks(day_tasks(TASKS))
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text(TASKS[-1], timeout=20)
        row = walk_to(s, row_named(TASKS[1]), f"My Day, {mode}")
        figures.measure(s, mode, "a row", row, f"row-{mode}.png")
        s.key("shift+F10")
        item = e2e.wait_until(lambda: selected_item(s), 10, "the row's menu on its first item")
        figures.measure(s, mode, "a menu item", item, f"menu-{mode}.png")
        s.key("Escape")
        named_focus(s, f"the menu closed, {mode}", name=TASKS[1])

        walk_to(s, "Open navigation menu", f"My Day's bar, {mode}")
        s.key("Return")
        walk_to(s, "Search", f"the drawer, {mode}")
        s.key("Return")
        named_focus(s, f"Search opened, {mode}", name="Keyword...")
        s.type_text("report")
        s.key("Return")
        s.wait_for_text(TASKS[1], timeout=15)
        stops = []

        def note(name):
            def matches(n):
                stops.append(n.name)
                return n.name == name
            return matches
        figures.measure(s, mode, "a button", walk_to(s, note("Clear"), f"Search's form, {mode}"), f"button-{mode}.png")
        figures.measure(s, mode, "a filled button", walk_to(s, note("Confirm"), f"Search's form, {mode}"),
                        f"filled-button-{mode}.png")
        # A result is one stop, its tile, named by the task's text.
        result = walk_to(s, note(TASKS[1]), f"Search's results, {mode}")
        figures.measure(s, mode, "a Search result", result, f"search-result-{mode}.png")
        # On round the page and back to the bar's "Back": every stop of the page is passed once.
        walk_to(s, note("Back"), f"Search, round to Back, {mode}")
        e2e.check("Clear filter" not in stops, f"Tab reached the hidden \"Clear filter\": {stops!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def chip(run, figures, mode):
    """Edit Plan of a plan with two triggers offers "Match any" / "Match all" chips."""
    profile = run.profile()
    profile.write_preferences(preferences(MODES[mode]))
    plan = e2e.plan_json("Stretch")
    plan["trigger"].append({"pattern": "DateRP", "every": ["monday"]})
    ids = profile.add_plans([plan])
    with run.session(profile, args=["--route", f"/plan/{ids[0]}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Stretch", timeout=20)
        figures.measure(s, mode, "a chip", walk_to(s, "Match any", f"Edit Plan, {mode}"), f"chip-{mode}.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    figures = Figures()
    for mode in MODES:
        one_mode(run, figures, mode)
        chip(run, figures, mode)
    figures.finish()


e2e.main(scenario)
