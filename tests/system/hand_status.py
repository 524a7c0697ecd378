#!/usr/bin/python3
"""Signs in and takes the phone through its states (ready with the figures, ringing, talking, held,
consulting an outside number while the colleague talks and once the colleague hung up, the link down
with its countdown) on the run's screen; in each it takes a screenshot and reads back,
for the call line and every panel of the status bar, whether any of its text's ink lies on the edge
of its box, where a text that does not fit is cut. Writes per state each label's text and whether it
is cut, as JSON to --result."""
import subprocess
import time

import by_hand as h
from by_hand import d


def pixels(path, rect):
    """The colours of the pixels inside rect (x, y, width, height) of the picture, as (r, g, b)."""
    x, y, w, hh = rect
    out = subprocess.run(["convert", path, "-crop", f"{w}x{hh}+{x}+{y}", "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, timeout=h.SHORT).stdout
    found = []
    for line in out.splitlines()[1:]:
        rgb = line.split("(", 1)[1].split(")", 1)[0].split(",")[:3]
        found.append(tuple(int(float(v)) for v in rgb))
    return found


def dark(rgb):
    return sum(rgb) < 3 * 110


def red(rgb):
    r, g, b = rgb
    return r > 170 and r - g > 70 and r - b > 70


def cut(path, rect, ink, inset, sides):
    """The sides of rect on whose edge strip of one pixel, `inset` inside it, ink lies."""
    x, y, w, hh = rect
    strips = {"left": (x + inset, y + inset, 1, hh - 2 * inset),
              "right": (x + w - 1 - inset, y + inset, 1, hh - 2 * inset),
              "top": (x + inset, y + inset, w - 2 * inset, 1),
              "bottom": (x + inset, y + hh - 1 - inset, w - 2 * inset, 1)}
    return [side for side in sides if any(ink(p) for p in pixels(path, strips[side]))]


def labels_of(window, line_pattern):
    """The call line and the status bar's labels, each with its text and place: (text, rect, kind)."""
    line = d.find(window, "label", pattern=line_pattern)
    found = [(line.get_name(), h.extents(line), "line")]
    bar = d.find(window, "status bar")
    for n in d.walk(bar):
        if n.get_role_name() == "label" and d.showing(n) and n.get_name():
            found.append((n.get_name(), h.extents(n), "panel"))
    return found


def read_state(window, name, line_pattern, result):
    h.status_reads(window, line_pattern, f"the call line to read {line_pattern}")
    # The clock changes the bar every second: the picture counts only when nothing moved meanwhile.
    for _ in range(10):
        before = labels_of(window, line_pattern)
        path = h.shot(name)
        if labels_of(window, line_pattern) == before:
            break
    else:
        raise h.StepFailed(f"the status bar did not hold still for a screenshot in {name}")
    labels = []
    sw, sh = h.screen_size()
    for text, rect, kind in before:
        x, y, w, hh = rect
        if x < 0 or y < 0 or x + w > sw or y + hh > sh:
            sides = ["off the screen"]
        elif kind == "line":
            sides = cut(path, rect, red, 0, ("left", "right", "top", "bottom"))
        else:
            sides = cut(path, rect, dark, 1, ("right",))
        labels.append({"text": text, "cut": sides, "extents": list(rect)})
    result.setdefault("states", {})[name] = labels
    h.log(f"{name}: " + "; ".join(f"{l['text']} at {l['extents']} {'CUT ' + ','.join(l['cut']) if l['cut'] else 'whole'}"
                                   for l in labels))


class Told:
    """What q5 tells assistive technology of the countdown from now on: the text inserted by each
    text change of a label whose text is the countdown, and any alert."""

    def __init__(self):
        self.texts = []
        self.alerts = 0
        self._listener = d.Atspi.EventListener.new(self._heard)
        self._listener.register("object:text-changed:insert")
        self._listener.register("object:announcement")

    def _heard(self, event):
        if event.type.startswith("object:announcement"):
            self.alerts += 1
            return
        text = event.any_data if isinstance(event.any_data, str) else ""
        if text.startswith("CTI重连"):
            self.texts.append(text)

    def listen(self, seconds):
        end = time.monotonic() + seconds
        context = d.GLib.MainContext.default()
        while time.monotonic() < end:
            while context.iteration(False):
                pass
            time.sleep(0.05)
        for kind in ("object:text-changed:insert", "object:announcement"):
            self._listener.deregister(kind)


def steps(args, result):
    cti = h.Cti(args.cti_control)
    app = d.wait_app()
    window = h.signed_in_phone(app, args, result)
    h.wait_for("the figures", lambda: d.find(window, "label", pattern=r"今日业绩：.*"), h.LONG, app)
    read_state(window, "ready", r"空闲中", result)
    cti.command(f"offer caller={args.caller}")
    read_state(window, "ringing", r"坐席振铃.*", result)
    cti.command("answer")
    read_state(window, "talking", r".*通话中\d\d:\d\d", result)
    h.click(d.find(window, "push button", "保持"), "保持")
    read_state(window, "held", r".*保持中\d\d:\d\d", result)
    h.click(d.find(window, "push button", "恢复"), "恢复")
    h.status_reads(window, r".*通话中\d\d:\d\d", "the customer to be back")
    cti.command("colleague answer")
    h.fill(d.find(window, "text", "电话号码"), args.colleague, "the number box")
    h.click(d.find(window, "push button", "咨询"), "咨询")
    read_state(window, "consulting", r"咨询中.* 通话 \d\d:\d\d", result)
    cti.command("hangup colleague")
    read_state(window, "colleague gone", r"咨询中.* 已挂机 \d\d:\d\d", result)
    told = Told()
    cti.command("refuse on")
    cti.command("close")
    h.wait_for("the countdown", lambda: d.find(window, "label", pattern=r"CTI重连.*"), h.LONG, app)
    read_state(window, "link down", r"CTI连接断开", result)
    # Past the next attempt (5 s apart) while the seconds tick: what a screen reader was told.
    result["countdown_read"] = [d.find(window, "label", pattern=r"CTI重连.*").get_name()]
    told.listen(7)
    result["countdown_read"].append(d.find(window, "label", pattern=r"CTI重连.*").get_name())
    result["countdown_told"] = told.texts
    result["countdown_alerts"] = told.alerts


if __name__ == "__main__":
    h.main(steps, "cti-control", "caller", "colleague")
