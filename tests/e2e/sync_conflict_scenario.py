"""Two devices of one account make a conflict on one task, and the user of the second resolves it
in the real window: ksv_test_servers on 127.0.0.1, a private unlocked keyring on the desktop's bus,
device "a" a ksv_sync_peer profile of its own, device "b" the program's profile, signed in and
registered by ksv_sync_peer. Both edit the task from the same version; b's upload is answered with
a conflict. The task's edit page offers "Resolve Conflict"; the page lists "Task" and "Start Time"
with "Local" and "Cloud"; "Local overrides cloud", confirmed, closes the page, and after the next
passes both devices hold b's content. A fresh conflict resolved with "Cloud overrides local" leaves
both with a's content; when a changes the task again while the page is open, "Local overrides
cloud" shows the newer-data message with a's new version; once a encrypts under a key b does not
have, "Cloud overrides local" shows the set-the-key message and changes nothing. A plan in conflict
opens the page from its own edit page, without a comparison, and both choices work."""
import base64
import json
import os
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def route_id(wire_uuid):
    """The route form (URL-safe base64 without padding) of a uuid in its wire form."""
    return base64.urlsafe_b64encode(base64.b64decode(wire_uuid)).decode().rstrip("=")


def start_keyring(desktop):
    keyring = desktop.spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                            desktop.env(), keep_stdin=True)
    keyring.popen.stdin.write(b"kestrova-e2e")
    keyring.popen.stdin.close()
    e2e.wait_until(lambda: desktop._call(desktop._session_conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "NameHasOwner", "org.freedesktop.secrets"), 15,
                   "the keyring to own org.freedesktop.secrets")
    return keyring


def start_servers(desktop, build_dir):
    program = os.path.join(build_dir, "out", "tests", "ksv_test_servers")
    e2e.check(os.access(program, os.X_OK), f"{program} is not built")
    servers = desktop.spawn("test-servers", [program], desktop.env(), keep_stdin=True)

    def announced():
        e2e.check(servers.running(), "the test servers ended: " + servers.log())
        for line in servers.log().splitlines():
            if line.startswith("{"):
                return json.loads(line)
        return None
    info = e2e.wait_until(announced, 15, "the test servers' addresses")
    for key in ("accountServer", "syncServer"):
        e2e.check(info[key].startswith("http://127.0.0.1:"), f"{key} listens at {info[key]!r}")
    return info


SET_THE_KEY = ("The cloud version is encrypted with a key this device does not have. Set the encryption key, then "
               "try again.")


def master_key_text():
    """A fresh key in the key text's form: "KSVA-" and 13 groups of four base32 characters."""
    letters = base64.b32encode(os.urandom(32)).decode().rstrip("=")
    return "KSVA-" + "-".join(letters[i:i + 4] for i in range(0, 52, 4))


def _enabled(node):
    import pyatspi
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


