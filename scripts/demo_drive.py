#!/usr/bin/python3
"""Drives a running q5 through the AT-SPI accessibility bus, as an assistive tool would: reads
the verification code, signs in, waits for the screen pop and the lock screen, and saves
screenshots of the virtual display.  Exits non-zero when a step does not happen in time."""
import argparse
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def log(msg):
    print(f"[drive] {msg}", flush=True)


def walk(node):
    if node is None:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i))


def app_named(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a is not None and a.get_name() == name:
            return a
    return None


def wait_for(what, probe, timeout):
    end = time.time() + timeout
    while time.time() < end:
        try:
            found = probe()
        except gi.repository.GLib.Error:
            found = None
        if found:
            return found
        time.sleep(0.25)
    sys.exit(f"[drive] timed out waiting for {what}")


def window(app, title_pattern):
    for n in walk(app):
        if n.get_role_name() in ("frame", "dialog", "window") and re.search(title_pattern, n.get_name() or ""):
            return n
    return None


def find(root, role, name=None, pattern=None):
    for n in walk(root):
        if n.get_role_name() != role:
            continue
        label = n.get_name() or ""
        if name is not None and label == name:
            return n
        if pattern is not None and re.fullmatch(pattern, label):
            return n
    return None


def set_text(node, text):
    node.get_editable_text_iface().set_text_contents(text)


def press(node):
    node.get_action_iface().do_action(0)


def shot(shots, name):
    path = f"{shots}/{name}.png"
    subprocess.run(["import", "-window", "root", path], check=True)
    log(f"screenshot {path}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--shots", required=True)
    ap.add_argument("--account", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--app", default="q5")
    args = ap.parse_args()

    app = wait_for("q5 on the accessibility bus", lambda: app_named(args.app), 60)
    login = wait_for("the login dialog", lambda: window(app, r"^Q5电销系统客户端"), 60)
    log(f"login dialog: {login.get_name()}")
    code = wait_for("the verification code", lambda: find(login, "label", pattern=r"\d{4}"), 10).get_name()
    log(f"verification code shown: {code}")
    set_text(wait_for("account box", lambda: find(login, "text", "工  号:"), 10), args.account)
    set_text(find(login, "password text", "密  码:") or find(login, "text", "密  码:"), args.password)
    set_text(find(login, "text", "验证码:"), code)
    time.sleep(0.5)
    shot(args.shots, "1-login")
    press(find(login, "push button", "登录"))
    log("login pressed")

    main_window = wait_for("the signed-in main window",
                           lambda: None if window(app, r"^Q5电销系统客户端") else window(app, r"."), 60)
    log(f"main window: {main_window.get_name()}")
    # The stand-in rings about 5 s after the CTI login and answers 4 s later.
    wait_for("the call to ring", lambda: find(app, "label", pattern=r".*(坐席振铃|通话中).*"), 40)
    time.sleep(3)
    shot(args.shots, "2-workspace-screen-pop")

    lock = wait_for("the lock screen", lambda: window(app, r"^密码验证-q5系统"), 90)
    time.sleep(0.5)
    shot(args.shots, "3-lock-screen")
    box = find(lock, "password text") or find(lock, "text")
    set_text(box, args.password)
    press(find(lock, "push button", pattern=r"确\s*定"))
    wait_for("the lock screen to close", lambda: window(app, r"^密码验证-q5系统") is None or None, 20)
    log("unlocked; demo run complete")


if __name__ == "__main__":
    main()
