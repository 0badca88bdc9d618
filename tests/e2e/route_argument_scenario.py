"""`--route PATH` reaches the application: it gets the arguments as given, keeps running with
them and still ends cleanly when its window is closed."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def scenario(run):
    with run.session(args=["--route", "/intro"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_log('Entry-point arguments: ["--route","/intro"]')
        s.screenshot("intro.png")
        e2e.check(s.running(), "the program ended with --route /intro:\n" + s.log())
        s.close_window()
        status = s.wait_exit()
        e2e.check(status == 0, f"the program ended with status {status}:\n{s.log()}")


e2e.main(scenario)
