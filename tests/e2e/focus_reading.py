"""Reading the keyboard focus from the accessibility tree, for the keyboard scenarios: which node
holds it, walking it with keys until it lands on a named control, and the item an open menu
stands on."""
import kestrova_e2e as e2e


def focused(s):
    """The node that holds the keyboard focus in the program, or None. Only showing nodes are
    walked: a focused control always shows, and the hidden parts of a page are most of its tree."""
    import pyatspi
    app = s.application()
    app.clear_cache()
    stack = [app]
    while stack:
        node = stack.pop()
        try:
            states = node.getState()
            if node is not app and not states.contains(pyatspi.STATE_SHOWING):
                continue
            if states.contains(pyatspi.STATE_FOCUSED):
                return node
            count = node.childCount
        except Exception:
            continue
        for i in reversed(range(count)):
            child = node.getChildAtIndex(i)
            if child is not None:
                stack.append(child)
    return None


def describe(node):
    return f"{node.getRoleName()} {node.name!r}" if node is not None else "nothing"


def same(a, b):
    return a is not None and b is not None and a.getRoleName() == b.getRoleName() and a.name == b.name and \
        a.getIndexInParent() == b.getIndexInParent() and a.parent.name == b.parent.name


def named_focus(s, where, timeout=10, name=None):
    """Waits until a named control holds the focus (the one named `name` when given) and returns
    it; fails with what held it otherwise."""
    last = []

    def ready():
        node = focused(s)
        last[:] = [node]
        if node is None or not node.name:
            return None
        return node if name is None or node.name == name else None
    try:
        return e2e.wait_until(ready, timeout, f"a named control to hold the focus {where}")
    except e2e.ScenarioFailure:
        raise e2e.ScenarioFailure(f"{where}: the focus is on {describe(last[0] if last else None)}"
                                  + (f", not on {name!r}" if name else "")) from None


def press_and_wait(s, key, was):
    """Presses `key` and returns the node the focus moved to (failing when it stays)."""
    s.key(key)

    def moved():
        now = focused(s)
        return now if now is not None and not same(now, was) else None
    return e2e.wait_until(moved, 5, f"the focus to leave {describe(was)} on {key}")


def walk_to(s, matches, where, key="Tab", limit=60):
    """Presses `key` until the focused node `matches` (a name, or a test on the node) and returns
    it. Every stop on the way must be a named control."""
    test = matches if callable(matches) else (lambda n: n.name == matches)
    node = named_focus(s, where)
    seen = []
    for _ in range(limit):
        if test(node):
            return node
        node = press_and_wait(s, key, node)
        seen.append(describe(node))
        e2e.check(bool(node.name), f"{where}: {key} stopped on an unnamed {describe(node)} (after {seen!r})")
    raise e2e.ScenarioFailure(f"{where}: {key} never reached {matches!r}; it stopped on {seen!r}")


def selected_item(s):
    """The item of the open menu that the keyboard stands on: the toolkit's menus tell a screen
    reader by the item's "selected" state (the menu holds the keyboard, the window keeps its
    focused control)."""
    import pyatspi
    for n in s.find_all("menu item", showing=True):
        try:
            if n.getState().contains(pyatspi.STATE_SELECTED):
                return n
        except Exception:
            continue
    return None


def choose(s, item, label):
    """Walks the open menu with Down from `item` to `label` and chooses it with Enter."""
    for _ in range(6):
        if item.name == label:
            s.key("Return")
            return
        was = item.name
        s.key("Down")
        item = e2e.wait_until(lambda: (lambda n: n if n is not None and n.name != was else None)(selected_item(s)), 5,
                              f"Down to leave {was!r} in the menu")
    raise e2e.ScenarioFailure(f"Down never reached {label!r} in the menu")
