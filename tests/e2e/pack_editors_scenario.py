"""The plan and variable editors of a plan package, as a user reaches them from its page.

A plan card opens "Plan" in YAML with the menu item "Form"; "{% if %}" is appended before the
caret was placed and marks the title " *"; a chip replaces the selected text; "Fill missing keys"
puts id after comment and "Remove null keys" then leaves desc, trigger, tag, off, assign,
comment and id; the "Triggers" chip puts a weekly trigger at the caret, as an item of the
entry's trigger list; "Form" shows the rendered plan and a tag added there
appears in the YAML; Save updates the card and Delete removes it; a
new Integer variable with default 42 reads "Integer · Default: 42" and the var_name " x" is
refused. Screenshots in light and dark."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

# One line: typed keys carry no line feeds.
PACK_YAML = ('{name: Study, package_version: "1.0.0", plans: ['
             '{id: 1, desc: Read, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}, '
             '{id: 2, desc: Write, trigger: [{pattern: DateRP, every: [day]}], tag: [study]}]}')


# The weekday tokens of a stored trigger, Monday first.
WEEKDAYS = ("Mon", "Tues", "Wed", "Thur", "Fri", "Sat", "Sun")


def preferences(clock, mode):
    return {"intro_done": True, "settings_theme_mode": mode, **clock.preferences(),
            "settings_auto_generate_tasks": False}


def control(s, name, root=None):
    def found():
        nodes = [n for n in s.find_all(None, name, root=root, showing=True) if n.getRoleName() != "label"]
        return nodes[0] if nodes else None
    return e2e.wait_until(found, 15, f"the control {name!r}")


def frame_menu(s, label):
    s.press(control(s, "More actions"))
    s.press(s.find("menu item", label, timeout=10))


def yaml_text(s):
    node = control(s, "YAML")
    text = node.queryText()
    return text.getText(0, -1)


def yaml_keys(s):
    # The top-level keys as the editor writes them (one "key:" per unindented line); a YAML
    # 1.1 reader would turn the key "off" into a flag.
    return [m.group(1) for m in re.finditer(r"^([A-Za-z_]+):", yaml_text(s), re.M)]


def named_like(s, role, prefix, root=None):
    def one():
        found = [n for n in s.find_all(role, None, root=root, showing=True) if (n.name or "").startswith(prefix)]
        return found[0] if len(found) == 1 else None
    return e2e.wait_until(one, 10, f"a {role} named {prefix!r}...")


def trigger_editor(s):
    """The trigger dialog (the kind menu has the same title, but no Save)."""
    def one():
        for d in s.find_all("dialog", "Add Trigger", showing=True):
            if s.find_all("push button", "Save", root=d, showing=True):
                return d
        return None
    return e2e.wait_until(one, 10, "the trigger dialog")


def stored_plans(s):
    rows = s.query("SELECT plans_json FROM plan_packages")
    return json.loads(rows[0][0]) if rows else []


def scenario(run):
    profile = run.profile()
    profile.write_preferences(preferences(run.clock, 1))
    with run.session(profile, args=["--route", "/plan-packs"], clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(control(s, "More"))
        s.press(s.find("menu item", "New Plan Pack", timeout=10))
        sheet = s.find("dialog", "New Plan Pack", timeout=10)
        s.type_text("Study", s.find("text", "Name", root=sheet, timeout=10))
        s.press(s.find("push button", "Add", root=sheet, timeout=5))
        s.press(control(s, "Study"))
        s.wait_for_text("Edit Plan Pack", timeout=10)
        frame_menu(s, "Import Plan Pack")
        dialog = s.find("dialog", "Import Plan Pack", timeout=10)
        s.type_text(PACK_YAML, s.find("text", None, root=dialog, timeout=10))
        s.press(s.find("push button", "Import", root=dialog, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Import Plan Pack", showing=True), 10, "the import to close")

        # The card opens the text of its entry; the menu offers the form.
        s.press(control(s, "Write"))
        s.wait_for_text("Plan", timeout=10)
        e2e.check("desc: Write" in yaml_text(s), f"the text: {yaml_text(s)!r}")
        s.press(control(s, "More actions"))
        s.find("menu item", "Form", timeout=10)
        s.key("Escape")
        opened = yaml_text(s)
        s.press(control(s, "{% if %}"))
        e2e.wait_until(lambda: yaml_text(s) == opened + "{% if %}{% else %}{% endif %}" or None, 10,
                       "the snippet appended")
        s.wait_for_text("Plan *", timeout=10)
        s.screenshot("pack-plan-yaml-light.png")
        # A selection is replaced by the chip's text.
        s.focus(control(s, "YAML"))
        s.key("ctrl+a")
        s.press(control(s, "Insert braces {{}}"))
        e2e.wait_until(lambda: yaml_text(s) == "{{}}" or None, 10, "the selection replaced")
        s.focus(control(s, "YAML"))
        s.key("ctrl+a", "BackSpace")
        s.type_text("{desc: Written, trigger: [{pattern: DateRP, every: [day]}], id: 2}")
        e2e.wait_until(lambda: "desc: Written" in yaml_text(s) or None, 10, "the typed text")

        frame_menu(s, "Fill missing keys")
        e2e.wait_until(lambda: yaml_keys(s)[-2:] == ["comment", "id"] or None, 10, "id after comment")
        frame_menu(s, "Remove null keys")
        e2e.wait_until(lambda: yaml_keys(s) == ["desc", "trigger", "tag", "off", "assign", "comment", "id"] or None,
                       10, "the null keys removed")
        # The caret at the start of the list's first item: the new trigger goes in before it.
        s.focus(control(s, "YAML"))
        s.key("ctrl+Home", "Down", "Down", "Home")
        before = yaml_text(s)
        e2e.check(before.split("\n")[1] == "trigger:", f"the text: {before!r}")
        s.press(control(s, "Triggers"))
        menu = s.find_dialog("Add Trigger", timeout=10)
        s.press(named_like(s, "push button", "Weekly", root=menu))
        s.press(s.find("push button", "Save", root=trigger_editor(s), timeout=5))
        e2e.wait_until(lambda: yaml_text(s).count("\n  - pattern: ") == 2 or None, 10, "the weekly trigger in the text")
        after = yaml_text(s).split("\n")
        e2e.check(after[1] == "trigger:" and after[2].startswith("  - "), f"the text: {after!r}")
        e2e.check(yaml_keys(s) == ["desc", "trigger", "tag", "off", "assign", "comment", "id"],
                  f"the keys after the trigger: {yaml_keys(s)!r}")
        s.screenshot("pack-plan-trigger-chip-light.png")
        frame_menu(s, "Form")
        s.wait_for_text("Triggers", timeout=10)
        s.screenshot("pack-plan-form-light.png")
        # A tag added in the form reaches the text.
        adds = e2e.wait_until(lambda: [n for n in s.find_all("push button", "Add to Tags", showing=True)], 10,
                              "the Tags row's add button")
        s.press(adds[-1])
        dialog = s.find("dialog", "Add", timeout=10)
        s.type_text("focus", s.find("text", "Tag", root=dialog, timeout=5))
        s.press(s.find("push button", "Confirm", root=dialog, timeout=5))
        e2e.wait_until(lambda: not s.find_all("dialog", "Add", showing=True), 10, "the tag dialog to close")
        frame_menu(s, "YAML")
        e2e.wait_until(lambda: "tag:\n  - focus" in yaml_text(s) or None, 10, "the form's tag in the text")

        s.press(control(s, "Save"))
        s.wait_for_text("Edit Plan Pack *", timeout=10)
        s.wait_for_text("Written", timeout=10)
        s.press(control(s, "Read"))
        s.wait_for_text("Plan", timeout=10)
        s.press(control(s, "Delete Plan"))
        confirm = s.find("dialog", "Delete Plan", timeout=10)
        s.press(s.find("push button", "Delete", root=confirm, timeout=5))
        s.wait_for_text("Edit Plan Pack *", timeout=10)
        e2e.wait_until(lambda: not [t for t in s.texts() if t == "Read"] or None, 10, "the deleted card gone")

        # A variable: typed default and a refused name.
        s.press(control(s, "Add Variable"))
        s.press(control(s, "Variable Name"))
        s.wait_for_text("Variable", timeout=10)
        s.type_text(" x", control(s, "Variable Name"))
        s.type_text("42", control(s, "Default"))
        s.press(control(s, "Type"))
        s.press(e2e.wait_until(lambda: next(iter(s.find_all("menu item", "Integer", showing=True)), None), 10,
                               "the type Integer"))
        s.press(control(s, "Save"))
        s.wait_for_text("var_name must be a valid identifier", timeout=10)
        s.screenshot("pack-variable-light.png")
        s.focus(control(s, "Variable Name"))
        s.key("Home", "Delete")
        s.press(control(s, "Save"))
        s.wait_for_text("Edit Plan Pack *", timeout=10)
        # The row's name is its title; its details line is checked in the screenshot and store.
        control(s, "x")
        s.screenshot("pack-variable-row-light.png")

        s.press(control(s, "Save"))
        e2e.wait_until(lambda: [p.get("desc") for p in stored_plans(s)] == ["Written"] or None, 10,
                       "the package saved with the edited plan only")
        # The weekly one (every on the weekday of the calendar date in the program's zone, from
        # that date) first, where the caret was, then the old one.
        day = run.clock.date()
        weekday = WEEKDAYS[day.weekday()]
        triggers = stored_plans(s)[0].get("trigger", [])
        everies = [t.get("every") for t in triggers]
        e2e.check(len(everies) == 2 and everies[0] in (weekday, [weekday]) and everies[1] in ("day", ["day"])
                  and triggers[0].get("from") == day.isoformat(),
                  f"stored triggers: {triggers!r}")
        variables = json.loads(s.query("SELECT variables_json FROM plan_packages")[0][0])
        e2e.check([(v["var_name"], v["type"], v["default"]) for v in variables] == [("x", "integer", 42)],
                  f"stored variables: {variables!r}")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())

    profile.write_preferences(preferences(run.clock, 2))
    with run.session(profile, args=["--route", "/plan-packs"], clock=run.clock) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.press(control(s, "Study"))
        s.press(control(s, "Written"))
        s.wait_for_text("Plan", timeout=10)
        s.screenshot("pack-plan-yaml-dark.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


e2e.main(scenario)
