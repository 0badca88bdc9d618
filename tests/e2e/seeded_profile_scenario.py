"""A profile seeded before the start reaches the program: the stored window place and size come
back (the place read through the accessibility tree). The seeding helper's database has the
program's schema (a row goes into one of its tables) and reads back through the session. A
second start on the same profile and desktop finds the new process and the same state."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def scenario(run):
    import pyatspi

    profile = run.profile()
    profile.write_preferences({"window_width": 900.0, "window_height": 600.0, "window_x": 150.0, "window_y": 120.0})
    profile.create_database([
        ("INSERT INTO plan_categories (uuid, updated_at, created_at, name, desc, seq, closed, deleted)"
         " VALUES (?, 0, 0, ?, '', 1, 0, 0)", (bytes(range(16)), "Seeded category")),
    ])
    # Twice on the same profile: the second start must be found in the tree as a new program,
    # not confused with the first, and see what the first left.
    for start in (1, 2):
        with run.session(profile) as s:
            window = s.find("frame", "Kestrova", timeout=30)

            def restored():
                # The tree gives the frame with the window manager's decoration; X the inside.
                e = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                return (e.x, e.y) == (150, 120) and s.window_size() == (900, 600)
            e2e.wait_until(restored, 10, f"the stored place 150, 120 and size 900 x 600 at start {start}")
            e2e.check(s.application().get_process_id() == s.app.popen.pid, "the tree shows another process")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
            rows = s.query("SELECT name FROM plan_categories WHERE uuid = ?", (bytes(range(16)),))
            e2e.check(rows == [("Seeded category",)], f"the seeded row reads back as {rows!r}")

e2e.main(scenario)
