"""The quick-add process's own sync pass. With no main window running, `kestrova --quick-add` on a
profile that ksv_sync_peer signed in and gave its baseline adds the typed task and sends it up
before its window ends: a second device that downloads the account in full then holds it. With
the sync servers ended, the next quick add still stores its task and the window still closes
within 15 s of Add; with them frozen (connections taken, never answered) it closes once the pass
has had its 15 s. The failed pass shows nothing to the user, only in the log."""
import os
import signal
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

ADD_HINT = "What needs to be done?"
ONLINE = "Post the parcel"
FROZEN = "Renew the bus pass"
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

    # Frozen (SIGSTOP: connections are taken but never answered), then ended.
    os.kill(servers.process.popen.pid, signal.SIGSTOP)
    try:
        took, log = quick_add(run, profile, FROZEN, "quick-add-frozen-light.png")
    finally:
        os.kill(servers.process.popen.pid, signal.SIGCONT)
    # The pass has 15 s; before it the process reads its server rows and tokens (bounded at 5 s
    # each, well under a second here).
    e2e.check(took <= 18, f"with the servers frozen the window closed {took:.1f} s after Add")
    e2e.check("The sync after a change outside the main window failed: sync" in log, "the timed-out pass is not in the log:\n" + log)
    servers.stop()
    took, log = quick_add(run, profile, OFFLINE, "quick-add-offline-light.png")
    e2e.check(took <= 15, f"with the servers stopped the window closed {took:.1f} s after Add")
    e2e.check(any(line in log for line in ("error upload failed", "error download failed", "The sync after a change outside the main window failed", "Sync failed")),
              "the failed pass left nothing in the log:\n" + log)
    db = sqlite3.connect(e2e.database_path(profile.home))
    try:
        rows = db.execute("SELECT content, sync_status FROM independent_tasks WHERE content IN (?, ?) AND deleted = 0"
                          " ORDER BY content", (FROZEN, OFFLINE)).fetchall()
    finally:
        db.close()
    e2e.check(rows == [(FROZEN, "pending"), (OFFLINE, "pending")], f"the tasks added offline are stored as {rows}")


e2e.main(scenario)
