"""Plan packages as a user makes, imports, saves and exports them.

"New Plan Pack" "Study" is listed; its page imports a YAML file through "From File" and shows
"Edit Plan Pack *"; Save stores version 1.0.0 with its three plans; "{format_version: 2, name: Later}" pasted
answers "Unsupported format_version: 2"; Export copies the short package to the clipboard and,
once it is long, writes it to Downloads. Screenshots in light and dark."""
import glob
import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

STUDY_YAML = """name: Study
description: Daily study
package_version: "1.0.0"
variables:
  - {var_name: book, name: Book, required: true}
  - {var_name: minutes, name: Minutes, type: duration, default: 30m, required: false}
plans:
  - {id: 1, desc: "Read {{ book }}", trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
  - {id: 2, desc: "Write notes", trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
  - {id: 3, desc: "Review", trigger: [{pattern: DateRP, every: [day]}], tag: [study]}
"""


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
            "settings_auto_generate_tasks": False}


def control(s, name, root=None):
    def found():
        nodes = [n for n in s.find_all(None, name, root=root, showing=True) if n.getRoleName() != "label"]
        return nodes[0] if nodes else None
    return e2e.wait_until(found, 15, f"the control {name!r}")


def frame_menu(s, label):
    s.press(control(s, "More actions"))
    s.press(s.find("menu item", label, timeout=10))


def paste_import(s, text):
    dialog = s.find("dialog", "Import Plan Pack", timeout=10)
    s.type_text(text, s.find("text", None, root=dialog, timeout=10))
    s.press(s.find("push button", "Import", root=dialog, timeout=5))
    return dialog


def packs(s):
    return s.query("SELECT name, package_version, plans_json, deleted FROM plan_packages ORDER BY seq")


def scenario(run):
    profile = run.profile()
    profile.write_preferences(preferences(1))
    yaml_path = os.path.join(profile.home, "study.yaml")
    with open(yaml_path, "w", encoding="utf-8") as f:
        f.write(STUDY_YAML)

    with run.session(profile, args=["--route", "/plan-packs"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("No plan packs yet. Use the top-right menu to create one.", timeout=20)
        s.press(control(s, "More"))
        s.press(s.find("menu item", "New Plan Pack", timeout=10))
        sheet = s.find("dialog", "New Plan Pack", timeout=10)
        s.type_text("Study", s.find("text", "Name", root=sheet, timeout=10))
        s.screenshot("new-plan-pack-light.png")
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "New Plan Pack", showing=True), 10, "the sheet to close")
        s.wait_for_text("Study", timeout=10)
        e2e.check([p[0] for p in packs(s)] == ["Study"], f"stored packages: {packs(s)!r}")
        s.screenshot("plan-packs-light.png")

        # The page: import from a YAML file replaces the content; the title shows the change.
        s.press(control(s, "Study"))
        s.wait_for_text("Edit Plan Pack", timeout=10)
        frame_menu(s, "Import Plan Pack")
        dialog = s.find("dialog", "Import Plan Pack", timeout=10)
        s.press(s.find("push button", "From File", root=dialog, timeout=5))
        e2e.wait_until(lambda: s.find_all("file chooser", None, showing=True)
                       or len(s.find_all("dialog", "Import Plan Pack", showing=True)) > 1 or None, 15, "the file chooser")
        s.key("ctrl+l")
        s.x(["xdotool", "type", "--delay", "20", yaml_path])
        s.click(s.find("push button", "Open", timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan Pack", showing=True), 20, "the import to close")
        s.wait_for_text("Edit Plan Pack *", timeout=10)
        s.wait_for_text("Write notes", timeout=10)
        s.screenshot("plan-pack-imported-light.png")

        # A document of another format version answers with the reader's own message.
        frame_menu(s, "Import Plan Pack")
        dialog = paste_import(s, "{format_version: 2, name: Later}")
        s.wait_for_text("Unsupported format_version: 2", timeout=10, root=dialog)
        s.screenshot("format-version-light.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan Pack", showing=True), 10, "the dialog to close")

        s.press(control(s, "Save"))
        e2e.wait_until(lambda: packs(s)[0][1] == "1.0.0" or None, 10, "the imported package saved")
        stored = packs(s)[0]
        e2e.check(stored[0] == "Study" and len(json.loads(stored[2])) == 3, f"saved: {stored!r}")
        e2e.check(s.query("SELECT description FROM plan_packages") == [("Daily study",)], "the description")
        s.screenshot("plan-packs-saved-light.png")

        # Export: a short package goes to the clipboard.
        s.press(control(s, "Study"))
        s.wait_for_text("Edit Plan Pack", timeout=10)
        frame_menu(s, "Export Plan Pack")
        s.wait_for_text("Copied to clipboard", timeout=10)
        exported = json.loads(s.read_clipboard())
        e2e.check(exported["name"] == "Study" and len(exported["plans"]) == 3, f"the clipboard holds {exported!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    # A long package (a public tag's description, which the page does not lay out) is written to
    # Downloads instead.
    long_text = "word " * 22000
    with sqlite3.connect(e2e.database_path(profile.home)) as db:
        db.execute("UPDATE plan_packages SET public_tags_json = ?",
                   (json.dumps([{"name": "study", "description": long_text}]),))
    profile.write_preferences(preferences(2))
    with run.session(profile, args=["--route", "/plan-packs"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(control(s, "Study"))
        s.wait_for_text("Edit Plan Pack", timeout=10)
        s.screenshot("plan-pack-dark.png")
        frame_menu(s, "Export Plan Pack")
        s.wait_for_text("Export saved to file", timeout=15)
        files = glob.glob(os.path.join(profile.home, "Downloads", "ksv-Study-1.0.0-*-pack.json"))
        e2e.check(len(files) == 1, f"the export files: {files!r}")
        with open(files[0], encoding="utf-8") as f:
            e2e.check(json.load(f)["public_tags"][0]["description"] == long_text, "the file does not hold the package")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
