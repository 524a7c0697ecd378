#!/usr/bin/python3
"""q5 on Wayland, in weston on the virtual screen (scripts/demo-headless with DEMO_COMPOSITOR=weston),
worked with the keyboard alone: a Wayland client's windows have no place on the screen that AT-SPI
could give, so the agent's keys move the focus (Tab) and AT-SPI only reads where it is. Signs in,
waits for the screen pop of the stand-in's call, waits for the idle lock and unlocks it with the
password. Writes what it read to --result: the platform plugin q5 loaded, the phone's state, the
screen pop, and the lock's coming and going."""
import os
import time

import by_hand as h
from by_hand import LONG, SHORT, StepFailed, d, log, wait_for


def platform_plugins(pid):
    """The Qt platform plugins mapped into the process."""
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        return sorted({os.path.basename(line.split()[-1]) for line in maps if "/platforms/libq" in line})


def focused_node(root):
    return next((n for n in d.walk(root) if h.focused(n)), None)


def tab_to(window, node, what):
    """Presses Tab until `node` has the keyboard focus, as an agent moves through a dialog."""
    wait_for(f"the keyboard focus in {window.get_name()!r}", lambda: focused_node(window), LONG)
    for _ in range(12):
        if h.focused(node):
            return
        before = focused_node(window)
        h.key("Tab")
        wait_for("the focus to move on", lambda: focused_node(window) not in (None, before), SHORT)
    raise StepFailed(f"Tab never reached {what}")


def type_into(window, node, text, what):
    tab_to(window, node, what)
    h.key("ctrl+a")
    h.type_text(text)
    if node.get_role_name() != "password text":
        wait_for(f"{what} to read {text!r}", lambda: h.text_of(node) == text, SHORT)


def steps(args, result):
    app = d.wait_app()
    result["plugins"] = platform_plugins(h.q5_pid())
    # The pointer over weston's window, where the X server sends the keys.
    width, height = h.screen_size()
    h.move_pointer(width // 2, height // 2)

    login = d.wait_login(app)
    code = wait_for("the verification code", lambda: d.find(login, "label", pattern=r"\d{4}"), LONG, app).get_name()
    log(f"verification code shown: {code}")
    type_into(login, wait_for("the account box", lambda: d.find(login, "text", "工  号:"), SHORT, app), args.account,
              "the account box")
    type_into(login, d.find(login, "text", "验证码:"), code, "the code box")
    type_into(login, d.find(login, "password text", "密  码:"), args.password, "the password box")
    h.key("Return")

    main_window = d.wait_main_window(app)
    result["phone"] = d.wait_phone(app, main_window, LONG)
    d.wait_screen_pop(app, main_window)
    result["screen_pop"] = True
    h.shot("screen-pop")

    # Hands off the keyboard: the idle lock comes after the configured time.
    lock = wait_for("the lock screen", lambda: d.top_level(app, "dialog", d.LOCK_TITLE), LONG, app)
    result["locked"] = True
    time.sleep(0.5)
    h.shot("lock-screen")
    box = d.find(lock, "password text") or d.find(lock, "text")
    type_into(lock, box, args.password, "the lock's password box")
    h.key("Return")
    wait_for("the lock screen to close", lambda: d.top_level(app, "dialog", d.LOCK_TITLE) is None, SHORT, app)
    result["unlocked"] = True
    result["main_window_after"] = d.top_level(app, "frame", d.MAIN_TITLE) is not None


if __name__ == "__main__":
    h.main(steps)
