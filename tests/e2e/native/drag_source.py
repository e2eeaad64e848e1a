#!/usr/bin/python3
"""A real X drag from another program, as a file manager makes one.

    drag_source.py --x X --y Y --end drop|leave|escape [--uri URI ...] [--text TEXT]

Shows a small GTK window offering the URIs as text/uri-list (or TEXT as text/plain), then moves
the pointer with XTest (xdotool): presses on the window, drags to (X, Y) in screen coordinates,
lingers there, and ends the drag: `drop` releases over (X, Y); `leave` goes back out and releases
over the source's own window; `escape` cancels with the Escape key over (X, Y). Prints one line,
`ended dropped` or `ended not-dropped`, and exits once the drag is over.
"""
import argparse
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402

args = argparse.ArgumentParser()
args.add_argument("--x", type=int, required=True)
args.add_argument("--y", type=int, required=True)
args.add_argument("--end", choices=["drop", "leave", "escape"], required=True)
args.add_argument("--uri", action="append", default=[])
args.add_argument("--text")
opts = args.parse_args()

SOURCE_X, SOURCE_Y, SIZE = 1350, 100, 160

window = Gtk.Window(title="drag source")
window.set_default_size(SIZE, SIZE)
window.move(SOURCE_X, SOURCE_Y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)

targets = Gtk.TargetList.new([])
if opts.uri:
    targets.add_uri_targets(0)
if opts.text is not None:
    targets.add_text_targets(1)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_set_target_list(targets)


def on_data_get(_widget, _context, selection, info, _time):
    if info == 0:
        selection.set_uris(opts.uri)
    else:
        selection.set_text(opts.text, -1)


outcome = {"dropped": False}


def on_drag_end(*_):
    print("ended " + ("dropped" if outcome["dropped"] else "not-dropped"), flush=True)
    GLib.timeout_add(200, Gtk.main_quit)


def on_drag_failed(*_):
    outcome["dropped"] = False
    return False


def on_drag_begin(*_):
    outcome["dropped"] = True


box.connect("drag-data-get", on_data_get)
box.connect("drag-begin", on_drag_begin)
box.connect("drag-end", on_drag_end)
box.connect("drag-failed", on_drag_failed)


def xdo(*words):
    subprocess.run(["xdotool", *map(str, words)], check=True)


def steps():
    """The pointer's moves, one per tick, so GTK answers the drag protocol in between."""
    cx, cy = SOURCE_X + SIZE // 2, SOURCE_Y + SIZE // 2
    yield lambda: xdo("mousemove", cx, cy)
    yield lambda: xdo("mousedown", 1)
    for i in range(1, 6):
        yield lambda i=i: xdo("mousemove", cx - 4 * i, cy)
    # Across to the target in a few strides, as a hand does.
    for i in range(1, 9):
        yield lambda i=i: xdo("mousemove", cx + (opts.x - cx) * i // 8, cy + (opts.y - cy) * i // 8)
    for i in range(6):
        yield lambda i=i: xdo("mousemove", opts.x + (i % 2), opts.y)
    if opts.end == "drop":
        yield lambda: xdo("mouseup", 1)
    elif opts.end == "escape":
        yield lambda: xdo("key", "Escape")
        yield lambda: xdo("mouseup", 1)
    else:
        for i in range(1, 9):
            yield lambda i=i: xdo("mousemove", opts.x + (cx - opts.x) * i // 8, opts.y + (cy - opts.y) * i // 8)
        yield lambda: xdo("mouseup", 1)


moves = steps()


def tick():
    try:
        next(moves)()
    except StopIteration:
        return False
    return True


def start(*_):
    GLib.timeout_add(80, tick)
    return False


window.connect("map-event", lambda *_: GLib.timeout_add(300, start))
window.show_all()
# Never outlive a drag that went nowhere.
GLib.timeout_add_seconds(30, lambda: (print("ended timeout", flush=True), sys.exit(1)))
Gtk.main()
