"""Progress tracking as a user keeps it in the main window: "Reading" created as a Time account
from the empty list, 30 minutes booked with "+" and saved ("Ahead 30min"), a second account, the
whole balance transferred to it (the confirmation reads "30min → 0s" and "0s → 30min"), the
editor's recent changes with their balance chart, the change log opened from them with its three
charts (what each says in words: its period and last value; and the tooltip under the real
pointer), "Last 30 Days" re-perioding
the charts, an account without entries showing "No change logs", a real pointer drag reordering
the list, and the limit notice at the eleventh account. Screenshots of the list, the editor, the
transfer confirmation and the change log, in light and dark."""
import datetime
import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

LIMIT = "ProgressLimitExceededException: exceeded limit"


def accounts(s):
    """(name, mode, duration in ms, deleted) of every account, in key order."""
    return s.query("SELECT name, mode, duration, deleted FROM task_progress_situations ORDER BY seq")


def add_account(s, name, mode="Time", shot=None):
    s.press(s.find("push button", "Add Progress Account", timeout=15))
    sheet = s.find("dialog", "Add", timeout=10)
    s.type_text(name, s.find("text", "Name", root=sheet, timeout=10))
    s.press(s.find("radio button", mode, root=sheet, timeout=5))
    if shot:
        s.screenshot(shot)
    s.press(s.find("push button", "Add", root=sheet, timeout=5))


def open_account(s, name):
    s.press(s.find("push button", name, timeout=15))
    s.find("text", "Name", timeout=15)


CLOCK = None  # run.clock, set when the scenario starts


def today():
    # The charts' days are calendar days in the program's zone.
    return CLOCK.date()


def month_day(days_ago):
    return (today() - datetime.timedelta(days=days_ago)).strftime("%m-%d")


def extents(node):
    import pyatspi
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def chart(s, name):
    """The chart named `name`, scrolled into the window with the wheel when it lies below."""
    # The editor below the change log has a "Balance" chart of its own, not showing.
    node = s.find("drawing area", name, showing=True, timeout=15)
    for _ in range(12):
        if e2e.in_window(s, node):
            return node
        e2e.wheel_towards(s, node)
        time.sleep(0.3)
    e2e.check(e2e.in_window(s, node), f"the {name!r} chart does not come into the window")
    return node


def description(node):
    """The chart's description as it is now, not as the accessibility client cached it."""
    try:
        node.clear_cache()
    except Exception:
        pass
    return node.description or ""


def in_words(s, node, first_day, last_day, last_value, what):
    """Away from its points a chart says what it shows in words: from its first day to its last,
    the first and last values, the highest and the lowest."""
    s.x(["xdotool", "mousemove", "--sync", "5", "5"])
    start = f"{month_day(first_day)} to {month_day(last_day)}: first "

    def said():
        text = description(node)
        return text.startswith(start) and f", last {last_value}, highest " in text and ", lowest " in text
    try:
        e2e.wait_until(said, 5, what)
    except e2e.ScenarioFailure as e:
        raise e2e.ScenarioFailure(f"{e}; the chart reads {description(node)!r}") from None


def hover_last(s, node):
    """Moves the real pointer leftwards from the chart's right end until a tooltip shows; its text."""
    e = extents(node)
    y = e.y + e.height // 2
    for dx in range(4, 80, 3):
        s.x(["xdotool", "mousemove", "--sync", str(e.x + e.width - dx), str(y)])
        deadline = time.time() + 0.3
        while time.time() < deadline:
            text = description(node)
            if "\n" in text:
                return text
            time.sleep(0.05)
    raise e2e.ScenarioFailure(f"no tooltip near the right end of {node.name!r}: {description(node)!r}")


