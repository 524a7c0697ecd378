#!/usr/bin/python3
"""Starts a tray host only once q5 is up (its login dialog showing, the workspace built behind it)
and waits for q5's icon to reach it: --host sni starts a StatusNotifierWatcher of the run's own on
the session bus (tests/system/sni_watcher.py) and reads the item's tooltip there; --host xembed
starts trayer, an XEmbed tray, and waits for q5's icon window to be docked in it. Writes what it saw
as JSON to --result."""
import os
import subprocess
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import by_hand as h  # noqa: E402
from by_hand import d  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class Watcher:
    """sni_watcher.py and the items it has taken, read from its output as they come."""

    def __init__(self):
        self.lines = []
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")],
                                     stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.strip())

    def item(self):
        return next((line.split()[1:] for line in self.lines if line.startswith("item ")), None)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=h.SHORT)


def item_tooltip(service, path):
    """The title of the item's tooltip, as a panel reads it."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "ToolTip")),
                          GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0][2]


def windows_of(pid):
    out = subprocess.run(["xdotool", "search", "--pid", str(pid), "."], capture_output=True, text=True,
                         timeout=h.SHORT).stdout
    return {int(w) for w in out.split()}


def parent(window):
    """The window's parent, or None at the root."""
    tree = subprocess.run(["xwininfo", "-tree", "-id", str(window)], capture_output=True, text=True,
                          timeout=h.SHORT).stdout
    line = next((l for l in tree.splitlines() if "Parent window id:" in l), "")
    if not line or "(the root window)" in line:
        return None
    return int(line.split(":", 1)[1].split()[0], 16)


def docked_icon(tray_pid):
    """q5's window that the tray has taken in among its own windows."""
    tray = windows_of(tray_pid)
    for w in windows_of(h.q5_pid()):
        p = parent(w)
        while p is not None:
            if p in tray:
                return w
            p = parent(p)
    return None


def steps(args, result):
    app = d.wait_app()
    d.wait_login(app)
    # Whatever q5 made of the desktop at its start is done by the time its login dialog shows.
    time.sleep(1)
    if args.host == "sni":
        watcher = Watcher()
        try:
            where = h.wait_for("q5's item at the StatusNotifierWatcher", watcher.item, h.LONG)
            result["item"] = " ".join(where)
            result["tooltip"] = item_tooltip(*where)
        finally:
            watcher.close()
    else:
        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", "24", "--SetDockType", "true"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            result["docked"] = h.wait_for("q5's icon docked in trayer", lambda: docked_icon(tray.pid), h.LONG) is not None
        finally:
            tray.terminate()
            tray.wait(timeout=h.SHORT)


if __name__ == "__main__":
    h.main(steps, "host")
