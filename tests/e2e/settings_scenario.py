"""The settings page as a user meets it: the update check against a version server on 127.0.0.1,
a theme colour that recolours at once, latitude 95 refused by Save, Back on a dirty page asking
first, the zone search in a dialog that belongs to the main window, the licences list with its
detail pages, in light and dark."""
import http.server
import json
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from dialog_windows import check_belongs  # noqa: E402


class VersionDocument(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        VersionDocument.requests.append(self.path)
        if self.path != "/kestrova/latest/android-arm64.json":
            self.send_error(404)
            return
        body = json.dumps({"version": "0.8.28", "url": "https://example.invalid/kestrova.apk"}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def stored(profile):
    with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
        return json.load(f)


def pixel(path, x, y):
    r = subprocess.run(["convert", path, "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]",
                        "-crop", f"1x1+{x}+{y}", "info:"], capture_output=True, text=True)
    e2e.check(r.returncode == 0, "could not read the screenshot: " + r.stderr)
    return tuple(int(v) for v in r.stdout.strip().split(","))


def scenario(run):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), VersionDocument)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    env = {"KESTROVA_DISTRIBUTION_URL": f"http://127.0.0.1:{server.server_address[1]}"}
    try:
        light = run.profile()
        light.write_preferences({"intro_done": True, "settings_theme_mode": 1})
        with run.session(light, args=["--route", "/settings"], env=env) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("Language & Region", timeout=20)
            s.wait_for_text("New version available: 0.8.28", timeout=15)
            e2e.check(VersionDocument.requests == ["/kestrova/latest/android-arm64.json"],
                      f"the update check asked {VersionDocument.requests!r}")
            s.screenshot("settings-light.png")

            # A colour is stored and applied at once, with no Save offered.
            s.press(s.find("toggle button", "Green"))
            e2e.wait_until(lambda: stored(light).get("settings_theme_color") == 0xFF4CAF50, 5,
                           "the green theme colour stored")
            e2e.check(not s.find_all("push button", "Save", showing=True), "a colour made the page dirty")
            s.screenshot("settings-green.png")

            # Latitude 95: "Invalid" under the field, Save refuses with the range message.
            s.type_text("95", s.find("text", "Latitude"))
            s.wait_for_text("Invalid", timeout=5)
            s.press(s.find("push button", "Save"))
            s.wait_for_text("Latitude must be between -90 and 90", timeout=5)
            e2e.check("settings_location_lat" not in stored(light), "an out-of-range latitude was stored")
            s.screenshot("settings-latitude.png")

            # Back on the dirty page asks first; dismissing the question keeps the page and its edit.
            s.key("Escape")
            dialog = s.find("alert", "Save Changes", timeout=10)
            s.screenshot("settings-unsaved.png")
            e2e.check(s.find_all("push button", "Discard", root=dialog), "the question has no Discard")
            s.key("Escape")
            e2e.wait_until(lambda: not s.find_all("alert", "Save Changes", showing=True), 5, "the question closed")
            s.find("push button", "Save")

            # The zone search finds Asia/Tokyo; choosing it stores it at once.
            s.press(s.find("push button", "Timezone"))
            picker = s.find("dialog", "Select Timezone", timeout=10)
            s.type_text("tok", s.find("text", "Search timezone...", root=picker))
            row = s.find("list item", "Asia/Tokyo", root=picker, timeout=10)
            check_belongs(s, "Select Timezone", "the zone dialog")
            s.screenshot("settings-zone-search.png")
            s.click(row)
            e2e.wait_until(lambda: stored(light).get("settings_timezone") == "Asia/Tokyo", 5, "the zone stored")
            s.wait_for_text("Asia/Tokyo", timeout=5)

            # The licences list and one detail page.
            s.press(s.find("push button", "Open Source Licenses", showing=False))
            s.wait_for_text("Image Sources", timeout=10)
            s.screenshot("licenses-light.png")
            s.press(s.find("push button", "SQLite", showing=False))
            s.wait_for_text("Version: ", timeout=10)
            s.screenshot("license-detail-light.png")
            s.key("Escape")
            s.find("push button", "GTK", timeout=10, showing=False)
            s.close_window()
            s.wait_exit()

        dark = run.profile()
        dark.write_preferences({"intro_done": True, "settings_theme_mode": 2,
                                "last_version_check_time": "2020-01-01T00:00:00.000"})
        with run.session(dark, args=["--route", "/settings"], env=env) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("New version available: 0.8.28", timeout=15)
            # The theme's cross-fade ended where the shade is read: the page left of its cards
            # (x 20 was the bare desktop beside the window, black whatever the theme).
            shot = s.settled_screenshot("settings-dark.png", [(300, 500)])
            shade = sum(pixel(shot, 300, 500))
            e2e.check(shade < 200, f"the dark page is not dark at its edge: {shade}")
            s.press(s.find("push button", "Open Source Licenses", showing=False))
            s.wait_for_text("Image Sources", timeout=10)
            s.screenshot("licenses-dark.png")
            s.press(s.find("push button", "SQLite", showing=False))
            s.wait_for_text("Version: ", timeout=10)
            s.screenshot("license-detail-dark.png")
            s.close_window()
            s.wait_exit()
    finally:
        server.shutdown()


e2e.main(scenario)
