"""The list filter's short form where a list only has deleted rows to show or hide: on the progress
page and on a clipping category page the filter button opens a popup with "Show Deleted", Clear
and Confirm alone (no keyword, no tags, no "Show Children" or "Show Hidden"); ticking it and
Confirm saves a filter that includes deleted rows, and Clear turns only that off again. My Day
keeps the full form. Screenshots of the progress page's popup in light and dark."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

FULL_FORM_ONLY = ("Keyword...", "Show Children", "Show Hidden", "More")


def saved_filter(profile):
    with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
        text = json.load(f).get("ksv_filter")
    return json.loads(text) if text else {}


def open_popup(s):
    s.press(s.find("push button", "Filter", timeout=20))
    return s.find("dialog", "Filter", timeout=10)


def popup_closed(s):
    return not s.find_all("dialog", "Filter", showing=True)


def check_short_form(s, popup, where):
    shown = s.find_all(None, None, root=popup, showing=True)
    names = [n.name for n in shown if n.name]
    for name in FULL_FORM_ONLY:
        e2e.check(name not in names, f"{where}: the popup shows {name!r}: {names!r}")
    checks = [n.name for n in shown if n.getRoleName() == "check box"]
    e2e.check(checks == ["Show Deleted"], f"{where}: the popup's check boxes are {checks!r}")
    fields = [n.name for n in shown if n.getRoleName() == "text"]
    e2e.check(not fields, f"{where}: the popup has text fields {fields!r}")
    buttons = [n.name for n in shown if n.getRoleName() == "push button"]
    e2e.check("Clear" in buttons and "Confirm" in buttons, f"{where}: the popup's buttons are {buttons!r}")


def scenario(run):
    import pyatspi
    for mode, theme in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": mode})
        with run.session(profile, args=["--route", "/progress"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            popup = open_popup(s)
            check_short_form(s, popup, "progress page")
            s.screenshot(f"progress-filter-{theme}.png")
            s.press(s.find("check box", "Show Deleted", root=popup, timeout=5))
            s.press(s.find("push button", "Confirm", root=popup, timeout=5))
            e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close after Confirm")
            e2e.wait_until(lambda: saved_filter(profile).get("includeDeleted") is True, 10,
                           "the filter with deleted rows to be saved")

            if theme == "light":
                # The popup starts from the saved filter; Clear turns "Show Deleted" off and saves.
                popup = open_popup(s)
                shown = s.find("check box", "Show Deleted", root=popup, timeout=5)
                e2e.check(shown.getState().contains(pyatspi.STATE_CHECKED),
                          "the popup does not start from the saved filter")
                s.press(s.find("push button", "Clear", root=popup, timeout=5))
                e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close after Clear")
                e2e.wait_until(lambda: saved_filter(profile).get("includeDeleted") is False, 10,
                               "the filter without deleted rows to be saved")
            s.close_window()
            e2e.check(s.wait_exit(15) == 0, s.log())

        if theme == "light":
            with run.session(profile, args=["--route", "/clippings/category/uncategorized"]) as s:
                s.find("frame", "Kestrova", timeout=30)
                popup = open_popup(s)
                check_short_form(s, popup, "clipping category page")
                s.key("Escape")
                e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close on Escape")
                s.close_window()
                e2e.check(s.wait_exit(15) == 0, s.log())

            # My Day keeps the full form.
            with run.session(profile, args=["--route", "/"]) as s:
                s.find("frame", "Kestrova", timeout=30)
                popup = open_popup(s)
                s.find("text", "Keyword...", root=popup, timeout=10)
                s.find("check box", "Show Children", root=popup, timeout=5)
                s.key("Escape")
                e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close on Escape")
                s.close_window()
                e2e.check(s.wait_exit(15) == 0, s.log())


e2e.main(scenario)
