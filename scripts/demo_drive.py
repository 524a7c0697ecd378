#!/usr/bin/python3
"""Drives a running q5 through the AT-SPI accessibility bus, as an assistive tool would: reads the
verification code, signs in, waits for the screen pop and the lock screen, unlocks, and saves
screenshots of the virtual display.  Exits non-zero, with the accessible tree of q5 on stderr, when
a step does not happen in time.

The helpers are shared with the accessibility test, which imports this file."""
import argparse
import json
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LOGIN_TITLE = r"^Q5电销系统客户端"
LOCK_TITLE = r"^密码验证-q5系统"
# The main window shows the caption the CRM serves once an agent is signed in.
MAIN_TITLE = r"^Q5\S*客户端【"


class StepFailed(Exception):
    pass


_started = time.monotonic()


def log(msg):
    print(f"[drive {time.monotonic() - _started:6.1f}s] {msg}", flush=True)


def walk(node):
    if node is None:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i))


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def enabled(node):
    return node.get_state_set().contains(Atspi.StateType.ENABLED)


def phone_available(window):
    """The status line after loginOK, once the dial button is enabled; None before. (The status
    bar's availability panel is shared with today's figures, which may write over it.)"""
    line = find(window, "label", "空闲中")
    dial = find(window, "push button", "拨号")
    return line.get_name() if line is not None and dial is not None and enabled(dial) else None


