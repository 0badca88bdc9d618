"""Reminders and countdown alarms reach the desktop's notification server on time, from what was
stored before the start: a floating task's reminder in the settings' zone with its content
rendered ("Call mum at {{at}}" -> "Call mum at HH:MM"), a click on it opening the task's edit
route, a countdown running in the stored list ringing at its end (and settled in the store), a
restart arming again what the database asks for, and a task deleted before its time never shown.
The times are the nearest the start-up allows: about 25 s ahead in the first run, about 57 s for
the reminders that must survive the restart, so the scenario takes about a minute."""
import base64
import datetime
import json
import os
import sqlite3
import sys
import time
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

# Not the machine's zone (UTC on the test machines), so a reminder in the wrong zone would come
# an hour off and with another HH:MM.
SETTINGS_ZONE = "Europe/Berlin"
ACTIONS = ["default", "Task notification"]


def wall_reading(instant, zone):
    """(date, start time) as the task columns store them, and the "HH:MM" a reminder shows."""
    local = datetime.datetime.fromtimestamp(instant, ZoneInfo(zone))
    return local.strftime("%Y-%m-%d"), local.strftime("%H:%M:%S"), local.strftime("%H:%M")


def reminder_task(content, instant, zone=None, **flags):
    """A task with a reminder at `instant`: floating (the settings' zone) unless `zone` is given."""
    date, start, shown = wall_reading(instant, zone or SETTINGS_ZONE)
    task = {"content": content, "date": date, "startTime": start, "reminder": True, **flags}
    if zone:
        task["timezone"] = zone
    return task, shown


def uuid_bytes(route_id):
    return base64.urlsafe_b64decode(route_id + "=" * (-len(route_id) % 4))


def stored_countdowns(profile):
    with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
        return [json.loads(text) for text in json.load(f).get("ksvTaskCountdowns", [])]


def check_on_time(clock, notification, instant, what):
    # The server keeps the machine's time, the program runs on the pinned clock `offset` ahead;
    # the scheduler fires at the instant, never before it.
    late = notification["time"] + clock.offset - instant
    e2e.check(-0.5 <= late < 8, f"{what} came {late:+.1f} s from its time")
    e2e.check(notification["actions"] == ACTIONS, f"{what} offers {notification['actions']!r}")
    e2e.check(notification["app_name"] == "Kestrova", f"{what} comes from {notification['app_name']!r}")


