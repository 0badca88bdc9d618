"""Data management as a user meets it: Full Export of a large database reports the file it wrote
in the downloads folder, and Full Import of a pasted export, from the settings pushed over My Day,
writes its plan categories into the database file of another profile and into the drawer. A
category in sync conflict keeps its local name and its conflict through the import, and the
report after it counts the entry left so (dark theme shot)."""
import base64
import glob
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402


def scenario(run):
    source = run.profile()
    source.write_preferences({"intro_done": True, "settings_theme_mode": 1})
    # Enough rows that the export text passes 102,400 characters and goes to a file.
    rows = [("INSERT INTO plan_categories (uuid, updated_at, created_at, name, desc, seq, closed, deleted)"
             " VALUES (?, 0, 0, ?, 'seeded for the export', ?, 0, 0)",
             (bytes([1, i // 256, i % 256]) + bytes(13), f"Exported category {i}", i)) for i in range(600)]
    source.create_database(rows)
    with run.session(source, args=["--route", "/settings"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(s.find("push button", "Full Export", timeout=20, showing=False))
        s.wait_for_text("Export saved to file", timeout=30)
        s.wait_for_text("File: ", timeout=5)
        s.screenshot("full-export.png")
        s.close_window()
        s.wait_exit()
    files = glob.glob(os.path.join(source.home, "Downloads", "kestrova_export_*.json"))
    e2e.check(len(files) == 1, f"the export wrote {files!r}")
    with open(files[0], encoding="utf-8") as f:
        document = json.load(f)
    e2e.check(len(document["planCategories"]) == 600, "the export does not hold the seeded categories")

    # The pasted text: the export's document cut down to two of its categories.
    small = {key: [] for key in document}
    small["planCategories"] = document["planCategories"][:2]
    text = json.dumps(small, separators=(",", ":"), ensure_ascii=True)

    target = run.profile()
    target.write_preferences({"intro_done": True, "settings_theme_mode": 2})
    target.create_database()
    with run.session(target) as s:
        s.find("frame", "Kestrova", timeout=30)
        # Settings is pushed from the drawer over My Day, whose drawer then lists the import.
        s.press(s.find("push button", "Open navigation menu", timeout=20))
        s.press(s.find("push button", "Settings", timeout=10))
        s.press(s.find("push button", "Full Import", timeout=20, showing=False))
        dialog = s.find("dialog", "Import", timeout=10)
        s.type_text(text, s.find("text", "Paste a full-data export (JSON) here", root=dialog))
        s.screenshot("full-import-dark.png")
        s.press(s.find("push button", "Import", root=dialog))
        # Replacing data asks first; the answer names what was imported.
        question = s.find("dialog", "Import all data?", timeout=10)
        s.press(s.find("push button", "Import", root=question))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import", showing=True), 20, "the import dialog closed")
        s.wait_for_text("Imported 0 tasks, 0 plans, 2 categories", timeout=10)
        names = sorted(r[0] for r in s.query("SELECT name FROM plan_categories WHERE deleted = 0"))
        e2e.check(names == ["Exported category 0", "Exported category 1"], f"the imported categories are {names!r}")
        s.key("Escape")
        s.press(s.find("push button", "Open navigation menu", timeout=20))
        for name in ("Exported category 0", "Exported category 1"):
            s.find("push button", name, timeout=20)
        s.screenshot("drawer-after-import-dark.png")
        s.close_window()
        s.wait_exit()

    # A category in sync conflict here keeps its own name through the import, and the report
    # says one entry was left so.
    conflicted = run.profile()
    conflicted.write_preferences({"intro_done": True, "settings_theme_mode": 2})
    first = small["planCategories"][0]
    conflicted.create_database([(
        "INSERT INTO plan_categories (uuid, updated_at, created_at, name, desc, seq, closed, deleted, sync_status,"
        " enable_sync) VALUES (?, 0, 0, 'Renamed here', '', 0, 0, 0, 'conflict', 1)",
        (base64.b64decode(first["uuid"]),))])
    with run.session(conflicted, args=["--route", "/settings"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(s.find("push button", "Full Import", timeout=20, showing=False))
        dialog = s.find("dialog", "Import", timeout=10)
        s.type_text(text, s.find("text", "Paste a full-data export (JSON) here", root=dialog))
        s.press(s.find("push button", "Import", root=dialog))
        question = s.find("dialog", "Import all data?", timeout=10)
        s.press(s.find("push button", "Import", root=question))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import", showing=True), 20, "the import dialog closed")
        s.wait_for_text("1 entry is in sync conflict and kept the values of this device.", timeout=10)
        s.screenshot("import-left-in-conflict-dark.png")
        rows = sorted(s.query("SELECT name, sync_status FROM plan_categories WHERE deleted = 0"))
        e2e.check(rows == [("Exported category 1", "applied"), ("Renamed here", "conflict")],
                  f"after the import the categories are {rows!r}")
        s.close_window()
        s.wait_exit()


e2e.main(scenario)
