"""The account and sync screens as a user meets them, against ksv_test_servers on 127.0.0.1 and a
private keyring on the scenario's own session bus: the drawer's avatar opens "/me" signed out;
registering, then signing in, shows the greeting, the unverified-address banner and the avatar's
letter; Enable Sync with the password registers the device (3 devices, 1 GB at the server); Full
Upload with a generated key, the manual pass, Copy Key, removing the device and signing out with
the account server stopped; a second profile signed in with the first one's key added and a Full
Download finds the first profile's task; with the account's three devices taken, a third profile's
Enable Sync shows the device-limit message."""
import json
import os
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

USER = "amelia"
PASSWORD = "earhart-1897"
EMAIL = "amelia@example.org"


class AccountServers:
    """ksv_test_servers on 127.0.0.1 with the device limit and quota of the scenario."""

    def __init__(self, desktop, build_dir):
        program = os.path.join(build_dir, "out", "tests", "ksv_test_servers")
        e2e.check(os.access(program, os.X_OK), f"{program} is not built")
        self.process = desktop.spawn("test-servers", [program, "--max-devices", "3", "--storage-quota-kb", "1048576"],
                                     desktop.env(), keep_stdin=True)

        def announced():
            e2e.check(self.process.running(), "the test servers ended: " + self.process.log())
            for line in self.process.log().splitlines():
                if line.startswith("{"):
                    return json.loads(line)
            return None
        self.urls = e2e.wait_until(announced, 15, "the test servers' addresses")
        for key in ("accountServer", "syncServer"):
            e2e.check(self.urls[key].startswith("http://127.0.0.1:"), f"{key} listens at {self.urls[key]!r}")

    def stop(self):
        self.process.stop()


def register_other_device(servers, name):
    """Registers a device of the account at the sync service, as another computer would."""
    def post(url, body, token=None):
        request = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        if token:
            request.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read().decode())
    access = post(servers.urls["accountServer"] + "/api/token/", {"username": USER, "password": PASSWORD})["access"]
    post(servers.urls["syncServer"] + "/v1/clients", {"name": name, "platform": "linux"}, access)


def start_keyring(desktop, root):
    """gnome-keyring-daemon's Secret Service on the desktop's bus, with a new, unlocked keyring."""
    home = os.path.join(root, "keyring-home")
    os.makedirs(home, exist_ok=True)
    env = desktop.env()
    env.update({"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_RUNTIME_DIR": os.path.join(home, "run")})
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    keyring = desktop.spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                            env, keep_stdin=True)
    keyring.popen.stdin.write(b"kestrova-e2e")
    keyring.popen.stdin.close()
    keyring.popen.stdin = None

    def owned():
        e2e.check(keyring.running(), "the keyring ended: " + keyring.log())
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            "string:org.freedesktop.secrets"], env=desktop.env(), capture_output=True, text=True)
        return "boolean true" in r.stdout
    e2e.wait_until(owned, 15, "the keyring's Secret Service on the bus")
    return keyring


def prepare_profile(run, servers):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_locale": "en"})
    profile.create_database([
        ("UPDATE devices SET uri = ? WHERE identity = 'accountServer'", (servers.urls["accountServer"],)),
        ("UPDATE devices SET uri = ? WHERE identity = 'syncServer'", (servers.urls["syncServer"],)),
    ])
    return profile


