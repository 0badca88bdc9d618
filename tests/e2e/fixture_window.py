"""A small GTK window the helper's own scenario drives: a text field, a button that shows what
was typed, and a check button. It prints each action so the scenario can compare."""
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title="Fixture")
window.set_default_size(400, 200)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
entry = Gtk.Entry()
entry.get_accessible().set_name("Name field")
save = Gtk.Button(label="Save")
shown = Gtk.Label(label="Nothing saved")
done = Gtk.CheckButton(label="Done")


def on_save(_button):
    shown.set_text("Saved: " + entry.get_text())
    print("saved " + entry.get_text(), flush=True)


save.connect("clicked", on_save)
done.connect("toggled", lambda b: print(f"done {b.get_active()}", flush=True))
for w in (entry, save, shown, done):
    box.pack_start(w, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
