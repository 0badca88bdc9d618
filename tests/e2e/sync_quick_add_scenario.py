"""The quick-add process's own sync pass. With no main window running, `kestrova --quick-add` on a
profile that ksv_sync_peer signed in and gave its baseline adds the typed task and sends it up
before its window ends: a second device that downloads the account in full then holds it. With
the sync servers stopped, a second quick add still stores its task and the window still closes
within 15 s of Add (the pass fails without a word to the user, only in the log)."""
import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

ADD_HINT = "What needs to be done?"
ONLINE = "Post the parcel"
OFFLINE = "Water the ferns"


def quick_add(run, profile, text, shot):
    """Types `text` into the small window's sheet and presses Add; the seconds until the process
    ended, and its log."""
    with run.session(profile, args=["--quick-add"], env={"TZ": "UTC"}) as alone:
        alone.wait_for_text("New Task", timeout=30)
        alone.type_text(text, alone.find("text", ADD_HINT, timeout=10))
        alone.screenshot(shot)
        alone.press(alone.find("push button", "Add", timeout=10))
        pressed = time.monotonic()
        status = alone.wait_exit(20)
        took = time.monotonic() - pressed
        e2e.check(status == 0, f"the quick-add window ended with status {status} after Add:\n{alone.log()}")
        return took, alone.log()


def scenario(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_locale": "en", "settings_theme_mode": 1})
    profile.create_database()
    run.sync_profile(profile)
    servers = run.sync_servers()

    quick_add(run, profile, ONLINE, "quick-add-online-light.png")
    e2e.check(servers.uploads_with(ONLINE), "the quick add sent nothing up:\n" + "\n".join(
        f'{r["method"]} {r["path"]}' for r in servers.requests()))
    other = run.profile()
    other.write_preferences({"intro_done": True})
    other.create_database()
    run.sync_profile(other, transfer="full-download")
    held = [t["content"] for t in run.sync_peer(other, "dump")["independentTasks"]]
    e2e.check(ONLINE in held, f"the service holds {held}, not the quick-added task")

    servers.stop()
    took, log = quick_add(run, profile, OFFLINE, "quick-add-offline-light.png")
    e2e.check(took <= 15, f"with the servers stopped the window closed {took:.1f} s after Add")
    e2e.check(any(line in log for line in ("error upload failed", "The sync after the quick add failed", "Sync failed")),
              "the failed pass left nothing in the log:\n" + log)
    db = sqlite3.connect(e2e.database_path(profile.home))
    try:
        rows = db.execute("SELECT sync_status FROM independent_tasks WHERE content = ? AND deleted = 0",
                          (OFFLINE,)).fetchall()
    finally:
        db.close()
    e2e.check(rows == [("pending",)], f"the offline task is stored as {rows}")


e2e.main(scenario)
