"""A task's countdown as a user runs it from the task's page, on the pinned clock, with the private
notification server on the desktop's bus.

Light run, from My Day: "Start Countdown" on a 25-minute task and Adjust during its lead-in to 1
minute: the start text reads "Will count down from 1min" and the countdown then rings at its
minute; "Continue after countdown" is switched off. On a second 25-minute task the lead-in counts 3, 2, 1 and shows "Rings at HH:mm" 25
minutes on; Stop ends it. A task without a duration counts up: no "Rings at", no ring. Back and
a click on the first task again shows its countdown running.
Dark run, the program started again mid-run and the first task opened: the countdown still
runs with the same end; at zero the notification reaches the server on time and the program asks
for the sound event "alarm-clock-elapsed" (the desktop player's debug line); Complete stores 1min
as the task's duration. The count-up still runs after the restart, and no notification came for
it or for the stopped countdown.
The 1-minute countdown is the run's length: about 80 s."""
import base64
import datetime
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

REPORT = "Write the report"  # 25 minutes, adjusted to 1
WEEK = "Plan the week"  # 25 minutes, counted down from 25
READING = "Read a chapter"  # no duration: a count-up
SOUND_LINE = "Sound event alarm-clock-elapsed requested"
ENV = {"KESTROVA_LOG_LEVEL": "debug"}


def uuid_bytes(route_id):
    return base64.urlsafe_b64decode(route_id + "=" * (-len(route_id) % 4))


def stored_countdowns(profile):
    with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
        return [json.loads(text) for text in json.load(f).get("ksvTaskCountdowns", [])]


def stored_countdown(profile, route_id):
    wanted = base64.b64encode(uuid_bytes(route_id)).decode()
    return next((c for c in stored_countdowns(profile) if c["taskUuid"] == wanted), None)


def seconds_of(text):
    """A stored duration text "H:MM:SS.ffffff" in seconds."""
    h, m, s = text.split(":")
    return int(h) * 3600 + int(m) * 60 + float(s)


def rings_at(countdown):
    """The epoch second a stored running countdown reaches zero."""
    left = seconds_of(countdown["targetDuration"]) - seconds_of(countdown["hasPassed"])
    return countdown["startTime"] / 1000 + left


def hh_mm(clock, instant):
    return datetime.datetime.fromtimestamp(instant, clock.tz).strftime("%H:%M")


def shown_labels(s, root=None):
    """The names of the labels on screen, read in one walk of the tree (or of `root`)."""
    return [n.name for n in s.find_all("label", root=root, showing=True)]


class CountdownArea:
    """The page's column without its form: the task's text and the countdown. Walking only this
    is fast enough to see every second of the three-second lead-in."""

    def __init__(self, s):
        self.s = s
        button = s.find("push button", "Start Countdown", timeout=10)
        form = button.parent.parent
        self.column = form.parent
        self.form_index = form.getIndexInParent()

    def labels(self):
        out = []
        for i in range(self.column.childCount):
            if i != self.form_index:
                out += shown_labels(self.s, root=self.column.getChildAtIndex(i))
        return out


def open_task(s, content):
    s.click(s.find("label", content, timeout=15))
    s.find("label", "Edit Task", timeout=15)


def leave_task(s):
    s.press(s.find("push button", "Back", timeout=10))
    e2e.wait_until(lambda: not s.find_all("label", "Edit Task", showing=True), 10, "the task's page to close")


def start_countdown(s):
    s.press(s.find("push button", "Start Countdown", timeout=10))


def wait_rings_text(s, timeout=10):
    def found():
        return next((t for t in shown_labels(s) if t.startswith("Rings at ")), None)
    return e2e.wait_until(found, timeout, "a \"Rings at\" line")


def set_toggle(profile, values):
    """Changes preferences in place, keeping the stored countdowns."""
    path = e2e.preferences_path(profile.home)
    with open(path, encoding="utf-8") as f:
        stored = json.load(f)
    stored.update(values)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(stored, f, ensure_ascii=False, indent=1)


