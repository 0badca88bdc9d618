"""The list filter as a user sets it in the main window: the filter button in the app bar of the
search page (reached from My Day through the drawer) opens the popup, Confirm with a keyword saves
it (back on My Day the banner names it, and the preference file holds it), and after a restart the
popup starts from it again; a click beside the popup closes it without changes; Clear empties it.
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
    """The popup and its keyword field; the search page under it has a form of its own."""
    s.press(s.find("push button", "Filter", timeout=20))
    popup = s.find("dialog", "Filter", timeout=10)
    return popup, s.find("text", "Keyword...", root=popup, timeout=10)


def popup_closed(s):
    return not s.find_all("dialog", "Filter", showing=True)


def banner_texts(s):
    return [n.name for n in s.find_all("label", showing=True) if n.name.startswith("Filter result for")]


def to_search_page(s):
    s.press(s.find("push button", "Open navigation menu", timeout=20))
    s.press(s.find("push button", "Search", timeout=10))
    s.find("push button", "Filter", timeout=20)


def scenario(run):
    for mode, name in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_theme_mode": mode})
        # Plain ASCII: xdotool drops characters it must first map to a key on a loaded machine.
        keyword = "read" if name == "light" else "deep work"

        with run.session(profile, args=["--route", "/"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.find("push button", "Open navigation menu", timeout=20)
            e2e.check(not banner_texts(s), f"My Day shows a filter banner at first: {banner_texts(s)!r}")
            to_search_page(s)
            popup, field = open_popup(s)
            s.type_text(keyword, field)
            e2e.wait_until(lambda: field_text(field) == keyword, 5, f"the field to hold {keyword!r}")
            s.press(s.find("check box", "Show Children", root=popup))
            s.find("push button", "Clear keyword", root=popup)
            s.screenshot(f"popup-{name}.png")
            s.press(s.find("push button", "Confirm", root=popup))
            e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close after Confirm")
            e2e.wait_until(lambda: (saved_filter(profile) or {}).get("keyword") == keyword, 10,
                           "the keyword in the preference file")
            stored = saved_filter(profile)
            e2e.check(stored["includeChildren"] is True and stored["includeDeleted"] is False,
                      f"the switches were not saved as set: {stored!r}")
            # Back on My Day the list's banner names the filter.
            s.press(s.find("push button", "Back", timeout=10))
            s.wait_for_text(f'Filter result for "{keyword}"', timeout=10)
            s.find("label", "Show Children")
            s.screenshot(f"banner-{name}.png")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

        # A restart: the banner and the popup start from the saved filter.
        with run.session(profile, args=["--route", "/"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text(f'Filter result for "{keyword}"', timeout=20)
            to_search_page(s)
            # A click on the page beside the popup closes it and changes nothing.
            open_popup(s)
            s.click(s.find("label", "Search"))
            e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close after a click beside it")
            e2e.check(saved_filter(profile)["keyword"] == keyword, "a click beside the popup changed the filter")
            popup, field = open_popup(s)
            shown = field_text(field)
            e2e.check(shown == keyword, f"the popup shows {shown!r} instead of the saved {keyword!r}")
            children = s.find("check box", "Show Children", root=popup)
            import pyatspi
            e2e.check(children.getState().contains(pyatspi.STATE_CHECKED), "Show Children lost its tick")
            s.press(s.find("push button", "Clear", root=popup))
            e2e.wait_until(lambda: popup_closed(s), 10, "the popup to close after Clear")
            e2e.wait_until(lambda: saved_filter(profile) == {
                "keyword": None, "tags": None, "planPk": None, "includeDeleted": False, "pgrId": None,
                "includeChildren": False, "showHidden": False}, 10, "the empty filter in the preference file")
            s.press(s.find("push button", "Back", timeout=10))
            s.find("push button", "Open navigation menu", timeout=10)
            e2e.wait_until(lambda: not banner_texts(s), 10, "the banner to go after Clear")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    # The desktop's Chinese reaches the button, the form and the page.
    chinese = run.profile()
    chinese.write_preferences({"intro_done": True})
    with run.session(chinese, args=["--route", "/search"], env={"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}) as s:
        s.find("frame", "柯思卓瓦", timeout=30)
        s.press(s.find("push button", "过滤", timeout=20))
        popup = s.find("dialog", "过滤", timeout=10)
        s.find("text", "关键词...", root=popup, timeout=10)
        for label in ("显示已删除", "显示子项", "显示隐藏"):
            s.find("check box", label, root=popup)
        s.find("push button", "确认", root=popup)
        s.screenshot("popup-zh.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "过滤", showing=True), 10, "the popup to close on Escape")
        s.close_window(None)
        s.wait_exit()


e2e.main(scenario)
