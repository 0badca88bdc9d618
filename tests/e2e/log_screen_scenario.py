"""The log screen, opened by its route as nothing in the program links to it: it lists the
program's own start-up entries with their time and level and has the focus on its first control;
"Info and above" hides the debug entries and "All" brings them back; an entry the program logs
while the screen is open (a second start of the profile asks this window to come forward) appears
at the bottom; "Copy Log", reached with Tab and pressed with Space, puts the whole log on the
clipboard, and the next Tab reaches the list of entries itself. Screenshots in light and dark."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

START_UP = "Entry-point arguments"
LATER = "Asked over the session bus to come forward"


def rows(s):
    return [n.name for n in s.find_all("list item", None, showing=False) if n.name]


def rows_with(s, text):
    return [name for name in rows(s) if text in name]


def scenario(run):
    import pyatspi
    for mode, theme in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": mode})
        with run.session(profile, args=["--route", "/logs"]) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.find("label", "Logs", timeout=20)
            every = s.find("radio button", "All", timeout=10)
            e2e.wait_until(lambda: every.getState().contains(pyatspi.STATE_FOCUSED) or None, 10,
                           "the focus on the level choice")
            e2e.check(every.getState().contains(pyatspi.STATE_CHECKED), "the log does not start with every level")
            started = e2e.wait_until(lambda: rows_with(s, START_UP), 10, "the start-up entry")
            e2e.check(" Debug " in started[0], f"the start-up entry shows no level: {started[0]!r}")
            e2e.check(started[0][:4].isdigit() and started[0][4] == "-", f"the entry shows no time: {started[0]!r}")
            # The bus name is taken after the first frame: also an entry of the start-up.
            e2e.wait_until(lambda: rows_with(s, "Owning the quick-add name"), 15, "the bus name entry")

            s.press(s.find("radio button", "Info and above", timeout=5))
            e2e.wait_until(lambda: not [r for r in rows(s) if " Debug " in r] or None, 10, "the debug entries to go")
            e2e.check(not rows_with(s, START_UP), "the debug start-up entry is still shown")
            s.press(s.find("radio button", "All", timeout=5))
            e2e.wait_until(lambda: rows_with(s, START_UP), 10, "the debug entries to come back")

            # A second start of this profile is handed to this window, which logs it.
            with run.session(profile) as second:
                e2e.check(second.wait_exit(15) == 0, "the second start did not hand over:\n" + second.log())
            e2e.wait_until(lambda: rows_with(s, LATER), 15, "the entry logged while the screen is open")
            last = rows(s)[-1]
            e2e.check(LATER in last or rows(s).index(rows_with(s, LATER)[-1]) > rows(s).index(started[0]),
                      f"the new entry is not below the start-up ones: {rows(s)[-3:]!r}")
            s.screenshot(f"log-screen-{theme}.png")

            # Tab walks the four level choices, then "Copy Log"; Space presses it.
            s.focus(s.find("radio button", "All", timeout=5))
            for name in ("Info and above", "Warnings and errors", "Errors"):
                s.key("Tab")
                choice = s.find("radio button", name, timeout=5)
                e2e.wait_until(lambda: choice.getState().contains(pyatspi.STATE_FOCUSED) or None, 5,
                               f"the focus on {name!r}")
            e2e.check(s.find("radio button", "All", timeout=5).getState().contains(pyatspi.STATE_CHECKED),
                      "Tab changed the level choice")
            s.key("Tab")
            copy = s.find("push button", "Copy Log", timeout=5)
            e2e.wait_until(lambda: copy.getState().contains(pyatspi.STATE_FOCUSED) or None, 5, "the focus on Copy Log")
            s.key("space")
            s.wait_for_text("Log copied to clipboard", timeout=10)
            # The log itself is the next stop, where Page Up and Page Down scroll it.
            s.key("Tab")
            entries = s.find("scroll pane", "Log entries", timeout=5)
            e2e.wait_until(lambda: entries.getState().contains(pyatspi.STATE_FOCUSED) or None, 5,
                           "the focus on the log's entries")
            copied = s.read_clipboard() or ""
            e2e.check(START_UP in copied and LATER in copied and " debug " in copied,
                      f"the clipboard does not hold the whole log: {copied[:400]!r}")
            s.close_window()
            e2e.check(s.wait_exit(15) == 0, s.log())


e2e.main(scenario)
