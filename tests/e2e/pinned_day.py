"""The fixed day the keyboard and My Day scenarios run on: Monday 14 December 2026 at 10:00 UTC,
past the day start and far from midnight, whatever the wall clock says."""
import datetime

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def clock_env():
    """The environment that runs the program on NOW: libfaketime with a relative offset (an
    absolute start breaks the toolkit's timed waits)."""
    offset = int((NOW - datetime.datetime.now(datetime.timezone.utc)).total_seconds())
    return {"TZ": "UTC", "LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": f"{offset:+d}"}


def day_tasks(contents):
    """Top-level tasks on DAY in the given order, for Profile.add_tasks."""
    return [{"content": c, "date": DAY.isoformat(), "seq": 1024 * (i + 1)} for i, c in enumerate(contents)]
