"""The shell's first start as a user meets it, light and dark: the tour's chips switch every text
at once (日本語, then back to following the system), page 3 draws the sample days as a count
chart (its day labels, and the last day's tooltip under the real pointer), "Import Samples" lands
on My Day with the sample categories in the drawer, Escape closes the drawer, one more shows
"Press back again to exit" and a second within two seconds closes the window (once the hint has
gone, the next Escape only shows it again). The view-only tour only closes. On a Chinese desktop
the tour adopts Chinese and imports the Chinese samples."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


HINT = "Press back again to exit"


def gone(s, role, name):
    return lambda: not s.find_all(role, name, showing=True)


def settled():
    """Lets a page change's slide (350 ms) end before a screenshot."""
    time.sleep(0.6)


# The sample chart's text alternative names its period and its last value (0 on 09-01).
SAMPLE_SUMMARY_START = "08-26 to 09-01: first "


def chart_text(node):
    """A chart's description as it is now (what it shows in words, or the tooltip under the pointer)."""
    try:
        node.clear_cache()
    except Exception:
        pass
    return node.description or ""


def hover_last_point(s, node):
    """Moves the real pointer leftwards from the chart's right end until a tooltip shows."""
    import pyatspi
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for dx in range(4, 80, 3):
        s.x(["xdotool", "mousemove", "--sync", str(e.x + e.width - dx), str(e.y + e.height // 2)])
        deadline = time.time() + 0.3
        while time.time() < deadline:
            if "\n" in chart_text(node):
                return chart_text(node)
            time.sleep(0.05)
    raise e2e.ScenarioFailure(f"no tooltip near the chart's right end: {chart_text(node)!r}")


def hint_shown(s):
    # The hint's label stays in the tree while hidden: only a showing one counts.
    return bool(s.find_all(None, HINT, showing=True))


def scenario(run):
    for mode, look in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"settings_theme_mode": mode})
        with run.session(profile) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Plans Generate Tasks", timeout=20)
            s.screenshot(f"tour-{look}.png")

            # The chips: the collapsed pair, then all five; Japanese everywhere at once.
            e2e.check(not s.find_all("toggle button", "日本語", showing=True), "日本語 shows while collapsed")
            s.press(s.find("push button", "More languages"))
            s.press(s.find("toggle button", "日本語"))
            s.wait_for_text("プランがタスクを生み出す")
            s.find("push button", "次へ")
            settled()
            s.screenshot(f"tour-ja-{look}.png")
            s.press(s.find("toggle button", "日本語"))
            s.wait_for_text("Plans Generate Tasks")
            s.find("push button", "Next")

            s.press(s.find("push button", "Next"))
            s.wait_for_text("Flexible & Powerful Plans")
            s.press(s.find("push button", "Next"))
            s.wait_for_text("Cumulative Progress")
            settled()
            # Page 3 draws the sample days with the progress line chart in count mode.
            chart = s.find("drawing area", "Sample progress chart", timeout=10)
            e2e.wait_until(lambda: chart_text(chart).startswith(SAMPLE_SUMMARY_START) and ", last 0," in chart_text(chart), 5,
                         "the sample chart's text alternative")
            tip = hover_last_point(s, chart)
            e2e.check(tip == "09-01\n0", f"the sample chart's last point reads {tip!r}")
            s.screenshot(f"tour-progress-{look}.png")
            s.press(s.find("push button", "Skip"))
            s.wait_for_text("Import Sample Data?")
            settled()
            s.screenshot(f"tour-samples-{look}.png")
            s.press(s.find("push button", "Import Samples"))

            s.find("push button", "Open navigation menu", timeout=20)
            s.wait_for_text("My Day")
            s.screenshot(f"my-day-{look}.png")
            s.press(s.find("push button", "Open navigation menu"))
            for name in ("Health", "Study", "Home"):
                s.find("push button", name, timeout=20)
            settled()
            s.screenshot(f"drawer-{look}.png")
            s.key("Escape")
            e2e.wait_until(gone(s, "push button", "Health"), 10, "the drawer to close on Escape")
            e2e.check(not hint_shown(s), "closing the drawer also showed the exit hint")
            s.key("Escape")
            e2e.wait_until(lambda: hint_shown(s), 2, "the exit hint")
            s.screenshot(f"exit-hint-{look}.png")
            # Once the hint has gone the window has passed: the next Escape only shows it again,
            # and one right after that closes the window.
            e2e.wait_until(lambda: not hint_shown(s), 5, "the exit hint to go")
            s.key("Escape")
            e2e.wait_until(lambda: hint_shown(s), 2, "the exit hint again")
            e2e.check(s.running(), "an Escape after the hint had gone closed the window")
            s.key("Escape")
            status = s.wait_exit()
            e2e.check(status == 0, f"the second Escape ended the program with status {status}:\n{s.log()}")
        names = sorted(n for (n,) in s.query("SELECT name FROM plan_categories WHERE deleted = 0"))
        e2e.check(names == ["Health", "Home", "Study"], f"the sample categories are {names!r}")
        parents = s.query("SELECT COUNT(DISTINCT parent_id) FROM independent_tasks WHERE parent_id IS NOT NULL")
        e2e.check(parents == [(1,)], f"the samples hold {parents!r} parent tasks")

        # Again on the same database: the tour is finished; the view-only tour only closes. The
        # default backgrounds are stored outright, since the first run's are lost when the tour
        # stores a language in the same run.
        profile.write_preferences({"intro_done": True, "is_first_run_done": True, "settings_theme_mode": mode,
                                   "settings_background_image": "assets/images/sorvane-day-beach-unsplash.jpg",
                                   "settings_background_image_dark": "assets/images/teluvio-night-light-unsplash.jpg"})
        with run.session(profile, args=["--route", "/intro/view"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Plans Generate Tasks", timeout=20)
            s.press(s.find("push button", "Skip"))
            s.press(s.find("push button", "Start Blank"))
            s.find("push button", "Open navigation menu", timeout=20)
            # The tour has gone and My Day's slide in over its background has ended.
            e2e.wait_until(gone(s, "push button", "Start Blank"), 10, "the tour to close")
            s.settled_screenshot(f"my-day-background-{look}.png", [(400, 500), (800, 300), (1200, 700)])
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
        count = s.query("SELECT COUNT(*) FROM plan_categories")
        e2e.check(count == [(3,)], f"the view-only tour changed the categories: {count!r}")


    # A first start on a Chinese desktop: the tour adopts the system's language (stored), and
    # "Import Samples" brings the Chinese samples.
    chinese = run.profile()
    with run.session(chinese, env={"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}) as s:
        s.find("frame", None, timeout=30)
        s.wait_for_text("计划生成任务", timeout=20)
        s.press(s.find("push button", "跳过"))
        s.wait_for_text("导入示例数据？")
        s.press(s.find("push button", "导入示例"))
        s.press(s.find("push button", "打开导航菜单", timeout=20))
        for name in ("健康", "学习", "家务"):
            s.find("push button", name, timeout=20)
        settled()
        s.screenshot("drawer-zh.png")
        s.close_window(None)
        s.wait_exit()
    with open(e2e.preferences_path(chinese.home), encoding="utf-8") as f:
        stored = json.load(f)
    e2e.check(stored.get("settings_locale") == "zh", f"the adopted language is {stored.get('settings_locale')!r}")


e2e.main(scenario)
