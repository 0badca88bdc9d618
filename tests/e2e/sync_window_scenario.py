"""Sync in the real program's main window. A profile that ksv_sync_peer signed in, registered and
gave its baseline (its tokens in the scenario's private keyring, the test servers' addresses in
its server rows) runs the first pass of the run by itself once the window is up; a task added in
the window's sheet then goes up to the sync service without any sync control being pressed (the
servers' request log), and the service's verdict marks the row applied."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

TASK = "Return the library books"


def scenario(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": 1,
                               "settings_auto_generate_tasks": False})
    profile.create_database()
    run.sync_profile(profile)
    servers = run.sync_servers()
    before = len(servers.requests())

    with run.session(profile, env={"TZ": "UTC"}) as s:
        s.find("frame", "Kestrova", timeout=30)
        e2e.wait_until(lambda: [r for r in servers.requests()[before:]
                                if (r["method"], r["path"]) == ("GET", "/v1/sync/delta")],
                       30, "the first pass of the run")
        s.press(s.find("push button", "Add a Task", timeout=20))
        sheet = s.find("dialog", "New Task", timeout=10)
        s.type_text(TASK, s.find("text", "What needs to be done?", root=sheet, timeout=10))
        s.press(s.find("push button", "Add", root=sheet, timeout=10))
        s.wait_for_text(TASK, timeout=15)
        e2e.wait_until(lambda: servers.uploads_with(TASK), 15, "the new task's upload, with no click")
        e2e.wait_until(lambda: s.query("SELECT sync_status FROM independent_tasks WHERE content = ?", (TASK,))
                       == [("applied",)], 15, "the task marked applied after the service's answer")
        s.screenshot("added-and-synced-light.png")
        s.close_window()
        status = s.wait_exit()
        e2e.check(status == 0, f"the program ended with status {status}:\n{s.log()}")


e2e.main(scenario)
