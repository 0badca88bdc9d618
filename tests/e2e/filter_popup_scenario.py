"""The list filter as a user sets it in the main window: the filter button in the app bar of the
search page opens the popup, Confirm with a keyword saves it (the banner names it and the
preference file holds it), and after a restart the popup starts from it again; a click beside the
popup closes it without changes; Clear empties it.
Screenshots of the popup and the banner in light and dark."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def saved_filter(profile):
    with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
        text = json.load(f).get("ksv_filter")
    return json.loads(text) if text else None


def field_text(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def open_popup(s):
    s.press(s.find("push button", "Filter", timeout=20))
    return s.find("text", "Keyword...", timeout=10)


def scenario(run):
    for mode, name in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_theme_mode": mode})
        # Plain ASCII: xdotool drops characters it must first map to a key on a loaded machine.
        keyword = "read" if name == "light" else "deep work"

        with run.session(profile, args=["--route", "/search"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("No filter is active", timeout=20)
            field = open_popup(s)
            s.type_text(keyword, field)
            e2e.wait_until(lambda: field_text(field) == keyword, 5, f"the field to hold {keyword!r}")
            s.press(s.find("check box", "Show Children"))
            s.find("push button", "Clear keyword")
            s.screenshot(f"popup-{name}.png")
            s.press(s.find("push button", "Confirm"))
            s.wait_for_text(f'Filter result for "{keyword}"', timeout=10)
            e2e.check(not s.find_all("text", "Keyword...", showing=True), "the popup stayed open after Confirm")
            e2e.wait_until(lambda: (saved_filter(profile) or {}).get("keyword") == keyword, 10,
                           "the keyword in the preference file")
            stored = saved_filter(profile)
            e2e.check(stored["includeChildren"] is True and stored["includeDeleted"] is False,
                      f"the switches were not saved as set: {stored!r}")
            s.find("label", "Show Children")
            s.screenshot(f"banner-{name}.png")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

        # A restart: the banner and the popup start from the saved filter.
        with run.session(profile, args=["--route", "/search"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text(f'Filter result for "{keyword}"', timeout=20)
            # A click on the page beside the popup closes it and changes nothing.
            open_popup(s)
            s.click(s.find("label", "The list filter above applies to the task and plan lists."))
            e2e.wait_until(lambda: not s.find_all("text", "Keyword...", showing=True), 10,
                           "the popup to close after a click beside it")
            e2e.check(saved_filter(profile)["keyword"] == keyword, "a click beside the popup changed the filter")
            field = open_popup(s)
            shown = field_text(field)
            e2e.check(shown == keyword, f"the popup shows {shown!r} instead of the saved {keyword!r}")
            children = s.find("check box", "Show Children")
            import pyatspi
            e2e.check(children.getState().contains(pyatspi.STATE_CHECKED), "Show Children lost its tick")
            s.press(s.find("push button", "Clear"))
            s.wait_for_text("No filter is active", timeout=10)
            e2e.wait_until(lambda: saved_filter(profile) == {
                "keyword": None, "tags": None, "planPk": None, "includeDeleted": False, "pgrId": None,
                "includeChildren": False, "showHidden": False}, 10, "the empty filter in the preference file")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    # The desktop's Chinese reaches the button, the form and the page.
    chinese = run.profile()
    chinese.write_preferences({"intro_done": True})
    with run.session(chinese, args=["--route", "/search"], env={"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}) as s:
        s.find("frame", "柯思卓瓦", timeout=30)
        s.press(s.find("push button", "过滤", timeout=20))
        s.find("text", "关键词...", timeout=10)
        for label in ("显示已删除", "显示子项", "显示隐藏"):
            s.find("check box", label)
        s.find("push button", "确认")
        s.screenshot("popup-zh.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("text", "关键词...", showing=True), 10, "the popup to close on Escape")
        s.close_window(None)
        s.wait_exit()


e2e.main(scenario)