def scroll_down(s, turns):
    """Turns the mouse wheel down over the middle of the window."""
    e = extents(s.find_all("frame", "Kestrova")[0])
    s.x(["xdotool", "mousemove", "--sync", str(e.x + e.width // 2), str(e.y + e.height // 2)])
    for _ in range(turns):
        s.x(["xdotool", "click", "5"])
    time.sleep(0.4)


def drag(s, source, target):
    """Drags one tile onto another with the real pointer, in small steps as a hand would."""
    a, b = extents(source), extents(target)
    x0, y0 = a.x + a.width // 2, a.y + a.height // 2
    x1, y1 = b.x + b.width // 2, b.y + b.height // 2
    s.x(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1"])
    for i in range(1, 13):
        s.x(["xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * i // 12), str(y0 + (y1 - y0) * i // 12)])
        s.x(["xdotool", "sleep", "0.05"])
    s.x(["xdotool", "mouseup", "1"])


def scenario_light(run, profile):
    with run.session(profile, args=["--route", "/progress"], clock=CLOCK) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("0 Progress Account", timeout=20)
        add_account(s, "Reading", shot="new-account-light.png")
        s.find("push button", "Reading", timeout=15)
        s.wait_for_text("1 Progress Account", timeout=10)
        e2e.check([row[:2] for row in accounts(s)] == [("Reading", "time")], f"stored: {accounts(s)!r}")

        open_account(s, "Reading")
        s.press(s.find("push button", "Add to balance", timeout=10))
        picker = s.find("dialog", "Duration", timeout=10)
        s.press(s.find("push button", "30min", root=picker, timeout=5))
        s.press(s.find("push button", "Confirm", root=picker, timeout=5))
        s.wait_for_text("Ahead", timeout=10)
        s.wait_for_text("30min", timeout=10)
        s.press(s.find("push button", "Save", timeout=5))
        e2e.wait_until(lambda: accounts(s)[0][2] == 30 * 60 * 1000, 10, "30 minutes stored on Reading")
        s.find("push button", "Reading", timeout=15)
        s.wait_for_text("Ahead 30min", timeout=10)
        s.screenshot("list-light.png")

        add_account(s, "Writing")
        s.find("push button", "Writing", timeout=15)
        open_account(s, "Reading")
        s.wait_for_text("Ahead", timeout=10)
        s.screenshot("editor-light.png")
        s.press(s.find("push button", "Balance Transfer", timeout=10))
        s.click(s.find("list item", "Writing", timeout=10))
        s.click(s.find("list item", "Transfer All", timeout=10))
        confirm = s.find("dialog", "Balance Transfer", timeout=10)
        s.find(None, "Reading: 30min → 0s", root=confirm, timeout=5)
        s.find(None, "Writing: 0s → 30min", root=confirm, timeout=5)
        s.screenshot("transfer-light.png")
        s.press(s.find("push button", "Confirm", root=confirm, timeout=5))
        e2e.wait_until(lambda: [row[2] for row in accounts(s)] == [0, 30 * 60 * 1000], 10,
                       "the balance moved to Writing")
        transfers = s.query("SELECT COUNT(*) FROM task_progress_logs WHERE reason = 'transfer'")[0][0]
        e2e.check(transfers == 2, f"{transfers} transfer log entries, not one per account")

        # The fresh editor of the source after the transfer; its recent changes chart the balance
        # of the day before and the last seven days (inside the card's button, so the tree does
        # not list it: the screenshot shows it), and lead to the log.
        s.find("push button", "Recent Changes", timeout=15)
        scroll_down(s, 6)
        s.screenshot("editor-chart-light.png")
        s.press(s.find("push button", "Recent Changes", timeout=15))
        s.wait_for_text("Change Log", timeout=15)
        s.find(None, "Net Change: 0s", timeout=15)
        # The history began today: yesterday and today on the lines, one bar.
        balance = chart(s, "Balance")
        in_words(s, balance, 1, 0, "0s", "the balance in words")
        e2e.check(hover_last(s, balance) == f"{month_day(0)}\n0s", "the balance's tooltip for today")
        total = chart(s, "Total Completed")
        in_words(s, total, 1, 0, "30min", "the total in words")
        tip = hover_last(s, total)
        e2e.check(tip == f"{month_day(0)}\n30min", f"the total's tooltip for today reads {tip!r}")
        s.screenshot("change-log-light.png")
        daily = chart(s, "Daily Completed")
        in_words(s, daily, 0, 0, "30min", "the daily bars in words")
        tip = hover_last(s, daily)
        e2e.check(tip == f"{month_day(0)}\n30min", f"the daily bar's tooltip reads {tip!r}")
        s.screenshot("change-log-daily-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly")


def fill_to_limit(profile):
    """Eight more accounts beside the two, written as copies of the first row."""
    db = sqlite3.connect(e2e.database_path(profile.home))
    try:
        for n in range(8):
            db.execute("CREATE TEMP TABLE copied AS SELECT * FROM task_progress_situations ORDER BY seq LIMIT 1")
            db.execute("UPDATE copied SET uuid = randomblob(16), name = ?, seq = seq + ?",
                       (f"Account {n + 3}", (n + 3) * 1024 * 1024))
            db.execute("INSERT INTO task_progress_situations SELECT * FROM copied")
            db.execute("DROP TABLE copied")
        db.commit()
    finally:
        db.close()


def open_change_log(s, account):
    open_account(s, account)
    s.press(s.find("push button", "Recent Changes", timeout=15))
    s.wait_for_text("Change Log", timeout=15)


def back_to_list(s):
    """From the change log through the editor (nothing edited) to the list."""
    s.press(s.find("push button", "Back", timeout=10))
    s.find("text", "Name", timeout=15)
    s.press(s.find("push button", "Back", timeout=10))
    s.find("push button", "Add Progress Account", timeout=15)


def scenario_dark(run, profile):
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 2, **CLOCK.preferences()})
    fill_to_limit(profile)
    # A task 40 days old starts the history there, so that "Last 30 Days" is open to the dialog.
    profile.add_tasks([{"content": "an old task", "date": (today() - datetime.timedelta(days=40)).isoformat(),
                        "startTime": "09:00:00"}])
    with run.session(profile, args=["--route", "/progress"], clock=CLOCK) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("10 Progress Account", timeout=20)
        s.screenshot("list-dark.png")

        # The real pointer drags Writing onto Reading: Writing comes first, stored and shown.
        drag(s, s.find("push button", "Writing", timeout=10), s.find("push button", "Reading", timeout=10))
        e2e.wait_until(lambda: [row[0] for row in accounts(s)][:2] == ["Writing", "Reading"], 10,
                       f"Writing keyed before Reading after the drag")
        e2e.wait_until(lambda: extents(s.find("push button", "Writing")).y <
                       extents(s.find("push button", "Reading")).y, 10, "Writing shown above Reading")
        s.screenshot("dragged-dark.png")

        # Writing's log holds the transfer of today; its default period is the last seven days.
        open_change_log(s, "Writing")
        chip = s.find("push button", f"Period {month_day(6)} ~ {month_day(0)}", timeout=15)
        s.find(None, "Net Change: +30min", timeout=10)
        balance = chart(s, "Balance")
        # The day before the period leads the line.
        in_words(s, balance, 7, 0, "30min", "the week's balance in words")
        tip = hover_last(s, balance)
        e2e.check(tip == f"{month_day(0)}\n30min", f"Writing's balance tooltip reads {tip!r}")
        s.screenshot("change-log-dark.png")
        s.press(chip)
        dialog = s.find("dialog", "Select Date Range", timeout=10)
        s.press(s.find("push button", "Last 30 Days", root=dialog, timeout=5))
        s.press(s.find("push button", "Confirm", root=dialog, timeout=5))
        s.find("push button", f"Period {month_day(29)} ~ {month_day(0)}", timeout=10)
        # 31 points labelled every fifth back from today; 30 bars every fifth from the first and
        # the last.
        in_words(s, balance, 30, 0, "30min", "the 30 days' balance in words")
        daily = chart(s, "Daily Completed")
        in_words(s, daily, 29, 0, "0s", "the 30 bars in words")
        s.screenshot("change-log-30-days-dark.png")
        back_to_list(s)

        # A copied account has no log entries.
        open_change_log(s, "Account 3")
        s.wait_for_text("No change logs", timeout=15)
        s.screenshot("no-change-logs-dark.png")
        back_to_list(s)
        add_account(s, "Eleventh")
        s.wait_for_text(LIMIT, timeout=10)
        s.screenshot("limit-dark.png")
        e2e.check(len(accounts(s)) == 10, f"{len(accounts(s))} accounts stored at the limit")
        open_account(s, "Writing")
        s.press(s.find("push button", "Balance Transfer", timeout=10))
        s.click(s.find("list item", "Reading", timeout=10))
        s.click(s.find("list item", "Transfer All", timeout=10))
        confirm = s.find("dialog", "Balance Transfer", timeout=10)
        s.find(None, "Writing: 30min → 0s", root=confirm, timeout=5)
        s.screenshot("transfer-dark.png")
        s.press(s.find("push button", "Cancel", root=confirm, timeout=5))
        s.find("text", "Name", timeout=10)
        s.screenshot("editor-dark.png")
        scroll_down(s, 6)
        s.screenshot("editor-chart-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly")


def scenario(run):
    global CLOCK
    CLOCK = run.clock
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, **CLOCK.preferences()})
    scenario_light(run, profile)
    scenario_dark(run, profile)


e2e.main(scenario)
