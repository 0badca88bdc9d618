"""The fixed day the keyboard and My Day scenarios run on: Monday 14 December 2026 at 10:00 UTC,
past the day start and far from midnight, whatever the wall clock says."""
import base64
import datetime
import json
import uuid

import kestrova_e2e as e2e

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)


def clock_env():
    """The environment that runs the program on NOW (the harness's pinned clock)."""
    return e2e.Clock(NOW).env()


def day_tasks(contents):
    """Top-level tasks on DAY in the given order, for Profile.add_tasks."""
    return [{"content": c, "date": DAY.isoformat(), "seq": 1024 * (i + 1)} for i, c in enumerate(contents)]


def expired_countdown(name):
    """A 25-minute countdown started an hour before NOW, for the "ksvTaskCountdowns" preference:
    its name shows in the message bar as My Day opens."""
    started = NOW - datetime.timedelta(hours=1)
    return json.dumps({
        "taskUuid": base64.b64encode(uuid.uuid4().bytes).decode(), "targetDuration": 1500,
        "state": "inProgress", "startTime": int(started.timestamp() * 1000), "hasPassed": 0,
        "shouldAutoContinue": False, "isInitPositive": False, "name": name, "detail": ""})
