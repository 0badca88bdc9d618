"""The helper's own controls on a small window of its own: finding by role and name (and failing
in time when nothing matches, or when several do), typing into a focused field, pressing a
button through its action, clicking with the pointer, reading texts and checked states. A fault
here would make every screen scenario pass or fail for the wrong reason."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture_window.py")


def fails(action, *words):
    try:
        action()
    except e2e.ScenarioFailure as failure:
        for w in words:
            e2e.check(w in str(failure), f"the failure {str(failure)!r} does not say {w!r}")
        return
    raise e2e.ScenarioFailure("no failure where one was due")


def scenario(run):
    import pyatspi

    with run.session(program=["/usr/bin/python3", FIXTURE]) as s:
        s.find("frame", "Fixture", timeout=30)
        field = s.find("text", "Name field")
        s.type_text("hello world", field)
        s.press(s.find("push button", "Save"))
        s.wait_for_text("Saved: hello world")
        s.wait_for_log("saved hello world")

        done = s.find("check box", "Done")
        e2e.check(not done.getState().contains(pyatspi.STATE_CHECKED), "the check box starts checked")
        s.click(done)
        e2e.wait_until(lambda: done.getState().contains(pyatspi.STATE_CHECKED), 5, "the check box checked")
        s.wait_for_log("done True")

        started = time.monotonic()
        fails(lambda: s.find("push button", "Missing", timeout=1), "push button", "'Missing'")
        e2e.check(time.monotonic() - started < 5, "a find that cannot succeed overran its time-out")
        fails(lambda: s.wait_for_text("Saved: other", timeout=1), "Saved: hello world")
        # Any node with a name: more than one match is an error, never a silent first pick.
        fails(lambda: s.find(None, None, timeout=1), "nodes match")

        s.close_window("Fixture")
        e2e.check(s.wait_exit() == 0, "the fixture did not end cleanly:\n" + s.log())


e2e.main(scenario)