def scenario(run):
    server = run.notification_server()
    profile = run.profile()
    clock = run.clock
    now = clock.time()
    soon = int(now) + 27  # rings during the first run
    after_restart = int(now) + 57  # armed by the first run, due only after it has ended

    mum, mum_text = reminder_task("Call mum at {{at}}", soon)
    dentist, dentist_text = reminder_task("Call the dentist at {{at}}", after_restart)
    # Its own zone wins over the settings' one, for the instant and for the time it shows.
    plants, plants_text = reminder_task("Water the plants at {{at}}", after_restart, zone="Asia/Tokyo")
    visit, visit_text = reminder_task("Visit the bank at {{at}}", after_restart)
    mum_id, dentist_id, plants_id, visit_id = profile.add_tasks([mum, dentist, plants, visit])
    reminder_ids = (mum_id, dentist_id, plants_id, visit_id)

    # A countdown of the same task as the first reminder, counting down and due 24 s from now:
    # its alarm must not replace the task's reminder.
    tea_at_ms = int(now * 1000) + 24_000
    countdown = {
        "taskUuid": base64.b64encode(uuid_bytes(mum_id)).decode(), "targetDuration": "0:00:24.000000",
        "state": "inProgress", "startTime": int(now * 1000), "hasPassed": "0:00:00.000000",
        "shouldAutoContinue": False, "isInitPositive": False, "name": "Tea", "detail": "The tea is ready"}
    profile.write_preferences({"intro_done": True, "settings_timezone": SETTINGS_ZONE,
                               "ksvTaskCountdowns": [json.dumps(countdown)]})

    def stored_ids(s):
        rows = dict(s.query("SELECT uuid, notification_id FROM independent_tasks"))
        return [rows.get(uuid_bytes(t)) for t in reminder_ids]

    with run.session(profile, clock=clock) as s:
        s.find("frame", "Kestrova", timeout=30)

        # Every task that wants a reminder is armed at start, its id on the row.
        def armed():
            found = stored_ids(s)
            return found if None not in found else None
        ids = e2e.wait_until(armed, 15, "the notification ids of the reminders on their rows")
        e2e.check(len(set(ids)) == len(ids), f"two reminders share an id: {ids!r}")

        tea = server.wait_for_notification("Tea", timeout=tea_at_ms / 1000 - clock.time() + 10)
        check_on_time(clock, tea, tea_at_ms / 1000, "the countdown alarm")
        e2e.check(tea["body"] == "The tea is ready", f"the countdown alarm says {tea['body']!r}")
        # A click on the alarm opens its task; Back leaves it, so the next click must open it anew.
        server.invoke(tea["id"])
        s.find("label", "Edit Task", timeout=10)
        s.press(s.find("push button", "Back"))
        e2e.wait_until(lambda: not s.find_all("label", "Edit Task", showing=True), 10, "Back to leave the task's page")

        reminder = server.wait_for_notification(f"Call mum at {mum_text}", timeout=soon - clock.time() + 10)
        check_on_time(clock, reminder, soon, "the reminder")
        e2e.check(reminder["body"] == "", f"the reminder has the body {reminder['body']!r}")
        e2e.check(reminder["id"] != tea["id"] and reminder["replaces_id"] == 0,
                  "the reminder replaced the countdown alarm of its task")

        # The click opens the task's edit page.
        server.invoke(reminder["id"])
        s.find("label", "Edit Task", timeout=10)
        # The field holds the task's own text, before its template is rendered.
        s.wait_for_text("Call mum at {{at}}", timeout=10)
        s.screenshot("reminder-opened-task.png")

        # The countdown that rang is settled in the store: stopped at its target, not running.
        def settled():
            stored = stored_countdowns(profile)
            return stored if stored and stored[0]["state"] == "paused" else None
        stored = e2e.wait_until(settled, 10, "the countdown stored as paused at its end")
        e2e.check(stored[0]["hasPassed"] == "0:00:24.000000" and stored[0]["startTime"] is None,
                  f"the countdown was not stopped at its target: {stored[0]!r}")

        early = [n["summary"] for n in server.notifications() if n["summary"] not in ("Tea", reminder["summary"])]
        e2e.check(not early, f"notifications before their time: {early!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
    e2e.check(clock.time() < after_restart - 10, "the first run took too long to leave time for the restart")

    # Deleted while the program was not running (as another device's deletion arrives): the
    # restart must arm it no more, but arm the others from the database again.
    db = sqlite3.connect(e2e.database_path(profile.home))
    with db:
        db.execute("UPDATE independent_tasks SET deleted = 1 WHERE uuid = ?", (uuid_bytes(visit_id),))
    db.close()

    with run.session(profile, clock=clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        dentist_shown = server.wait_for_notification(f"Call the dentist at {dentist_text}",
                                                     timeout=after_restart - clock.time() + 10)
        check_on_time(clock, dentist_shown, after_restart, "the reminder armed again after the restart")
        plants_shown = server.wait_for_notification(f"Water the plants at {plants_text}", timeout=2)
        check_on_time(clock, plants_shown, after_restart, "the reminder in its own zone")
        # All three were due at the same instant, so the deleted one would have come with them.
        time.sleep(2)
        summaries = [n["summary"] for n in server.notifications()]
        e2e.check(f"Visit the bank at {visit_text}" not in summaries, "the deleted task's reminder was shown")
        # What rang in the first run is past: neither comes again, and the past reminder's id is
        # gone from its row while the others keep theirs (ids do not change between runs).
        e2e.check(summaries.count("Tea") == 1 and summaries.count(f"Call mum at {mum_text}") == 1,
                  f"a notification came twice: {summaries!r}")
        e2e.wait_until(lambda: stored_ids(s)[:3] == [None] + ids[1:3], 5,
                       f"the past reminder's id cleared and the others kept ({ids!r} at the first run)")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
