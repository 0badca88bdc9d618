"""Screens a keyboard-and-mouse user reaches, on Monday 14 December 2026 (the program's clock is
moved there with libfaketime), in light and dark:

- a plan's More menu opened from the coloured bar of its page: the entries are inside the window
  (right edge at most the window's);
- My Day with the bundled background image, the image showing through the task list (pixels of
  the screenshot below the rows are not the plain surface);
- the Transfer Amount choice of a balance transfer: its two entries in the dialog's body, no
  buttons; Transfer All moves the balance and the open account page shows the new balance;
- the clipping category editor with its Name and Seq captions and the Deduplicate switch;
- the quick-add sheet (--quick-add): its small window and the New Task sheet over it wholly on
  the screen, frames included.
Each dialog is transient for the main window (WM_TRANSIENT_FOR), a dialog window, and has a title
bar of its own with only a close button (the New Task sheet's bar: Cancel, the title and Add, no
close button), the window manager's frame (with its minimise and maximise buttons) left off.
Screenshots in the artifacts folder."""
import datetime
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402
from dialog_windows import body_buttons, check_belongs, frame_extents  # noqa: E402

NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
DAY = "2026-12-14"


def clock_env():
    offset = int((NOW - datetime.datetime.now(datetime.timezone.utc)).total_seconds())
    return {"TZ": "UTC", "LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME": f"{offset:+d}"}


def preferences(mode):
    return {"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC", "settings_locale": "en",
            "settings_auto_generate_tasks": False,
            "settings_background_image": "assets/images/sorvane-day-beach-unsplash.jpg",
            "settings_background_image_dark": "assets/images/teluvio-night-light-unsplash.jpg"}


def seeded(run, mode):
    profile = run.profile()
    profile.write_preferences(preferences(mode))
    source, target, category = os.urandom(16), os.urandom(16), os.urandom(16)
    insert = ("INSERT INTO task_progress_situations (uuid, updated_at, created_at, name, desc, duration, times, "
              "mode, seq, deleted) VALUES (?, 0, 0, ?, '', ?, 0, 'time', ?, 0)")
    profile.create_database([
        (insert, (source, "Reading", 30 * 60 * 1000, 1024)),
        (insert, (target, "Writing", 0, 2048)),
        ("INSERT INTO clipping_categories (uuid, updated_at, created_at, name, rules) VALUES (?, 0, 0, 'Quotes', '[]')",
         (category,)),
    ])
    plan = profile.add_plans([e2e.plan_json("Stretch")])[0]
    profile.add_tasks([{"content": "Morning run", "date": DAY, "seq": 1024},
                       {"content": "Water the plants", "date": DAY, "seq": 2048}])
    return profile, plan, source, category


def url_id(raw):
    import base64
    return base64.urlsafe_b64encode(raw).decode().rstrip("=")


def extents(node):
    import pyatspi
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def window_frame(s, title="Kestrova"):
    wid = e2e.wait_until(lambda: s.window_ids(title), 10, f"a visible window {title!r}")[0]
    out = s.x(["xdotool", "getwindowgeometry", "--shell", wid]).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def more_menu(s, mode_name, plan):
    # A real click: a menu popped up without a pointer event has no grab to close it by.
    s.click(s.find("toggle button", "More actions", timeout=20))
    item = e2e.wait_until(lambda: s.find_all("menu item", None, showing=True), 10, "the menu entries")[0]
    x, y, w, h = window_frame(s)
    box = extents(item)
    s.screenshot(f"plan-more-menu-{mode_name}.png")
    e2e.check(box.x + box.width <= x + w + 2, f"the menu ends at {box.x + box.width}, the window at {x + w}")
    e2e.check(box.x >= x, f"the menu starts at {box.x}, left of the window at {x}")
    s.key("Escape")


def image_shows(s, name):
    """Whether a column of the body's lower half, left of the add bar, holds many colours, as
    the photo's sky and sand do, unlike the plain surface."""
    path = s.screenshot(name)
    x, y, w, h = window_frame(s)
    top = y + h * 45 // 100
    out = subprocess.run(["convert", path, "-crop", f"1x{h * 45 // 100}+{x + w // 10}+{top}", "-depth", "8", "txt:-"],
                         capture_output=True, text=True).stdout
    colours = {line.split()[2] for line in out.splitlines()[1:] if len(line.split()) > 2}
    return len(colours) > 20


def transfer(s, mode_name):
    s.press(s.find("push button", "Balance Transfer", timeout=15))
    s.click(s.find("list item", "Writing", timeout=10))
    dialog = s.find("dialog", "Transfer Amount", timeout=10)
    s.find("list item", "Transfer All", root=dialog, timeout=5)
    s.find("list item", "Specify Manually", root=dialog, timeout=5)
    e2e.check(not body_buttons(s, dialog), "the Transfer Amount dialog has buttons")
    check_belongs(s, "Transfer Amount", "the Transfer Amount dialog")
    s.screenshot(f"transfer-amount-{mode_name}.png")
    s.click(s.find("list item", "Transfer All", root=dialog))
    confirm = s.find("dialog", "Balance Transfer", timeout=10)
    s.press(s.find("push button", "Confirm", root=confirm, timeout=5))
    e2e.wait_until(lambda: [r[0] for r in s.query("SELECT duration FROM task_progress_situations ORDER BY seq")]
                   == [0, 30 * 60 * 1000], 10, "the balance to move")
    # The open page shows the stored result without being opened again.
    s.wait_for_text("0s", timeout=10)


def one_mode(run, mode, mode_name):
    profile, plan, source, category = seeded(run, mode)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Morning run", timeout=20)
        e2e.check(image_shows(s, f"my-day-background-{mode_name}.png"), "My Day shows no background image")
        s.find("list item", "Morning run", timeout=5)
        s.close_window()
        s.wait_exit()
    with run.session(profile, args=["--route", f"/plan/{plan}/edit"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        more_menu(s, mode_name, plan)
        s.close_window()
    with run.session(profile, args=["--route", f"/progress/{url_id(source)}"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        transfer(s, mode_name)
        s.screenshot(f"account-after-transfer-{mode_name}.png")
        s.close_window()
    with run.session(profile, args=["--route", f"/clippings/category/{url_id(category)}"], env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.click(s.find("push button", "More", timeout=20))
        s.press(s.find("menu item", "Edit Category", timeout=10))
        s.find("text", "Name", timeout=15)
        s.find("label", "Seq", timeout=5)
        s.find("label", "Deduplicate", timeout=5)
        s.screenshot(f"clipping-category-editor-{mode_name}.png")
        s.close_window()
    with run.session(profile, args=["--quick-add"], env=clock_env()) as s:
        s.find("frame", "Quick Add", timeout=30)
        s.wait_for_text("New Task", timeout=15)
        sheet = check_belongs(s, "New Task", "the quick-add sheet", close=False)
        s.screenshot(f"quick-add-{mode_name}.png")
        windows = e2e.wait_until(lambda: s.window_ids("Quick Add"), 10, "the quick-add window")
        # Each window with its frame, the title bar the window manager draws included.
        for wid in windows + [sheet]:
            geometry = s.x(["xdotool", "getwindowgeometry", "--shell", wid]).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            left, right, top, bottom = frame_extents(s, wid)
            x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
            e2e.check(x >= 0 and y >= 0 and x + w <= 1600 and y + h <= 1000,
                      f"a quick-add window lies at {x},{y} {w}x{h} with its frame, not wholly on the 1600x1000 screen")


def scenario(run):
    one_mode(run, 1, "light")
    one_mode(run, 2, "dark")


e2e.main(scenario)
