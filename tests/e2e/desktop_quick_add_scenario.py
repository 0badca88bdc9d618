"""The desktop quick add with the real program, in light and dark mode. `kestrova --quick-add`
with no main window running shows only the small "Quick Add" window (no main window, no route
pages), keeps the main window's stored geometry, and ends with status 0 when the window closes.
While a main window of the same profile runs, `kestrova --quick-add` hands the request to it over
the session bus and ends at once with status 0, without a window of its own; the main window
opens the small window beside itself, and closing that leaves the main window running. A task
that another process added (with the quick-add time stamp) while the main window ran shows in
its list once the window is back in front; one typed into the small window's sheet shows there
at once; one typed with no main window running is listed by a main window started later."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

ADD_HINT = "What needs to be done?"
GEOMETRY = {"window_width": 1000, "window_height": 700, "window_x": 40, "window_y": 30}


def stored_preferences(profile):
    with open(e2e.preferences_path(profile.home), encoding="utf-8") as f:
        return json.load(f)


def stamp_quick_add(profile, clock):
    """What a quick-add process on `clock` leaves in the preference file, written as the store
    writes it."""
    path = e2e.preferences_path(profile.home)
    values = stored_preferences(profile)
    values["lastWidgetUpdateTs"] = int(clock.time() * 1000)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        json.dump(values, f)
    os.replace(path + ".tmp", path)


def scenario(run):
    for mode, theme in ((1, "light"), (2, "dark")):
        profile = run.profile()
        profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, **GEOMETRY})

        # No main window: the process shows the small window and nothing else.
        with run.session(profile, args=["--quick-add"]) as alone:
            alone.find("frame", "Quick Add", timeout=30)
            e2e.wait_until(lambda: alone.window_ids("Quick Add"), 10, "the small window on screen")
            alone.wait_for_text("A new task for")
            # The small window and the sheet over it; no main window.
            e2e.check(len(alone.window_ids(None)) <= 2 and not alone.window_ids("Kestrova"),
                      f"the quick-add process shows {len(alone.window_ids(None))} windows")
            e2e.check(not alone.find_all("frame", "Kestrova"), "the quick-add process shows a main window")
            width, height = alone.window_size("Quick Add")
            e2e.check(width < 800 and height < 600, f"the quick-add window is {width}x{height}, not small")
            alone.screenshot(f"quick-add-alone-{theme}.png")
            # Dismissing the sheet ends the window (the window's own close waits for the modal sheet).
            alone.wait_for_text("New Task")
            alone.key("Escape")
            status = alone.wait_exit()
            e2e.check(status == 0, f"closing the quick-add window ended with status {status}:\n{alone.log()}")
        kept = {k: stored_preferences(profile).get(k) for k in GEOMETRY}
        e2e.check(kept == GEOMETRY, f"the quick-add window changed the main window's geometry: {kept}")

        # A main window runs: the request goes to it and the second process ends without a window.
        with run.session(profile) as main:
            main.find("frame", "Kestrova", timeout=30)
            main.wait_for_log("Owning the quick-add name", timeout=15)
            with run.session(profile, args=["--quick-add"]) as request:
                status = request.wait_exit(15)
                e2e.check(status == 0, f"the forwarded quick add ended with status {status}:\n{request.log()}")
                e2e.check("The quick add went to the running main window" in request.log(),
                          "the quick-add process did not hand over:\n" + request.log())
            main.find("frame", "Quick Add", timeout=15)
            e2e.wait_until(lambda: main.window_ids("Quick Add"), 10, "the main window's small window on screen")
            e2e.check(main.window_ids("Kestrova"), "the main window went away")
            main.wait_for_text("A new task for")
            main.screenshot(f"quick-add-from-main-{theme}.png")
            main.wait_for_text("New Task")
            main.key("Escape")
            e2e.wait_until(lambda: not main.window_ids("Quick Add"), 10, "the small window to close")
            e2e.check(main.running() and main.window_ids("Kestrova"), "closing the small window ended the program")
            main.close_window()
            status = main.wait_exit()
            e2e.check(status == 0, f"the main window ended with status {status}:\n{main.log()}")


    clock = run.clock
    profile = run.profile()
    profile.write_preferences({"intro_done": True, **clock.preferences()})
    with run.session(profile, clock=clock) as main:
        main.find("frame", "Kestrova", timeout=30)
        main.wait_for_text("No tasks for today", timeout=20)
        main.wait_for_log("Owning the quick-add name", timeout=15)
        profile.add_tasks([{"content": "Buy milk", "date": clock.today().isoformat()}])
        stamp_quick_add(profile, clock)
        # Away from the main window and back: the small window takes the focus, then gives it back.
        with run.session(profile, args=["--quick-add"], clock=clock) as request:
            e2e.check(request.wait_exit(15) == 0, "the forwarded quick add failed:\n" + request.log())
        e2e.wait_until(lambda: main.window_ids("Quick Add"), 10, "the small window on screen")
        main.wait_for_text("New Task")
        main.key("Escape")
        e2e.wait_until(lambda: not main.window_ids("Quick Add"), 10, "the small window to close")
        main.x(["xdotool", "windowactivate", "--sync", main.window_ids("Kestrova")[0]])
        main.wait_for_text("Buy milk", timeout=15)
        main.screenshot("listed-after-focus.png")

        # Typed into the real sheet of the small window the main window opened: the task is in
        # the main window's list as soon as it is added.
        with run.session(profile, args=["--quick-add"], clock=clock) as request:
            e2e.check(request.wait_exit(15) == 0, "the forwarded quick add failed:\n" + request.log())
        e2e.wait_until(lambda: main.window_ids("Quick Add"), 10, "the small window on screen")
        main.wait_for_text("New Task")
        main.type_text("Buy eggs", main.find("text", ADD_HINT))
        main.press(main.find("push button", "Add"))
        e2e.wait_until(lambda: not main.window_ids("Quick Add"), 10, "the small window to close after Add")
        main.wait_for_text("Buy eggs", timeout=15)
        rows = main.query("SELECT COUNT(*) FROM independent_tasks WHERE content = 'Buy eggs' AND deleted = 0")
        e2e.check(rows[0][0] == 1, f"the quick-added task is stored {rows[0][0]} times")
        main.close_window()
        e2e.check(main.wait_exit() == 0, "the main window did not end cleanly")

    # No main window: the task typed into the small window's sheet is stored, and a main window
    # started afterwards lists it.
    with run.session(profile, args=["--quick-add"], clock=clock) as alone:
        alone.wait_for_text("New Task", timeout=30)
        alone.type_text("Buy bread", alone.find("text", ADD_HINT))
        alone.press(alone.find("push button", "Add"))
        status = alone.wait_exit(15)
        e2e.check(status == 0, f"the quick-add window ended with status {status} after Add:\n{alone.log()}")
    with run.session(profile, clock=clock) as later:
        later.find("frame", "Kestrova", timeout=30)
        later.wait_for_text("Buy bread", timeout=20)
        later.screenshot("listed-after-quick-add-alone.png")
        later.close_window()
        e2e.check(later.wait_exit() == 0, "the later main window did not end cleanly")


e2e.main(scenario)
