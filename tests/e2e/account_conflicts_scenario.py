"""The account page of a device already in sync, as its user finds a conflict: ksv_test_servers on
127.0.0.1 and a private keyring; device "a" is a ksv_sync_peer profile, device "b" the program's
profile, both signed in, registered and given their baseline by ksv_sync_peer. Both edit one task
from the same version and b's upload is answered with a conflict. In the window the drawer's
avatar carries the user's letter and opens "/me"; the sync card's "Sync Dashboard" lists the task
under "Conflicts" and "Tasks"; the task's row opens its edit page and "Resolve Conflict" the
resolve page with both sides. The account page and the sync card, its device list asked again
of the service, are then shown in the dark theme."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def synced_profile(run, transfer):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_locale": "en"})
    profile.create_database()
    run.sync_profile(profile, transfer)
    return profile


def completed_pass(run, profile):
    out = run.sync_peer(profile, "pass")
    e2e.check(out.get("state") == "completed", f"the pass ended {out}")
    return out


def with_dark_theme(profile):
    """The preference file as the program and the peer left it, with the dark theme chosen."""
    path = e2e.preferences_path(profile.home)
    with open(path, encoding="utf-8") as f:
        values = json.load(f)
    values["settings_theme_mode"] = 2
    with open(path, "w", encoding="utf-8") as f:
        json.dump(values, f, ensure_ascii=False, indent=1)


def drawer_avatar(s, name):
    """Opens the drawer and writes the avatar's corner of its header to `name`; its path."""
    import pyatspi
    s.press(s.find("push button", "Open navigation menu", timeout=20))
    header = s.find("push button", "Kestrova — Welcome back")
    frame = header
    while frame is not None and frame.getRoleName() != "frame":
        frame = frame.parent
    e2e.check(frame is not None, "the drawer's header lies in no window")

    # The drawer slides in from the window's left edge; a busy machine can take well over its
    # 200 ms to finish, and a picture taken before shows the window's border, not the avatar.
    def slid_in():
        e = header.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        left = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x
        return e if e.x >= left and e.width > 0 else None

    e2e.wait_until(slid_in, 10, "the drawer to slide in")
    time.sleep(0.2)  # the allocation is final; its frame may not be drawn yet
    e = slid_in()
    shot = s.screenshot(name)
    crop = shot.replace(".png", "-avatar.png")
    done = subprocess.run(["convert", shot, "-crop", f"{min(e.width, 60)}x{e.height}+{e.x}+{e.y}", "+repage", crop],
                          capture_output=True, text=True)
    e2e.check(done.returncode == 0, "could not crop the screenshot: " + done.stderr)
    return crop


def heading_above(node):
    """The name of the first label before `node`'s branch in the nearest box that holds one: the
    heading of the section the row sits in."""
    child, parent = node, node.parent
    while parent is not None:
        index = child.getIndexInParent()
        for i in range(index - 1, -1, -1):
            sibling = parent.getChildAtIndex(i)
            if sibling is not None and sibling.getRoleName() == "label":
                return sibling.name
        child, parent = parent, parent.parent
    return None


def scenario(run):
    e2e.use_scrolling_find()
    run.keyring()
    servers = run.sync_servers()
    a = synced_profile(run, "full-upload")
    b = synced_profile(run, "full-download")

    task = run.sync_peer(a, "add-task", "Plan the trip")["uuid"]
    completed_pass(run, a)
    completed_pass(run, b)
    run.sync_peer(a, "edit-task", task, "Plan the trip: by train")
    completed_pass(run, a)
    run.sync_peer(b, "edit-task", task, "Plan the trip: by bike")
    out = completed_pass(run, b)
    e2e.check(out["upload"]["results"]["independentTasks"][0]["status"] == "conflict", f"b's upload: {out}")

    # The same drawer signed out first: the avatar's picture with the person icon.
    stranger = run.profile()
    stranger.write_preferences({"intro_done": True, "settings_locale": "en"})
    with run.session(stranger, args=["--route", "/"]) as s:
        signed_out = drawer_avatar(s, "drawer-signed-out.png")
        header = s.find("push button", "Kestrova — Welcome back")
        e2e.check(header.description == "Signed out", f"the signed-out header says {header.description!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    with run.session(b, args=["--route", "/"]) as s:
        signed_in = drawer_avatar(s, "drawer-signed-in.png")
        differing = subprocess.run(["compare", "-metric", "AE", signed_out, signed_in, "null:"],
                                   capture_output=True, text=True).stderr.strip()
        # The letter and the person icon share the circle; well over a few pixels tell them apart.
        e2e.check(differing.isdigit() and int(differing) > 40,
                  f"the signed-in avatar looks like the signed-out one ({differing!r} pixels differ)")
        header = s.find("push button", "Kestrova — Welcome back")
        e2e.check(header.description == servers.user, f"the drawer's header says {header.description!r} of the user")
        s.press(header)
        s.wait_for_text("Hi, " + servers.user + "!", timeout=15)
        s.wait_for_text("Start sync", timeout=15)
        s.screenshot("account-light.png")

        s.press(s.find("push button", "Sync Dashboard"))
        s.wait_for_text("Conflicts", timeout=15)
        s.wait_for_text("Tasks", timeout=15)
        row = s.find("label", "Plan the trip: by bike", timeout=15)
        e2e.check(heading_above(row) == "Tasks", f"the task's row is under {heading_above(row)!r}, not Tasks")
        e2e.check(not s.find_all("label", "No conflicts", showing=True), "the dashboard says No conflicts beside the task")
        s.screenshot("dashboard-conflicts.png")

        s.click(row)
        resolve = s.find("push button", "Resolve Conflict", timeout=20)
        s.screenshot("dashboard-task-edit.png")
        s.press(resolve)
        s.wait_for_text("Plan the trip: by train", timeout=20)
        s.find("push button", "Local overrides cloud", timeout=20)
        s.find("push button", "Cloud overrides local")
        texts = s.texts()
        e2e.check("Plan the trip: by bike" in texts, f"the resolve page does not show the local side: {texts}")
        s.screenshot("dashboard-resolve.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())
    rows = run.sync_peer(b, "dump")["independentTasks"]
    e2e.check([r["sync_status"] for r in rows if r["uuid"] == task] == ["conflict"],
              f"only looking at the conflict changed it: {rows}")

    with_dark_theme(b)
    with run.session(b, args=["--route", "/me"]) as s:
        s.wait_for_text("Hi, " + servers.user + "!", timeout=20)
        s.wait_for_text("Start sync", timeout=15)
        time.sleep(1)  # the theme's transition
        s.screenshot("account-dark.png")
        s.find("push button", "Full Upload", timeout=15)
        s.press(s.find("push button", "Devices"))
        s.find("push button", "Remove Device from Sync Service", timeout=15)
        # The list holds what this device stored when it registered; its Sync asks the service.
        s.press(s.find("push button", "Clients Sync"))
        # Both devices were registered without a name: they go by their client ID and "This Device".
        s.find("push button", "Delete client-1", timeout=15)
        s.find("label", "This Device")
        s.screenshot("sync-card-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())


e2e.main(scenario)
