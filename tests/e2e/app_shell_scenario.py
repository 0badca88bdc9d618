"""The shell as a user meets it: a first start lands on the intro, a finished intro on My Day,
the desktop's language is followed when none is chosen, a task link that names nothing shows the
not-found page, and the dark theme recolours the window."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def window_pixel(path):
    """The colour at the middle of the window's page, left of the centred texts."""
    r = subprocess.run(["convert", path, "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                        "-crop", "1x1+400+500", "info:"], capture_output=True, text=True)
    e2e.check(r.returncode == 0, "could not read the screenshot: " + r.stderr)
    return tuple(int(v) for v in r.stdout.strip().split(","))


def scenario(run):
    # A first start: the intro, and the first-run defaults stored.
    first = run.profile()
    with run.session(first) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Welcome", timeout=20)
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
    with open(e2e.preferences_path(first.home), encoding="utf-8") as f:
        stored = json.load(f)
    e2e.check(stored.get("is_first_run_done") is True, f"first-run defaults not stored: {stored!r}")

    # A finished intro opens My Day, light and then dark.
    shades = {}
    for mode, name in ((1, "light"), (2, "dark")):
        done = run.profile()
        done.write_preferences({"intro_done": True, "settings_theme_mode": mode})
        with run.session(done) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("My Day", timeout=20)
            e2e.check("Welcome" not in s.texts(), "the intro shows although it was finished")
            # The theme's cross-fade ended where the page's shade is read.
            shades[name] = sum(window_pixel(s.settled_screenshot(f"my-day-{name}.png", [(400, 500)])))
            s.close_window()
            s.wait_exit()
    e2e.check(shades["light"] > 600 and shades["dark"] < 150,
              f"the page is not light and then dark: {shades!r}")

    # No language chosen: the desktop's Chinese is followed.
    chinese = run.profile()
    chinese.write_preferences({"intro_done": True})
    with run.session(chinese, env={"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}) as s:
        s.find("frame", "柯思卓瓦", timeout=30)
        s.wait_for_text("我的一天", timeout=20)
        s.screenshot("my-day-zh.png")
        s.close_window(None)
        s.wait_exit()

    # Links to tasks that are not there.
    missing = run.profile()
    missing.write_preferences({"intro_done": True})
    for path in ("/task/garbage/edit", "/task/AAAAAAAAAAAAAAAAAAAAAA/edit"):
        with run.session(missing, args=["--route", path]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Task Not Found", timeout=20)
            s.close_window()
            s.wait_exit()


e2e.main(scenario)