def scenario(run):
    desktop = run.desktop()
    start_keyring(desktop)
    servers = start_servers(desktop, run.build_dir)
    peer_program = os.path.join(run.build_dir, "out", "tests", "ksv_sync_peer")
    e2e.check(os.access(peer_program, os.X_OK), f"{peer_program} is not built")

    profile = run.profile()
    profile.write_preferences({"intro_done": True})
    profile.create_database()
    db = sqlite3.connect(e2e.database_path(profile.home))
    with db:
        db.execute("UPDATE devices SET uri = ? WHERE identity = 'accountServer'", (servers["accountServer"],))
        db.execute("UPDATE devices SET uri = ? WHERE identity = 'syncServer'", (servers["syncServer"],))
    db.close()
    homes = {
        "a": ["--home", os.path.join(run.root, "peer-a")],
        "b": ["--home", os.path.dirname(e2e.database_path(profile.home)),
              "--prefs", e2e.preferences_path(profile.home)],
    }
    os.makedirs(homes["a"][1], exist_ok=True)

    def peer(side, *command):
        argv = [peer_program, *homes[side], "--account", servers["accountServer"], "--sync", servers["syncServer"],
                *command]
        done = subprocess.run(argv, env=desktop.env(), capture_output=True, timeout=60)
        lines = [line for line in done.stdout.decode().splitlines() if line.strip()]
        out = json.loads(lines[-1]) if lines else None
        e2e.check(done.returncode == 0, f"peer {side} {command[0]}: {out} {done.stderr.decode()[-2000:]}")
        return out

    def passes(side):
        out = peer(side, "pass")
        e2e.check(out["state"] == "completed", f"the pass of {side}: {out}")
        return out

    def row_of(side, task):
        rows = [r for r in peer(side, "dump")["independentTasks"] if r["uuid"] == task]
        e2e.check(len(rows) == 1, f"{side} holds {len(rows)} rows of the task")
        return rows[0]

    def both_hold(task, content):
        for side in ("a", "b"):
            row = row_of(side, task)
            e2e.check(row["content"] == content, f"{side} holds {row['content']!r}, not {content!r}")
            e2e.check(row["sync_status"] == "applied", f"{side}'s row is {row['sync_status']}")

    def make_conflict(task, from_a, from_b):
        peer("a", "edit-task", task, from_a)
        passes("a")
        peer("b", "edit-task", task, from_b)
        out = passes("b")
        e2e.check(out["upload"]["results"]["independentTasks"][0]["status"] == "conflict", f"b's upload: {out}")

    def open_resolve_page(s, cloud_text):
        s.press(s.find("push button", "Resolve Conflict", timeout=20))
        if cloud_text:
            s.wait_for_text(cloud_text, timeout=20)
        s.find("push button", "Cloud overrides local", timeout=20)

    def choose(s, choice):
        button = s.find("push button", choice)
        e2e.wait_until(lambda: _enabled(button), 20, f"{choice!r} to be enabled")
        s.press(button)
        dialog = s.find_dialog("Resolve Conflict")
        s.press(s.find("push button", "Confirm", root=dialog))

    for side in ("a", "b"):
        peer(side, "signin", servers["user"], servers["password"])
        peer(side, "register")
    plan_id = profile.add_plans([{"desc": "Stretch", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [],
                                  "off": False}])[0]
    db = sqlite3.connect(e2e.database_path(profile.home))
    with db:
        # The seeding tool stores plans as a local-only profile would; this one syncs.
        db.execute("UPDATE plan_infos SET enable_sync = 1, sync_status = 'pending'")
    db.close()
    task = peer("a", "add-task", "Plan the trip")["uuid"]
    passes("a")
    passes("b")
    # Both edit from the version they share; b also moves the start time.
    peer("a", "edit-task", task, "Plan the trip: by train")
    passes("a")
    peer("b", "edit-task", task, "Plan the trip: by bike")
    db = sqlite3.connect(e2e.database_path(profile.home))
    with db:
        db.execute("UPDATE independent_tasks SET local_time = '09:30:00' WHERE content = 'Plan the trip: by bike'")
    db.close()
    second = passes("b")
    e2e.check(second["upload"]["results"]["independentTasks"][0]["status"] == "conflict", f"b's upload: {second}")
    passes("b")
    e2e.check(row_of("b", task)["sync_status"] == "conflict", "a later download left the conflict")

    with run.session(profile, args=["--route", f"/task/{route_id(task)}/edit"]) as s:
        resolve = s.find("push button", "Resolve Conflict", timeout=20)
        s.screenshot("edit-page-in-conflict.png")
        s.press(resolve)
        s.wait_for_text("Plan the trip: by train", timeout=20)
        texts = s.texts()
        for wanted in ("Task", "Start Time", "Plan the trip: by bike", "09:30"):
            e2e.check(wanted in texts, f"the page does not show {wanted!r}: {texts}")
        e2e.check(any(t.strip() == "Local" for t in texts) and any(t.strip() == "Cloud" for t in texts),
                  f"the sides are not labelled: {texts}")
        s.screenshot("resolve-conflict-page.png")
        s.press(s.find("push button", "Local overrides cloud"))
        dialog = s.find_dialog("Resolve Conflict")
        s.press(s.find("push button", "Confirm", root=dialog))
        e2e.wait_until(lambda: s.query("SELECT sync_status FROM independent_tasks WHERE content = ?",
                                       ("Plan the trip: by bike",)) == [("applied",)], 20, "the row to be applied")
        e2e.wait_until(lambda: not s.find_all("push button", "Local overrides cloud", showing=True), 10,
                       "the Resolve Conflict page to close")
        s.screenshot("after-resolving.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    passes("b")
    passes("a")
    both_hold(task, "Plan the trip: by bike")

    # A fresh conflict, resolved with the cloud's version.
    make_conflict(task, "Cloud wins", "Local loses")
    with run.session(profile, args=["--route", f"/task/{route_id(task)}/edit"]) as s:
        open_resolve_page(s, "Cloud wins")
        choose(s, "Cloud overrides local")
        e2e.wait_until(lambda: s.query("SELECT content, sync_status FROM independent_tasks WHERE content = ?",
                                       ("Cloud wins",)) == [("Cloud wins", "applied")], 20, "the cloud's content here")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())
    passes("b")
    passes("a")
    both_hold(task, "Cloud wins")

    # The service gets newer data while the page is open: it is shown, with its version.
    make_conflict(task, "a once", "b once")
    with run.session(profile, args=["--route", f"/task/{route_id(task)}/edit"]) as s:
        open_resolve_page(s, "a once")
        peer("a", "edit-task", task, "a twice")
        passes("a")
        choose(s, "Local overrides cloud")
        s.wait_for_text("The cloud has newer data. The display has been refreshed; please choose again.", timeout=20)
        s.wait_for_text("a twice")
        s.screenshot("cloud-newer.png")
        rows = s.query("SELECT content, sync_status, version FROM independent_tasks WHERE content = 'b once'")
        e2e.check(len(rows) == 1 and rows[0][1] == "conflict", f"b's row after the newer data: {rows}")
        e2e.check(rows[0][2] == row_of("a", task)["version"], f"b does not know the service's version: {rows}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    # a encrypts under a key b does not have: b's readable text is never replaced by envelopes.
    # The conflict arises while the account is in clear (b, without the key, sends no clear text
    # once the account's data is sealed); then a seals the service's version.
    passes("a")
    peer("b", "resolve-local", task)
    passes("a")
    make_conflict(task, "a three", "readable on b")
    key = master_key_text()
    peer("a", "set-key", key)
    peer("a", "edit-task", task, "sealed on a")
    passes("a")
    with run.session(profile, args=["--route", f"/task/{route_id(task)}/edit"]) as s:
        open_resolve_page(s, None)
        choose(s, "Cloud overrides local")
        s.wait_for_text(SET_THE_KEY, timeout=20)
        s.screenshot("set-the-key.png")
        rows = s.query("SELECT content, sync_status FROM independent_tasks WHERE content = 'readable on b'")
        e2e.check(rows == [("readable on b", "conflict")], f"b's row after the refusal: {rows}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    # A plan in conflict: the page has no comparison for it, and both choices work. b holds the
    # key now: without it, it would send nothing of the sealed account (its plan) in clear.
    peer("b", "set-key", key)
    for choice in ("Cloud overrides local", "Local overrides cloud"):
        db = sqlite3.connect(e2e.database_path(profile.home))
        with db:
            db.execute("UPDATE plan_infos SET sync_status = 'conflict'")
        db.close()
        with run.session(profile, args=["--route", f"/plan/{plan_id}/edit"]) as s:
            s.press(s.find("push button", "Resolve Conflict", timeout=20))
            s.wait_for_text("This type doesn't support showing differences yet", timeout=20)
            if choice == "Cloud overrides local":
                s.screenshot("plan-resolve-page.png")
            choose(s, choice)
            e2e.wait_until(lambda: s.query("SELECT sync_status FROM plan_infos") == [("applied",)], 20,
                           f"the plan to be applied after {choice!r}")
            s.close_window()
            e2e.check(s.wait_exit() == 0, s.log())


e2e.main(scenario)
