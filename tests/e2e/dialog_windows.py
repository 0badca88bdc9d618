"""What the scenarios check of a dialog's window on the desktop: that it belongs to the main window
and offers only what a dialog offers."""
import kestrova_e2e as e2e


def frame_extents(s, wid):
    """The window manager's frame around the window: left, right, top, bottom."""
    out = s.x(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"]).stdout
    e2e.check("=" in out, f"the window manager gives no frame extents: {out.strip()}")
    return [int(v) for v in out.split("=", 1)[1].split(",")]


def check_belongs(s, title, what, close=True):
    """The dialog window titled `title` is transient for another window, a dialog window, and
    offers no minimise or maximise button: the window manager draws no frame round it (openbox
    would put both buttons in one) and its own title bar has only the close button, or, for a
    sheet whose bar holds Cancel and its action (`close` false), none at all."""
    wid = e2e.wait_until(lambda: s.window_ids(title), 10, f"a visible window {title!r}")[0]
    transient = s.x(["xprop", "-id", wid, "WM_TRANSIENT_FOR"]).stdout
    e2e.check("window id" in transient, f"{what} is not transient for the main window: {transient.strip()}")
    kind = s.x(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"]).stdout
    e2e.check("_NET_WM_WINDOW_TYPE_DIALOG" in kind, f"{what} is no dialog window: {kind.strip()}")
    e2e.check(frame_extents(s, wid) == [0, 0, 0, 0], f"the window manager frames {what} with its buttons")
    dialog = s.find("dialog", title, timeout=5)
    names = [b.name for b in s.find_all("push button", None, root=dialog, showing=True)]
    if close:
        e2e.check("Close" in names, f"{what} has no close button: {names!r}")
    else:
        e2e.check("Close" not in names and "Cancel" in names, f"{what} offers {names!r}, not Cancel alone")
    e2e.check(not {"Minimize", "Maximize", "Restore"} & set(names), f"{what} offers {names!r}")
    return wid


def body_buttons(s, dialog):
    """The dialog's buttons besides its title bar's close button."""
    return [b for b in s.find_all("push button", None, root=dialog, showing=True) if b.name != "Close"]
