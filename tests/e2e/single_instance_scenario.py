"""One main window per profile. While one runs, a second start on the same profile hands its
--route to it and ends with status 0 without a window of its own: the running window comes back
from being minimised, takes the focus and shows the route's page, and it is the only program
left. A start on another profile runs beside it with a window of its own. Light and dark are shot
with the route handed over."""
import time

import kestrova_e2e as e2e


def active_window(s):
    r = s.x(["xdotool", "getactivewindow"])
    return r.stdout.strip()


def scenario(run):
    for theme, mode in (("light", 1), ("dark", 2)):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": mode})
        with run.session(profile) as first:
            first.find("frame", "Kestrova", timeout=30)
            first.wait_for_log("Owning the quick-add name", timeout=15)
            windows = e2e.wait_until(lambda: first.window_ids("Kestrova"), 10, "the main window on screen")
            first.x(["xdotool", "windowminimize", "--sync", windows[0]])
            e2e.wait_until(lambda: not first.window_ids("Kestrova"), 10, "the main window to be minimised")

            with run.session(profile, args=["--route", "/settings"]) as second:
                started = time.monotonic()
                status = second.wait_exit(15)
                e2e.check(status == 0, f"the second start ended with status {status}:\n{second.log()}")
                e2e.check(time.monotonic() - started < 10, "the second start took more than 10 s to hand over")
                e2e.check("it was brought forward" in second.log(), "the second start did not hand over:\n" + second.log())
                e2e.check(not second.window_ids(None), "the second start left a window")

            shown = e2e.wait_until(lambda: first.window_ids("Kestrova"), 10, "the first window to come back")
            e2e.wait_until(lambda: active_window(first) in shown or None, 10, "the first window to take the focus")
            first.find("label", "Settings", timeout=10)
            first.wait_for_text("Appearance", timeout=10)
            e2e.check(first.running(), "the first window ended:\n" + first.log())
            first.screenshot(f"handed-over-{theme}.png")

            # Another profile is another program: it starts its own window beside the first.
            other = run.profile()
            other.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": mode})
            with run.session(other) as beside:
                e2e.wait_until(lambda: beside.window_ids("Kestrova"), 30, "the other profile's window")
                e2e.check(beside.running() and first.running(), "two profiles did not run side by side")
                e2e.check("brought forward" not in beside.log(), "the other profile handed over:\n" + beside.log())
                beside.close_window()
                e2e.check(beside.wait_exit(15) == 0, "the other profile's window did not end cleanly")

            first.close_window()
            status = first.wait_exit(15)
            e2e.check(status == 0, f"the first window ended with status {status}:\n{first.log()}")


e2e.main(scenario)
