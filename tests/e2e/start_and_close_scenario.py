"""The program comes up on an empty profile, its window "Kestrova" shows in the accessibility
tree and on screen, and closing the window ends the process with status 0 (a crash or a hang on
close fails here)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def scenario(run):
    with run.session() as s:
        s.find("frame", "Kestrova", timeout=30)
        e2e.wait_until(lambda: s.window_ids(), 10, "the window on screen")
        s.screenshot("window.png")
        s.close_window()
        status = s.wait_exit()
        e2e.check(status == 0, f"closing the window ended the program with status {status}:\n{s.log()}")


e2e.main(scenario)