def scenario(run):
    e2e.use_scrolling_find()
    desktop = run.desktop()
    keyring = start_keyring(desktop, run.root)
    servers = AccountServers(desktop, run.build_dir)
    profile = prepare_profile(run, servers)
    profile.add_tasks([{"content": "Pack the parachute", "date": time.strftime("%Y-%m-%d"), "startTime": "09:00:00"}])
    with run.session(profile, args=["--route", "/"]) as s:
        s.press(s.find("push button", "Open navigation menu", timeout=20))
        avatar = s.find("push button", "Kestrova — Welcome back")
        s.press(avatar)
        s.wait_for_text("Not logged in")
        s.wait_for_text("Tap to log in")
        s.screenshot("account-signed-out.png")

        s.press(s.find("push button", "Sign in with Account"))
        s.press(s.find("push button", "Don't have an account?"))
        s.type_text(EMAIL, s.find("text", "Email"))
        s.type_text(USER, s.find("text", "Username"))
        s.type_text(PASSWORD, s.find("password text", "Password"))
        s.type_text(PASSWORD, s.find("password text", "Confirm Password"))
        s.press(s.find("push button", "Register"))
        s.wait_for_text("Registration successful. Please log in.")
        s.screenshot("registered.png")
        # Back in sign-in mode with the name kept; the password is typed again.
        s.press(s.find("push button", "Login"))
        s.wait_for_text("Hi, " + USER + "!", timeout=15)
        s.wait_for_text("Email not verified")
        s.wait_for_text(EMAIL)
        s.screenshot("signed-in.png")
        rows = [r[0] for r in s.query("SELECT identity FROM devices WHERE identity = 'me'")]
        e2e.check(rows == [], f"a device row before Enable Sync: {rows!r}")

        s.press(s.find("push button", "Enable Sync"))
        dialog = s.find_dialog("Enable Sync")
        s.type_text(PASSWORD, s.find("password text", "Password", root=dialog))
        s.press(s.find("push button", "Enable", root=dialog))
        s.wait_for_text("Client ID: ", timeout=20)
        s.wait_for_text("1/3", timeout=15)
        s.wait_for_text("0 KB / 1.0 GB")
        s.wait_for_text("Start sync")
        s.screenshot("sync-enabled.png")

        s.press(s.find("push button", "Full Upload"))
        dialog = s.find_dialog("Full Upload")
        s.press(s.find("radio button", "Generate key and encrypt upload", root=dialog))
        s.press(s.find("push button", "Confirm", root=dialog))
        s.wait_for_text("Upload successful", timeout=20)
        s.screenshot("uploaded.png")
        s.wait_for_text("Copy Key", timeout=10)

        # The status button returns to idle a few seconds after the upload's own pass.
        sync_button = s.find("push button", "Start sync")
        e2e.wait_until(lambda: sync_button.getState().contains(__import__("pyatspi").STATE_SENSITIVE), 15,
                       "the sync button enabled")
        s.press(sync_button)
        s.wait_for_text("Sync successful", timeout=20)

        s.press(s.find("push button", "Copy Key"))
        s.wait_for_text("Copied to clipboard")
        key = s.read_clipboard()
        e2e.check(key is not None and len(key) == 69 and key.startswith("KSVA-"), f"the clipboard holds {key!r}")

        s.press(s.find("push button", "Devices"))
        s.press(s.find("push button", "Remove Device from Sync Service"))
        dialog = s.find_dialog("Remove Device from Sync Service")
        s.press(s.find("push button", "Delete", root=dialog))
        s.wait_for_text("Local device removed", timeout=20)
        s.find("push button", "Enable Sync", timeout=15)
        s.screenshot("device-removed.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    second = prepare_profile(run, servers)
    with run.session(second, args=["--route", "/me/email-login"]) as s:
        s.type_text(USER, s.find("text", "Username", timeout=20))
        s.type_text(PASSWORD, s.find("password text", "Password"))
        s.press(s.find("push button", "Login"))
        s.wait_for_text("Hi, " + USER + "!", timeout=15)
        s.press(s.find("push button", "Enable Sync"))
        dialog = s.find_dialog("Enable Sync")
        s.type_text(PASSWORD, s.find("password text", "Password", root=dialog))
        s.press(s.find("push button", "Enable", root=dialog))
        s.wait_for_text("Client ID: ", timeout=20)
        s.press(s.find("push button", "Add Key", timeout=15))
        dialog = s.find_dialog("Add Key")
        s.type_text(key, s.find("text", "Key", root=dialog))
        s.press(s.find("push button", "OK", root=dialog))
        s.find("push button", "Copy Key", timeout=15)
        s.press(s.find("push button", "Full Download"))
        dialog = s.find_dialog("Full Download")
        s.press(s.find("push button", "Confirm", root=dialog))
        s.wait_for_text("Download successful", timeout=20)
        s.screenshot("second-profile-downloaded.png")
        contents = [r[0] for r in s.query("SELECT content FROM independent_tasks WHERE deleted = 0")]
        e2e.check("Pack the parachute" in contents, f"the second profile holds {contents!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())

    # The second profile holds one of the three devices; two more computers take the rest.
    register_other_device(servers, "laptop")
    register_other_device(servers, "tablet")
    third = prepare_profile(run, servers)
    with run.session(third, args=["--route", "/me/email-login"]) as s:
        s.type_text(USER, s.find("text", "Username", timeout=20))
        s.type_text(PASSWORD, s.find("password text", "Password"))
        s.press(s.find("push button", "Login"))
        s.wait_for_text("Hi, " + USER + "!", timeout=15)
        s.press(s.find("push button", "Enable Sync"))
        dialog = s.find_dialog("Enable Sync")
        s.type_text(PASSWORD, s.find("password text", "Password", root=dialog))
        s.press(s.find("push button", "Enable", root=dialog))
        s.wait_for_text("The maximum number of devices has been reached. Please delete other devices and try again.",
                        timeout=20)
        s.find("push button", "Enable Sync", timeout=10)
        rows = s.query("SELECT app_id FROM devices WHERE identity = 'me'")
        e2e.check(rows == [], f"a device row after the refused Enable Sync: {rows!r}")
        s.screenshot("device-limit.png")

        servers.stop()
        started = time.monotonic()
        s.press(s.find("push button", "Logout"))
        s.wait_for_text("Not logged in", timeout=12)
        e2e.check(time.monotonic() - started < 11, "signing out took longer than 10 s")
        s.screenshot("signed-out.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())
    keyring.stop()


e2e.main(scenario)
