#!/usr/bin/python3
# A GTK 3 window that takes file drops and prints each dropped path: a drop target of another toolkit
# for the real-host check's drag-out test.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

window = Gtk.Window(title="virl-drop-target")
window.set_default_size(400, 300)
area = Gtk.Label(label="drop here")
window.add(area)
area.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY)
area.drag_dest_add_uri_targets()


def received(_widget, _context, _x, _y, data, _info, _time):
    for uri in data.get_uris():
        print(GLib.filename_from_uri(uri)[0], flush=True)


area.connect("drag-data-received", received)
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("ready", flush=True)
Gtk.main()
sys.exit(0)