def app_named(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a is not None and a.get_name() == name:
            return a
    return None


def wait_for(what, probe, timeout, app=None):
    """Polls probe() until it returns something true; a bus error counts as not yet."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found:
            return found
        time.sleep(0.2)
    if app is not None:
        dump(app, sys.stderr)
    raise StepFailed(f"timed out after {timeout} s waiting for {what}")


def top_level(app, role, title_pattern):
    """A showing top-level window of the application: q5's windows are the application's children,
    and a closed one may stay among them hidden."""
    for i in range(app.get_child_count()):
        n = app.get_child_at_index(i)
        if n is not None and n.get_role_name() == role and re.search(title_pattern, n.get_name() or ""):
            if showing(n):
                return n
    return None


def find(root, role, name=None, pattern=None, only_showing=True):
    for n in walk(root):
        if n.get_role_name() != role:
            continue
        if only_showing and not showing(n):
            continue
        label = n.get_name() or ""
        if name is None and pattern is None:
            return n
        if name is not None and label == name:
            return n
        if pattern is not None and re.fullmatch(pattern, label):
            return n
    return None


def dump(root, out):
    for n in walk(root):
        depth = 0
        p = n.get_parent()
        while p is not None and p != root and depth < 30:
            depth += 1
            p = p.get_parent()
        print("  " * depth + f"{n.get_role_name()}: {n.get_name()!r}", file=out)


def set_text(node, text):
    if node is None:
        raise StepFailed("no such text box")
    if not node.set_text_contents(text):
        raise StepFailed(f"could not type into {node.get_name()!r}")


def press(node):
    if node is None:
        raise StepFailed("no such button")
    if not node.do_action(0):
        raise StepFailed(f"could not press {node.get_name()!r}")


# The main window's caption always carries a second bracket (CTI state); the login dialog's does not.
MAIN_WINDOW_X_NAME = "】【"


def x_window(title_pattern, *actions):
    """Runs xdotool actions on the visible top-level X windows whose title matches."""
    command = ["xdotool", "search", "--sync", "--onlyvisible", "--name", title_pattern]
    for action in actions:
        command += action
    subprocess.run(command, check=True, timeout=20)


def maximize_main_window():
    """The main window asks to open maximized; the bare virtual display has no window manager to
    do it, so fill the screen with it here."""
    x_window(MAIN_WINDOW_X_NAME, ["windowmove", "%@", "0", "0"], ["windowsize", "%@", "100%", "100%"])


def focus_main_window():
    """Gives the main window the input focus, as a desktop's window manager does when the login
    dialog closes."""
    x_window(MAIN_WINDOW_X_NAME, ["windowfocus", "%@"])


def shot(shots, name):
    path = f"{shots}/{name}.png"
    # The windows sit at the top left of the virtual screen; trim the empty (black) rest of it, and
    # only that: a frame of black first makes it the colour trimmed, whatever the windows' edges are.
    screen = subprocess.run(["import", "-window", "root", "png:-"], check=True, capture_output=True).stdout
    subprocess.run(["convert", "png:-", "-bordercolor", "black", "-border", "1", "-trim", "+repage", path],
                   input=screen, check=True)
    log(f"screenshot {path}")


def wait_app(name="q5"):
    return wait_for(f"{name} on the accessibility bus", lambda: app_named(name), 60)


def wait_login(app):
    return wait_for("the login dialog", lambda: top_level(app, "dialog", LOGIN_TITLE), 60, app)


def type_login(app, login, account, password, code=None):
    """Types the sign-in and returns the code read from the dialog (or the one given)."""
    shown = wait_for("the verification code", lambda: find(login, "label", pattern=r"\d{4}"), 20, app).get_name()
    log(f"verification code shown: {shown}")
    set_text(wait_for("the account box", lambda: find(login, "text", "工  号:"), 10, app), account)
    set_text(find(login, "password text", "密  码:"), password)
    set_text(find(login, "text", "验证码:"), shown if code is None else code)
    return shown


def sign_in(app, login, account, password):
    """Types the sign-in and presses 登录; returns the code read from the dialog."""
    code = type_login(app, login, account, password)
    press(find(login, "push button", "登录"))
    return code


def wait_main_window(app):
    """Waits for the login dialog to close and returns the main window that opens after it."""
    wait_for("the login dialog to close", lambda: top_level(app, "dialog", LOGIN_TITLE) is None, 60, app)
    return wait_for("the main window", lambda: top_level(app, "frame", MAIN_TITLE), 30, app)


def wait_phone(app, window, timeout=30):
    """Waits for the CTI login that runs on after the login dialog closes; returns the status line
    once the phone is available."""
    return wait_for("the phone to become available", lambda: phone_available(window), timeout, app)


def sign_in_to_workspace(app, login, account, password):
    """Signs in with 登录, waits for the main window and for the phone; returns the main window and
    the status line."""
    sign_in(app, login, account, password)
    window = wait_main_window(app)
    return window, wait_phone(app, window)


def wait_screen_pop(app, window):
    """Waits for the stand-in's call to be answered and for the tab of its screen pop."""
    wait_for("the call to be answered", lambda: find(window, "label", pattern=r".*通话中.*"), 60, app)
    wait_for("the screen pop", lambda: find(window, "page tab", "来电弹屏"), 30, app)


def version_check_from_about_box(client, main_window):
    """Opens 帮助 > 关于, presses its 检测新版本 and answers the 有新版本 notice with OK; returns the
    About box (still open) and the notice's text."""
    focus_main_window()
    about_item = find(main_window, "menu item", "关于", only_showing=False)
    # The menu command opens the About box modally, so its answer comes only when the box closes:
    # do not wait for it.
    Atspi.set_timeout(500, 500)
    try:
        about_item.do_action(0)
    except GLib.Error:
        pass
    Atspi.set_timeout(-1, -1)
    about = wait_for("the About box", lambda: top_level(client, "dialog", r"^关于Q5系统"), 30, client)
    press(wait_for("the check button", lambda: find(about, "push button", "检测新版本"), 10, client))
    notice = wait_for("the new-version notice", lambda: top_level(client, "alert", r"有新版本"), 30, client)
    text = box_text(notice)
    press(find(notice, "push button", pattern=r"&?(OK|确定)"))
    return about, text


def write_result(result, path):
    """Prints the driver's findings, writes them as JSON to `path` and exits: 1 when a step failed."""
    print(json.dumps(result, ensure_ascii=False), flush=True)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(result, out, ensure_ascii=False)
    sys.exit(1 if "failed" in result else 0)


def run_driver(steps, args, on_failure=None):
    """Runs steps(args, result) and writes the result with write_result; a failed step adds its
    reason, after on_failure(result) has had its look at the failure."""
    result = {}
    try:
        steps(args, result)
    except (StepFailed, subprocess.SubprocessError) as e:
        result["failed"] = str(e)
        log(f"failed: {e}")
        if on_failure is not None:
            on_failure(result)
    write_result(result, args.result)


def driver_main(steps, *options, on_failure=None):
    """The command line of a driver: --result, the agent's --account and --password, and `options`,
    each required; then runs the steps with run_driver."""
    ap = argparse.ArgumentParser()
    for option in ("result", "account", "password", *options):
        ap.add_argument(f"--{option}", required=True)
    run_driver(steps, ap.parse_args(), on_failure)


def box_text(box):
    """The labels of a message box, joined."""
    return " ".join(n.get_name() for n in walk(box) if n.get_role_name() == "label" and n.get_name())


def message_line(login):
    """The dialog's message line: the showing label that is neither a caption nor the code."""
    fixed = {"工  号:", "密  码:", "验证码:", "登录失败？", "大写锁定已打开"}
    for n in walk(login):
        if n.get_role_name() != "label" or not showing(n):
            continue
        text = n.get_name() or ""
        if text and text not in fixed and not re.fullmatch(r"\d{4}", text) and not text.endswith(":"):
            return text
    return None


def demo(args):
    app = wait_app(args.app)
    login = wait_login(app)
    log(f"login dialog: {login.get_name()}")
    maximize_main_window()
    type_login(app, login, args.account, args.password)
    time.sleep(0.5)  # let the boxes repaint before the picture
    shot(args.shots, "1-login")
    press(find(login, "push button", "登录"))
    log("login pressed")

    main_window = wait_main_window(app)
    log(f"main window: {main_window.get_name()}")
    focus_main_window()
    # The stand-in rings about 5 s after the CTI login and answers 4 s later.
    wait_screen_pop(app, main_window)
    if args.notices:
        for text in ("您有5条待办事项！点击查看", "您有新的3条未读短信！点击查看", "您有新的4个未接电话！点击查看"):
            wait_for(f"the notice {text}", lambda: find(main_window, "label", text), 30, app)
        log("notices shown")
    time.sleep(2)  # the pop's page paints
    shot(args.shots, "2-workspace-screen-pop")

    lock = wait_for("the lock screen", lambda: top_level(app, "dialog", LOCK_TITLE), 120, app)
    time.sleep(0.5)
    shot(args.shots, "3-lock-screen")
    box = find(lock, "password text") or find(lock, "text")
    set_text(box, args.password)
    press(find(lock, "push button", pattern=r"确\s*定"))
    wait_for("the lock screen to close", lambda: top_level(app, "dialog", LOCK_TITLE) is None, 20, app)
    log("unlocked; demo run complete")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--shots", required=True)
    ap.add_argument("--account", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--app", default="q5")
    ap.add_argument("--notices", action="store_true", help="the CRM raises one notice of each kind")
    args = ap.parse_args()
    try:
        demo(args)
    except StepFailed as e:
        sys.exit(f"[drive] {e}")


if __name__ == "__main__":
    main()
