"""The task edit pages as a user meets them, on Monday 14 December 2026 at 10:00 UTC (the
program's clock is moved there with libfaketime).

Light profile, from My Day: a task whose 09:00 reminder has passed opens "Edit Task" with "This
task will not remind you because:" and "Start time has passed"; typing marks the title "Edit
Task *"; Back asks and Discard closes without storing; "Completed" on shows "Completed at" and
Save stores the task done and stamped; Copy opens "Copy Task" on top and its Save lists the copy
on My Day; a save the database refuses (a trigger in the file) keeps the page open with the
database's message. Then a potential task opened by its route shows "Task Details" with its
plan's 45 minutes read-only, and "Convert to real task" stores it as a task.
Dark profile: the edit page and the details page.
Screenshots of every step in the artifacts folder."""
import base64
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = e2e.FAKETIME_LIBRARY
REFUSAL = "the scenario refuses this edit"
# The database refuses an edit whose text names it, as a full disk or a locked file would refuse any.
REFUSING_TRIGGER = (
    "CREATE TRIGGER scenario_refuses_edit BEFORE UPDATE OF content ON independent_tasks "
    f"WHEN NEW.content LIKE '%refuse%' BEGIN SELECT RAISE(ABORT, '{REFUSAL}'); END")
STRETCH_PLAN = {"desc": "Stretch", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [], "off": False,
                "style": {"time_taken": 45 * 60}}


def clock_env():
    """The program on NOW, its own fixed instant (the day names in the screenshots are fixed)."""
    return e2e.Clock(NOW).env()


def uuid_bytes(route_id):
    return base64.urlsafe_b64decode(route_id + "=" * (-len(route_id) % 4))


def seeded_profile(run, mode):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": False})
    profile.create_database([REFUSING_TRIGGER])
    day = DAY.isoformat()
    tasks = profile.add_tasks([
        {"content": "Water the plants", "date": day, "startTime": "09:00:00", "reminder": True, "seq": 1024},
        {"content": "Call the bank", "date": day, "seq": 2048},
        {"content": "Book the ferry", "date": day, "seq": 4096}])
    _, ptasks = profile.add_plans_with_ptasks([STRETCH_PLAN], [{"plan": 0, "content": "Stretch", "date": day}])
    return profile, tasks, ptasks[0]


def open_from_my_day(s, content):
    # A real click on the row, as a user opens a task.
    s.click(s.find("label", content, timeout=15))
    s.find("label", "Edit Task", timeout=15)


def content_field(s):
    return s.find("text", "Task", timeout=10)


def type_at_end(s, text):
    field = content_field(s)
    s.focus(field)
    s.key("ctrl+End")
    s.type_text(text)


def dialog_named(s, name):
    # A message dialog is an "alert" to the accessibility tree, any other a "dialog".
    def found():
        nodes = [n for n in s.find_all(None, name, showing=True) if n.getRoleName() in ("dialog", "alert")]
        return nodes[0] if len(nodes) == 1 else None
    return e2e.wait_until(found, 10, f"the dialog {name!r}")


def completed_switch(s):
    def found():
        nodes = [n for n in s.find_all(None, "Completed", showing=True)
                 if n.getRoleName() in ("toggle button", "switch", "check box")]
        return nodes[0] if len(nodes) == 1 else None
    return e2e.wait_until(found, 10, "the Completed switch")


def back_on_my_day(s, content):
    e2e.wait_until(lambda: not s.find_all("label", "Edit Task", showing=True)
                   and not s.find_all("label", "Edit Task *", showing=True), 10, "the edit page to close")
    s.find("label", content, timeout=10)


def stored(s, content):
    return s.query("SELECT content, done, completed_at FROM independent_tasks WHERE content = ? AND deleted = 0",
                   (content,))