def light_run(run, profile, ids):
    report_id, week_id, reading_id = ids
    clock = run.clock
    with run.session(profile, env=ENV, clock=clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        open_task(s, REPORT)

        # Adjust at once: the lead-in lasts three seconds.
        area = CountdownArea(s)
        start_countdown(s)
        s.press(s.find("push button", "Adjust", timeout=3))
        picker = s.find("dialog", "Duration", timeout=10)
        minutes = s.find("spin button", "min", root=picker, timeout=5)
        s.focus(minutes)
        s.key("ctrl+a")
        s.type_text("1")
        s.key("Tab")
        s.screenshot("adjust-light.png")
        s.press(s.find("push button", "Confirm", root=picker, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Duration", showing=True), 10, "the picker to close")
        e2e.wait_until(lambda: "Will count down from 1min" in area.labels(), 5, "the adjusted start text",
                       interval=0.02)
        s.screenshot("adjusted-light.png")
        shown = wait_rings_text(s)
        report = e2e.wait_until(lambda: (c := stored_countdown(profile, report_id)) and c["state"] == "inProgress" and c,
                                10, "the adjusted countdown stored as running")
        report_end = rings_at(report)
        e2e.check(shown == "Rings at " + hh_mm(clock, report_end), f"the page shows {shown!r}, the stored end is "
                  f"{hh_mm(clock, report_end)}")
        e2e.check(55 <= report_end - clock.time() <= 62, f"the adjusted countdown ends {report_end - clock.time():.1f} s on")
        e2e.check(s.find_all("push button", "Pause", showing=True), "no Pause on the running countdown")
        # Stopped at zero rather than counting on, so Complete measures exactly the minute.
        import pyatspi  # only once the desktop's buses are up
        auto = s.find_switch("Continue after countdown")
        if auto.getState().contains(pyatspi.STATE_CHECKED):
            s.press(auto)
        e2e.wait_until(lambda: stored_countdown(profile, report_id)["shouldAutoContinue"] is False, 10,
                       "the switch stored off")
        leave_task(s)

        # A fresh 25-minute countdown counts its lead-in down, then rings 25 minutes on.
        open_task(s, WEEK)
        area = CountdownArea(s)
        start_countdown(s)
        seen, texts = [], set()

        def counted():
            labels = area.labels()
            texts.update(labels)
            for digit in ("3", "2", "1"):
                if digit in labels and digit not in seen:
                    seen.append(digit)
            return next((t for t in labels if t.startswith("Rings at ")), None)
        shown = e2e.wait_until(counted, 10, "the lead-in to end", interval=0.02)
        e2e.check(seen == ["3", "2", "1"], f"the lead-in showed {seen!r}")
        e2e.check("Will count down from 25min" in texts, f"the lead-in said {sorted(texts)!r}")
        week = stored_countdown(profile, week_id)
        e2e.check(week and week["state"] == "inProgress" and week["targetDuration"] == "0:25:00.000000",
                  f"the countdown stored as {week!r}")
        e2e.check(shown == "Rings at " + hh_mm(clock, rings_at(week)), f"{shown!r} for an end at {hh_mm(clock, rings_at(week))}")
        e2e.check(abs(rings_at(week) - clock.time() - 25 * 60) < 5, "the countdown does not end 25 minutes on")
        s.screenshot("running-light.png")
        s.press(s.find("push button", "Stop", timeout=5))
        s.find("push button", "Start Countdown", timeout=10)
        e2e.wait_until(lambda: stored_countdown(profile, week_id) is None, 10, "the stopped countdown removed")
        leave_task(s)

        # Without a duration the timer counts up: nothing to ring for.
        open_task(s, READING)
        start_countdown(s)
        s.wait_for_text("Will start counting up", timeout=5)
        e2e.check(not s.find_all("push button", "Switch to count up", showing=True)
                  and not s.find_all("push button", "Switch to count down", showing=True),
                  "a count-up without a target offers a direction")
        e2e.wait_until(lambda: (c := stored_countdown(profile, reading_id)) and c["state"] == "positiveTiming", 10,
                       "the count-up stored as running")
        s.find("push button", "Pause", timeout=5)
        time.sleep(1.5)  # a tick or two: the time counts up from zero
        labels = shown_labels(s)
        e2e.check(not any(t.startswith("Rings at") for t in labels), f"the count-up shows {labels!r}")
        s.screenshot("count-up-light.png")
        leave_task(s)

        # Closed and opened again, the task shows its countdown still running.
        open_task(s, REPORT)
        e2e.check(wait_rings_text(s) == "Rings at " + hh_mm(clock, report_end), "the reopened page shows another end")
        s.find("push button", "Pause", timeout=5)
        s.screenshot("reopened-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
    return report_end


def dark_run(run, profile, ids, report_end, server):
    report_id, week_id, reading_id = ids
    clock = run.clock
    e2e.check(clock.time() < report_end - 8, "the first run took too long to leave time for the restart")
    set_toggle(profile, {"settings_theme_mode": 2})
    with run.session(profile, env=ENV, clock=clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        open_task(s, REPORT)
        e2e.check(wait_rings_text(s) == "Rings at " + hh_mm(clock, report_end), "the restart moved the countdown's end")
        s.find("push button", "Pause", timeout=5)
        s.screenshot("restarted-dark.png")

        summary = REPORT + " Countdown Finished"
        rang = server.wait_for_notification(summary, timeout=report_end - clock.time() + 10)
        # The server keeps the machine's time; the program's runs `offset` ahead of it.
        late = rang["time"] + clock.offset - report_end
        e2e.check(-0.5 <= late < 8, f"the alarm came {late:+.1f} s from its time")
        e2e.check(rang["app_name"] == "Kestrova", f"the alarm comes from {rang['app_name']!r}")
        s.wait_for_log(SOUND_LINE, timeout=10)
        # With "Continue after countdown" off it stops at zero.
        s.find("push button", "Continue", timeout=10)
        s.screenshot("rang-dark.png")

        s.press(s.find("push button", "Complete", timeout=5))
        s.find("push button", "Start Countdown", timeout=10)

        def stored_taken():
            rows = s.query("SELECT style FROM independent_tasks WHERE uuid = ?", (uuid_bytes(report_id),))
            return rows and rows[0][0] and json.loads(rows[0][0]).get("time_taken")
        taken = e2e.wait_until(lambda: (t := stored_taken()) and seconds_of(t) != 25 * 60 and t, 10,
                               "the measured time on the task")
        e2e.check(seconds_of(taken) == 60, f"Complete stored {taken!r}")
        e2e.wait_until(lambda: stored_countdown(profile, report_id) is None, 10, "the completed countdown removed")
        s.screenshot("completed-dark.png")
        # The time is stored already: the form shows it as an edit, and leaving without saving
        # it (Discard) keeps the stored time.
        s.press(s.find("push button", "Back", timeout=10))
        s.press(s.find("push button", "Discard", root=s.find_dialog("Save Changes"), timeout=5))
        e2e.wait_until(lambda: not s.find_all("label", "Edit Task *", showing=True), 10, "Discard to close the page")
        e2e.check(seconds_of(stored_taken()) == 60, f"leaving the page changed the time to {stored_taken()!r}")

        # The count-up went on through the restart, still without an end to ring at.
        open_task(s, READING)
        s.find("push button", "Pause", timeout=10)
        labels = shown_labels(s)
        e2e.check(not any(t.startswith("Rings at") for t in labels), f"the count-up shows {labels!r}")
        s.screenshot("count-up-dark.png")
        s.press(s.find("push button", "Stop", timeout=5))
        s.find("push button", "Start Countdown", timeout=10)

        summaries = [n["summary"] for n in server.notifications()]
        e2e.check(summaries == [summary], f"the server got {summaries!r}")
        e2e.check(s.log().count(SOUND_LINE) == 1, "the sound was asked for more than once")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    server = run.notification_server()
    profile = run.profile()
    today = run.clock.today().isoformat()
    ids = profile.add_tasks([
        {"content": REPORT, "date": today, "timeTaken": 25, "seq": 1024},
        {"content": WEEK, "date": today, "timeTaken": 25, "seq": 2048},
        {"content": READING, "date": today, "seq": 3072},
    ])
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, **run.clock.preferences(),
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    report_end = light_run(run, profile, ids)
    dark_run(run, profile, ids, report_end, server)


# The minute the countdown runs and two starts of the program: more than the helper's default.
if "--timeout" not in sys.argv:
    sys.argv += ["--timeout", "115"]
e2e.main(scenario)
