"""Clippings as a user keeps them in the main window: "Add Category" from the empty home, the
rule word milk set in the category editor, a new clipping "buy milk" filed there by itself, a batch
import of five lines ("Added 5 clippings") and a paste over the import's bound refused, reordering from a row's menu, Delete, Restore (with
"Show Deleted" on) and Del Forever, "Export to Clipboard" read back from the display, and "Clear".
Screenshots of the home, the category page, the dialogs and the editor, in light and dark."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

BATCH = ["Read a chapter", "Call mum", "Water plants", "Pay rent", "Walk the dog"]
ESSAYS = "Essays https://127.0.0.1:9/essays"


def field_text(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def stored(s):
    """(content, category name or None, deleted) of every clipping, in key order."""
    return s.query("SELECT i.content, c.name, i.deleted FROM clipping_items i "
                   "LEFT JOIN clipping_categories c ON c.uuid = i.category_id ORDER BY i.seq")


def live_in(s, name):
    return [row[0] for row in stored(s) if row[1] == name and not row[2]]


def press_any(s, name, timeout=10):
    """Presses the first shown button of that name (the empty home shows a second one)."""
    found = []
    e2e.wait_until(lambda: found.extend(s.find_all("push button", name, showing=True)) or found, timeout,
                   f"a push button named {name!r}")
    s.press(found[0])


def menu_item(s, label):
    return s.find("menu item", label, timeout=10)


def page_menu(s, label):
    s.press(s.find("push button", "More", timeout=10))
    s.press(menu_item(s, label))


def row_menu(s, content, label):
    s.click(s.find("list item", content, timeout=10), button=3)
    item = menu_item(s, label)
    s.press(item)


def add_category(s, name, shot=None):
    press_any(s, "Add Category", timeout=20)
    sheet = s.find("dialog", "Add Category", timeout=10)
    s.type_text(name, s.find("text", "Name", root=sheet, timeout=10))
    if shot:
        s.screenshot(shot)
    s.press(s.find("push button", "Add", root=sheet, timeout=5))
    s.find("push button", name + ", 0", timeout=15)


def new_clipping(s, content, shot=None):
    press_any(s, "New Clipping")
    dialog = s.find("dialog", "New Clipping", timeout=10)
    field = s.find("text", "Content", root=dialog, timeout=10)
    s.type_text(content, field)
    e2e.wait_until(lambda: field_text(field) == content, 5, f"the content field to hold {content!r}")
    if shot:
        s.screenshot(shot)
    return dialog


def set_rule_word(s, word):
    page_menu(s, "Edit Category")
    rules = s.find("text", "Auto category rules", timeout=15)
    s.type_text(word, rules)
    e2e.wait_until(lambda: field_text(rules) == word, 5, "the rules field to hold the word")
    s.press(s.find("push button", "Save", timeout=5))
    e2e.wait_until(lambda: s.query("SELECT rules FROM clipping_categories")[0][0] == '["%s"]' % word, 10,
                   "the rule word stored")


def light_run(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1})
    with run.session(profile, args=["--route", "/clippings"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("No clippings yet.", timeout=20)
        e2e.check(len(s.find_all("push button", "New Clipping", showing=True)) == 2,
                  "the empty home offers New Clipping in its body and as the add button")
        s.screenshot("home-empty-light.png")

        add_category(s, "Groceries", shot="add-category-light.png")
        s.press(s.find("push button", "Groceries, 0", timeout=10))
        s.wait_for_text("No clippings here yet.", timeout=15)
        set_rule_word(s, "milk")
        s.screenshot("category-empty-light.png")
        s.press(s.find("push button", "Back", timeout=10))

        # On the home, the rule files the clipping while it is typed.
        dialog = new_clipping(s, "buy milk", shot="new-clipping-light.png")
        s.press(s.find("push button", "Add", root=dialog, timeout=5))
        e2e.wait_until(lambda: live_in(s, "Groceries") == ["buy milk"], 10, "buy milk filed under Groceries")
        s.find("push button", "Groceries, 1", timeout=10)

        s.press(s.find("push button", "Groceries, 1", timeout=10))
        s.find("list item", "buy milk", timeout=15)
        press_any(s, "New Clipping")
        dialog = s.find("dialog", "New Clipping", timeout=10)
        s.press(s.find("push button", "Batch import", root=dialog, timeout=5))
        lines = s.find("text", "One clipping per line", timeout=10)
        s.focus(lines)
        for i, line in enumerate(BATCH):
            s.type_text(line)
            if i + 1 < len(BATCH):
                s.key("Return")
        e2e.wait_until(lambda: field_text(lines).split("\n") == BATCH, 10, "the five lines in the import field")
        s.press(s.find("push button", "Import", timeout=5))
        s.wait_for_text("Added 5 clippings", timeout=10)
        e2e.wait_until(lambda: live_in(s, "Groceries") == ["buy milk"] + BATCH, 10, "the five lines stored in order")
        s.find("list item", BATCH[-1], timeout=10)
        s.screenshot("category-light.png")

        # A paste beyond the import's bound is refused before the field holds it.
        press_any(s, "New Clipping")
        dialog = s.find("dialog", "New Clipping", timeout=10)
        s.press(s.find("push button", "Batch import", root=dialog, timeout=5))
        lines = s.find("text", "One clipping per line", timeout=10)
        huge = "A pasted line that is long enough to fill the field quickly\n" * 40000
        lines.queryEditableText().insertText(0, huge, len(huge))
        s.wait_for_text("This text is too long to import at once", timeout=20)
        e2e.check(field_text(lines) == "", "the refused paste is not in the field")
        s.screenshot("batch-import-refused-light.png")
        s.key("Escape")
        e2e.wait_until(lambda: not s.find_all("text", "One clipping per line"), 10, "the import dialog closed")
        e2e.check(live_in(s, "Groceries") == ["buy milk"] + BATCH, "nothing stored from the refused paste")

        # Reorder: the last row one up, then the first one down.
        row_menu(s, "Walk the dog", "Move up")
        e2e.wait_until(lambda: live_in(s, "Groceries")[-2:] == ["Walk the dog", "Pay rent"], 10, "Walk the dog moved up")
        row_menu(s, "buy milk", "Move down")
        e2e.wait_until(lambda: live_in(s, "Groceries")[:2] == ["Read a chapter", "buy milk"], 10, "buy milk moved down")

        # Delete, then Restore and Del Forever with the deleted rows shown.
        row_menu(s, "Call mum", "Delete")
        e2e.wait_until(lambda: "Call mum" not in live_in(s, "Groceries"), 10, "Call mum in the trash")
        row_menu(s, "Pay rent", "Delete")
        e2e.wait_until(lambda: "Pay rent" not in live_in(s, "Groceries"), 10, "Pay rent in the trash")
        s.press(s.find("push button", "Filter", timeout=10))
        popup = s.find("dialog", "Filter", timeout=10)
        s.press(s.find("check box", "Show Deleted", root=popup, timeout=10))
        s.press(s.find("push button", "Confirm", root=popup, timeout=5))
        s.find("list item", "Call mum", timeout=10)
        s.screenshot("show-deleted-light.png")
        row_menu(s, "Call mum", "Restore")
        e2e.wait_until(lambda: "Call mum" in live_in(s, "Groceries"), 10, "Call mum restored")
        row_menu(s, "Pay rent", "Del Forever")
        confirm = s.find("dialog", "Del Forever", timeout=10)
        s.screenshot("del-forever-light.png")
        s.press(s.find("push button", "Confirm", root=confirm, timeout=5))
        e2e.wait_until(lambda: all(row[0] != "Pay rent" for row in stored(s)), 10, "Pay rent removed for ever")

        # The export lists the live clippings in their order.
        page_menu(s, "Export to Clipboard")
        s.wait_for_text("Copied to clipboard", timeout=10)
        expected = "\n".join(live_in(s, "Groceries"))
        copied = s.read_clipboard()
        e2e.check(copied == expected, f"the clipboard holds {copied!r}, not {expected!r}")

        # The editor of a clipping.
        s.click(s.find("list item", "buy milk", timeout=10))
        s.find("push button", "Delete", timeout=10)
        s.screenshot("clipping-editor-light.png")
        s.press(s.find("push button", "Back", timeout=10))
        s.find("list item", "buy milk", timeout=10)

        page_menu(s, "Clear")
        confirm = s.find("dialog", "Clear", timeout=10)
        s.press(s.find("push button", "Confirm", root=confirm, timeout=5))
        e2e.wait_until(lambda: not live_in(s, "Groceries"), 10, "every clipping of Groceries in the trash")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())


def dark_run(run):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 2})
    with run.session(profile, args=["--route", "/clippings"]) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("No clippings yet.", timeout=20)
        s.screenshot("home-empty-dark.png")
        add_category(s, "Reading", shot="add-category-dark.png")
        dialog = new_clipping(s, "Loose note", shot="new-clipping-dark.png")
        s.press(s.find("push button", "Add", root=dialog, timeout=5))
        s.find("push button", "Uncategorized, 1", timeout=10)
        s.screenshot("home-dark.png")
        s.press(s.find("push button", "Reading, 0", timeout=10))
        s.wait_for_text("No clippings here yet.", timeout=15)
        # A link on this machine with nothing listening: the title fetcher that every new clipping
        # starts must not send the scenario's traffic off the machine.
        for content in (ESSAYS, "Poems"):
            dialog = new_clipping(s, content)
            s.press(s.find("push button", "Add", root=dialog, timeout=5))
            s.find("list item", content, timeout=10)
        s.screenshot("category-dark.png")
        s.click(s.find("list item", ESSAYS, timeout=10))
        s.find("push button", "Open link", timeout=10)
        s.screenshot("clipping-editor-dark.png")
        s.press(s.find("push button", "Back", timeout=10))
        page_menu(s, "Edit Category")
        s.find("text", "Auto category rules", timeout=15)
        s.screenshot("category-editor-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, s.log())


def scenario(run):
    light_run(run)
    dark_run(run)


e2e.main(scenario)