def light_run(run):
    profile, tasks, ptask = seeded_profile(run, 1)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Water the plants", timeout=20)

        # The past reminder explains itself.
        open_from_my_day(s, "Water the plants")
        s.wait_for_text("This task will not remind you because:", timeout=10)
        s.wait_for_text("Start time has passed", timeout=5)
        s.screenshot("edit-task-light.png")

        # An edit marks the title; Back asks; Discard closes and stores nothing.
        type_at_end(s, " today")
        s.find("label", "Edit Task *", timeout=10)
        s.screenshot("edit-task-changed-light.png")
        s.press(s.find("push button", "Back"))
        dialog = dialog_named(s, "Save Changes")
        s.screenshot("unsaved-changes-light.png")
        s.press(s.find("push button", "Discard", root=dialog))
        back_on_my_day(s, "Water the plants")
        e2e.check(stored(s, "Water the plants") and not stored(s, "Water the plants today"),
                  "Discard stored the edit")

        # Completed on: "Completed at" with the stamp, stored on Save.
        open_from_my_day(s, "Water the plants")
        s.press(completed_switch(s))
        s.find("push button", "Completed at", timeout=10)
        s.wait_for_text("Task is already completed", timeout=5)
        s.screenshot("completed-light.png")
        s.press(s.find("push button", "Save"))
        back_on_my_day(s, "Water the plants")
        rows = stored(s, "Water the plants")
        e2e.check(len(rows) == 1 and rows[0][1] == 1 and rows[0][2] is not None,
                  f"the task was not stored done and stamped: {rows!r}")

        # Copy opens "Copy Task" on top; its Save stores the copy and My Day lists both.
        open_from_my_day(s, "Call the bank")
        s.press(s.find("push button", "Copy"))
        confirm = dialog_named(s, "Copy")
        s.press(s.find("push button", "Confirm", root=confirm))
        s.find("label", "Copy Task *", timeout=10)
        e2e.check(not s.find_all("push button", "Start Countdown", showing=True),
                  "the copy page offers a countdown")
        s.screenshot("copy-task-light.png")
        s.press(s.find("push button", "Save"))
        e2e.wait_until(lambda: len(s.find_all("label", "Call the bank", showing=True)) == 2, 15,
                       "My Day listing the copy")
        e2e.check(len(stored(s, "Call the bank")) == 2, "the copy was not stored")
        s.screenshot("copy-listed-light.png")

        # A save the database refuses keeps the page with the database's message.
        open_from_my_day(s, "Book the ferry")
        type_at_end(s, " (refuse)")
        s.find("label", "Edit Task *", timeout=10)
        s.press(s.find("push button", "Save"))
        s.wait_for_text(REFUSAL, timeout=10)
        s.find("label", "Edit Task *", timeout=5)
        s.screenshot("refused-save-light.png")
        e2e.check(stored(s, "Book the ferry") and not stored(s, "Book the ferry (refuse)"),
                  "the refused edit was stored")
        s.press(s.find("push button", "Back"))
        dialog = dialog_named(s, "Save Changes")
        s.press(s.find("push button", "Discard", root=dialog))
        back_on_my_day(s, "Book the ferry")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    # A potential task's details: the plan's duration, read-only, and the conversion.
    with run.session(profile, args=["--route", f"/ptask/{ptask}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Task Details", timeout=20)
        s.wait_for_text("Virtual tasks have fewer editable options.", timeout=5)
        import pyatspi
        duration = s.find("push button", "Duration", timeout=5)
        e2e.check(not duration.getState().contains(pyatspi.STATE_SENSITIVE), "the duration can be changed")
        e2e.check(not s.find_all("push button", "Copy", showing=True), "a potential task offers Copy")
        s.screenshot("task-details-light.png")
        convert = s.find(None, "Convert to real task", timeout=5)
        s.press(convert)
        e2e.wait_until(lambda: s.query("SELECT content FROM independent_tasks WHERE plan_pk IS NOT NULL AND deleted = 0"),
                       10, "the potential task stored as a task")
        rows = s.query("SELECT content FROM independent_tasks WHERE plan_pk IS NOT NULL AND deleted = 0")
        e2e.check(rows == [("Stretch",)], f"the conversion stored {rows!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())


def dark_run(run):
    profile, tasks, ptask = seeded_profile(run, 2)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        open_from_my_day(s, "Water the plants")
        s.wait_for_text("Start time has passed", timeout=10)
        s.screenshot("edit-task-dark.png")
        s.press(completed_switch(s))
        s.find("push button", "Completed at", timeout=10)
        s.screenshot("completed-dark.png")
        s.close_window()
        s.wait_exit()
    with run.session(profile, args=["--route", f"/ptask/{ptask}/edit"], env=clock_env()) as s:
        s.find("label", "Task Details", timeout=30)
        s.screenshot("task-details-dark.png")
        s.close_window()
        s.wait_exit()


def scenario(run):
    if not os.path.exists(FAKETIME_LIBRARY):
        print("libfaketime is missing", file=sys.stderr)
        sys.exit(77)
    light_run(run)
    dark_run(run)


# Four sessions in a row: more than the helper's default allows on a loaded machine, within ctest's.
if "--timeout" not in sys.argv:
    sys.argv += ["--timeout", "115"]
e2e.main(scenario)
