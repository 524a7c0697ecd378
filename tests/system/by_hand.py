#!/usr/bin/python3
"""Works q5 as a person at the desk does: AT-SPI only finds things (where a button is on the screen,
what a label reads, which widget has the focus); every action is real X input through xdotool, the
mouse clicked at the place AT-SPI gives and the keyboard typed on, under the run's window manager.

The drivers of the desktop tests import this module; each is run by scripts/demo-headless, which
gives q5's pid in Q5_PID and the run's output folder in DEMO_OUT."""
import os
import re
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402,F401  (re-exported for the drivers)

from demo_drive import Atspi, StepFailed, log, wait_for  # noqa: E402

# Generous: CI machines may have two cores, and each q5 starts a browser engine.
LONG = 60
SHORT = 20


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=SHORT)


def screen_size():
    out = subprocess.run(["xdotool", "getdisplaygeometry"], check=True, capture_output=True, text=True,
                         timeout=SHORT).stdout.split()
    return int(out[0]), int(out[1])


def extents(node):
    """The node's rectangle on the screen: x, y, width, height."""
    r = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return r.x, r.y, r.width, r.height


def on_screen(node):
    x, y, w, h = extents(node)
    sw, sh = screen_size()
    return w > 0 and h > 0 and x >= 0 and y >= 0 and x + w <= sw and y + h <= sh


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def click(node, what=None):
    """A left click at the middle of the node, where a person would put the pointer. A node that does
    not lie wholly on the screen cannot be clicked by anyone: that is a failure of its own."""
    if node is None:
        raise StepFailed(f"no {what or 'such thing'} to click")
    what = what or node.get_name()
    x, y, w, h = extents(node)
    if not on_screen(node):
        raise StepFailed(f"{what!r} is not wholly on the {'x'.join(map(str, screen_size()))} screen: "
                         f"it lies at x={x} y={y} {w}x{h}")
    log(f"click {what!r} at ({x + w // 2}, {y + h // 2})")
    move_pointer(x + w // 2, y + h // 2)
    xdotool("click", "1")


def pointer():
    out = subprocess.run(["xdotool", "getmouselocation", "--shell"], check=True, capture_output=True, text=True,
                         timeout=SHORT).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


def move_pointer(x, y):
    # xdotool's own --sync waits for a motion, and there is none when the pointer is already there.
    xdotool("mousemove", str(x), str(y))
    wait_for(f"the pointer at ({x}, {y})", lambda: pointer() == (x, y), SHORT)


def key(*keys):
    log(f"key {' '.join(keys)}")
    xdotool("key", "--clearmodifiers", *keys)


def type_text(text, delay_ms=40):
    xdotool("type", "--clearmodifiers", "--delay", str(delay_ms), text)


def fill(box, text, what):
    """Clicks into a text box, selects what it holds and types over it; waits until it reads `text`
    where AT-SPI can read it (password boxes cannot be read back)."""
    click(box, what)
    wait_for(f"the focus in {what}", lambda: focused(box), SHORT)
    key("ctrl+a")
    type_text(text)
    if box.get_role_name() != "password text":
        wait_for(f"{what} to read {text!r}", lambda: text_of(box) == text, SHORT)


def text_of(node):
    t = node.get_text_iface()
    return t.get_text(0, t.get_character_count()) if t is not None else node.get_name()


def activate_window(title_pattern):
    """Raises and focuses a top-level window as a person clicking on it would, through the manager."""
    xdotool("search", "--sync", "--onlyvisible", "--name", title_pattern, "windowactivate", "--sync", "%@")


def alert(app, pattern=r"."):
    """A showing message box of the application whose text matches, or None."""
    for i in range(app.get_child_count()):
        n = app.get_child_at_index(i)
        if n is not None and n.get_role_name() == "alert" and d.showing(n) and re.search(pattern, d.box_text(n)):
            return n
    return None


def wait_alert(app, pattern, what):
    box = wait_for(what, lambda: alert(app, pattern), LONG, app)
    # The box takes the keyboard once its window is focused by the manager.
    wait_for(f"the focus in {what}", lambda: any(focused(n) for n in d.walk(box)), SHORT, app)
    return box


def wait_alert_gone(app, box_text, what):
    wait_for(f"{what} to close", lambda: alert(app, box_text) is None, SHORT, app)


def answer_alert(app, pattern, what):
    """Waits for the message box, answers it with Enter and returns its text once it has closed."""
    box = wait_alert(app, pattern, what)
    text = d.box_text(box)
    key("Return")
    wait_alert_gone(app, pattern, what)
    return text


def button_of(box, pattern):
    return wait_for(f"the button {pattern}", lambda: d.find(box, "push button", pattern=pattern), SHORT)


def process_ended(pid):
    """True once the process is gone or is a zombie waiting for its parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def q5_pid():
    return int(os.environ["Q5_PID"])


def shot(name):
    """A picture of the whole screen into the run's output folder; returns its path."""
    path = os.path.join(os.environ.get("DEMO_OUT", "."), f"{name}.png")
    subprocess.run(["import", "-window", "root", path], check=False, timeout=SHORT)
    log(f"screenshot {path}")
    return path


def _magick(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=SHORT)


def _crop(rect):
    x, y, w, hh = rect
    return f"{w}x{hh}+{x}+{y}"


def colours(path, rect, hole=None):
    """How many colours the picture has inside rect (x, y, width, height), leaving out the hole (a
    rectangle painted over with the colour of rect's top left corner first)."""
    fill = []
    if hole is not None:
        corner = _magick("convert", path, "-format", f"%[pixel:p{{{rect[0]},{rect[1]}}}]", "info:").stdout
        x, y, w, hh = hole
        fill = ["-fill", corner, "-draw", f"rectangle {x},{y} {x + w - 1},{y + hh - 1}"]
    out = _magick("convert", path, *fill, "-crop", _crop(rect), "+repage", "-format", "%k", "info:")
    return int(out.stdout)


def same_pixels(path_a, path_b, rect):
    """True when both pictures are alike pixel for pixel inside rect."""
    out = _magick("compare", "-metric", "AE", f"{path_a}[{_crop(rect)}]", f"{path_b}[{_crop(rect)}]", "null:")
    return out.returncode == 0


def x_window_id(title_pattern):
    """The one visible top-level X window whose title matches, or None."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern], capture_output=True,
                         text=True, timeout=SHORT).stdout.split()
    return ids[0] if len(ids) == 1 else None


def frame_extents(window_id):
    """The widths of the manager's frame around the window: left, right, top, bottom."""
    out = subprocess.run(["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"], check=True, capture_output=True,
                         text=True, timeout=SHORT).stdout
    return tuple(int(v) for v in out.split("=", 1)[1].split(","))


def frame_rect(window_id):
    """The window with the manager's frame around it, on the screen: x, y, width, height."""
    out = subprocess.run(["xwininfo", "-id", window_id], check=True, capture_output=True, text=True,
                         timeout=SHORT).stdout
    g = {k.strip(): v.strip() for k, v in (line.split(":", 1) for line in out.splitlines() if ":" in line)}
    x, y = int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"])
    left, right, top, bottom = frame_extents(window_id)
    return x - left, y - top, int(g["Width"]) + left + right, int(g["Height"]) + top + bottom


def wm_state(window_id):
    """"Normal" or "Iconic", as the window manager keeps it in WM_STATE."""
    out = subprocess.run(["xprop", "-id", window_id, "WM_STATE"], capture_output=True, text=True,
                         timeout=SHORT).stdout
    m = re.search(r"window state: (\w+)", out)
    return m.group(1) if m else None


class WmStateSpy:
    """Every WM_STATE the window goes through from now on, as the manager sets them, after the one it
    is in."""

    def __init__(self, window_id):
        self.seen = []
        self._spy = subprocess.Popen(["xprop", "-id", window_id, "-spy", "WM_STATE"], stdout=subprocess.PIPE,
                                     text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # It prints the state as it is first: from then on it hears every change.
        wait_for("xprop to watch WM_STATE", lambda: self.seen, SHORT)

    def _read(self):
        for line in self._spy.stdout:
            m = re.search(r"window state: (\w+)", line)
            if m:
                self.seen.append(m.group(1))

    def changed(self):
        """The manager has set WM_STATE since the spy began. xprop reads the property when it hears
        of a change, so a state q5 undoes at once may be read as the one after it."""
        return len(self.seen) > 1

    def close(self):
        self._spy.terminate()
        self._spy.wait(timeout=SHORT)


class Cti:
    """The stand-in CTI server's control port: one command line, one reply line."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=SHORT)
        self.reader = self.sock.makefile("r", encoding="utf-8", errors="replace")

    def command(self, line):
        self.sock.sendall((line + "\n").encode())
        reply = self.reader.readline().rstrip("\r\n")
        if not reply.startswith("ok"):
            raise StepFailed(f"cti-sim refused {line!r}: {reply}")
        return reply[2:].strip()

    def requests(self, name):
        """The decoded requests of that name, each as a dict of its fields."""
        reply = self.command(f"requests {name}")
        count, _, rest = reply.partition(" ")
        found = []
        for item in rest.split("|") if int(count) else []:
            words = item.split()
            found.append(dict(w.split("=", 1) for w in words[1:] if "=" in w))
        return found

    def wait_request(self, name, seen, what):
        """Waits for one more request of that name than `seen` and returns its fields."""
        got = wait_for(f"cti-sim to receive {name} after {what}",
                       lambda: (lambda r: r if len(r) > seen else None)(self.requests(name)), SHORT)
        return got[seen]


def sign_in(app, account, password, submit):
    """Types the sign-in into the login dialog and sends it with `submit`: "mouse" clicks 登录,
    "keyboard" presses Enter in the password box. Returns the code that the dialog showed."""
    login = d.wait_login(app)
    code = wait_for("the verification code", lambda: d.find(login, "label", pattern=r"\d{4}"), LONG, app).get_name()
    log(f"verification code shown: {code}")
    fill(wait_for("the account box", lambda: d.find(login, "text", "工  号:"), SHORT, app), account, "the account box")
    fill(d.find(login, "text", "验证码:"), code, "the code box")
    fill(d.find(login, "password text", "密  码:"), password, "the password box")
    if submit == "keyboard":
        key("Return")
    else:
        click(d.find(login, "push button", "登录"), "登录")
    return code


def main_window(app):
    """The signed-in main window, focused through the window manager as a person clicking on it."""
    window = d.wait_main_window(app)
    activate_window(d.MAIN_WINDOW_X_NAME)
    return window


def status_reads(window, pattern, what):
    """Waits until a label of the window (the status line) reads as the pattern says."""
    return wait_for(what, lambda: d.find(window, "label", pattern=pattern), LONG)


def signed_in_phone(app, args, result):
    """Signs in with the mouse and returns the main window once its phone is available (in result)."""
    sign_in(app, args.account, args.password, submit="mouse")
    window = main_window(app)
    result["phone"] = wait_for("the phone to become available", lambda: d.phone_available(window), LONG, app)
    return window


def clock_ticks(window):
    """Two different times read off the clock panel: the one-second timer runs."""
    def clock():
        label = d.find(window, "label", pattern=r"时间：.+")
        return label.get_name() if label is not None else None

    first = wait_for("the clock panel to show the time", clock, LONG)
    second = wait_for("the clock panel to tick", lambda: (lambda t: t if t and t != first else None)(clock()), SHORT)
    return [first, second]


def champion(window, title):
    """The name of the champion titled 月冠 or 周冠: on its badge while the bar has room for it, else
    from the figures panel's tooltip (its accessible description), which always names the
    champions; None before the figures arrive."""
    badge_title = d.find(window, "label", title)
    if badge_title is not None:
        badge = badge_title.get_parent()
        names = [n.get_name() for n in d.walk(badge) if n.get_role_name() == "label" and n.get_name() != title]
        return names[0] if names else None
    panel = d.find(window, "label", pattern=r"本月业绩.*")
    for line in (panel.get_description() or "").splitlines() if panel is not None else []:
        if line.startswith(title + "："):
            return line[len(title) + 1:] or None
    return None


def status_panels(window):
    """The texts of the status bar's panels, left to right."""
    bar = d.find(window, "status bar")
    return [n.get_name() for n in d.walk(bar) if n.get_role_name() == "label"] if bar is not None else []


def read_workspace(app, window, result):
    """What the opened workspace shows: the clock ticking, the champions and panels of the figures,
    and the phone once the CTI login is done."""
    result["clock"] = clock_ticks(window)
    result["month_champion"] = wait_for("the month champion", lambda: champion(window, "月冠"), LONG, app)
    result["week_champion"] = champion(window, "周冠")
    result["panels"] = status_panels(window)
    result["phone"] = wait_for("the phone to become available", lambda: d.phone_available(window), LONG, app)


def main(steps, *options):
    """The command line of a driver (demo_drive.driver_main); a failed step leaves a screenshot."""
    d.driver_main(steps, *options, on_failure=lambda result: shot("failure"))
