#!/usr/bin/python3
"""Locks the signed-in workstation and tries every way past the lock screen that the window manager
and the keyboard offer, as someone at an unattended desk would: Alt+F4, Esc, a click on each button
of the lock screen's title bar (openbox draws them whatever the window asks for) and on the
workspace around it; and what an assistive tool (a voice control, say) offers: pressing the dial
button and a menu item of the workspace through the accessibility bus. After each the dial key is pressed at once and the screen is photographed. Then the
password opens the lock, and the idle lock (lock.ini and a short LockMinuteSeconds) comes by itself
and is tried and opened the same way. The login dialog is minimised before the sign-in. Writes what
each try left as JSON to --result.

Before the lock a customer's call pops its page, whose full number is on the screen."""

import by_hand as h
from by_hand import d

# openbox's default theme: from the right, close, maximise and iconify, 16 pixels apart, the close
# button's middle 11 pixels in from the frame's right edge.
TITLE_BUTTONS = {"close": 11, "maximise": 27, "minimise": 43}
# The login dialog's caption is the version alone; the main window's has the CTI state after it.
LOGIN_X_NAME = "^Q5电销系统客户端【V[^】]*】$"


def window_rect(node):
    return tuple(h.extents(node))


def lock_screen(app):
    return d.top_level(app, "dialog", d.LOCK_TITLE)


def wait_lock(app, what, timeout=h.SHORT):
    lock = h.wait_for(what, lambda: lock_screen(app), timeout, app)
    box = h.wait_for("the lock screen's password box", lambda: d.find(lock, "password text"), h.SHORT, app)
    h.wait_for("the focus in the lock screen's password box", lambda: h.focused(box), h.SHORT, app)
    return lock


def password_box(app):
    lock = lock_screen(app)
    return d.find(lock, "password text") if lock is not None else None


def characters_in(box):
    return box.get_text_iface().get_character_count()


def settle(app, box):
    """A key typed into the lock screen's password box and taken out again: q5 has handled every key
    sent before it."""
    h.type_text("x")
    h.wait_for("q5 to take the key", lambda: characters_in(box) == 1, h.SHORT, app)
    h.key("BackSpace")
    h.wait_for("q5 to take the key", lambda: characters_in(box) == 0, h.SHORT, app)


def covered(window, name):
    """Whether a photograph of the screen shows the main window as one plain colour around the lock
    screen (and its frame); waits a little for the cover to be painted."""
    lock_id = h.x_window_id(d.LOCK_TITLE)
    if lock_id is None:
        return False
    main = window_rect(window)
    hole = h.frame_rect(lock_id)
    for attempt in range(10):
        path = h.shot(f"{name}-{attempt}")
        if h.colours(path, main, hole) == 1:
            return True
    return False


def try_to_get_past(app, cti, window, name, act, result):
    """Does `act` and presses the dial key at once; records whether the same lock screen is still up
    (not one opened again), whether it covers the workspace, and how many dials the CTI server
    received meanwhile."""
    lock_id = h.x_window_id(d.LOCK_TITLE)
    dialled = len(cti.requests("CLT_MT_DIAL"))
    act()
    h.key("F2")
    box = h.wait_for(f"the lock screen with the focus in its password box after {name}",
                     lambda: (lambda b: b if b is not None and h.focused(b) else None)(password_box(app)), h.SHORT,
                     app)
    settle(app, box)
    outcome = {"try": name, "covered": covered(window, f"try-{name}"),
               "same_lock": lock_id is not None and h.x_window_id(d.LOCK_TITLE) == lock_id,
               "dials": len(cti.requests("CLT_MT_DIAL")) - dialled}
    h.log(f"after {name}: {outcome}")
    result.setdefault("tries", []).append(outcome)


def click_title_button(button):
    x, y, w, _ = h.frame_rect(h.x_window_id(d.LOCK_TITLE))
    top = h.frame_extents(h.x_window_id(d.LOCK_TITLE))[2]
    h.log(f"click the lock screen's {button} box")
    h.move_pointer(x + w - TITLE_BUTTONS[button], y + top // 2)
    h.xdotool("click", "1")


def minimise_lock():
    """The title bar's iconify button: openbox iconifies the lock screen with the main window it
    belongs to. It must come back (WM_STATE Normal again after the manager's change)."""
    lock_id = h.x_window_id(d.LOCK_TITLE)
    spy = h.WmStateSpy(lock_id)
    try:
        click_title_button("minimise")
        h.wait_for("the manager to iconify the lock screen", spy.changed, h.SHORT)
        h.wait_for("the lock screen back", lambda: h.wm_state(lock_id) == "Normal", h.SHORT)
    finally:
        spy.close()


def assistive_press(node, what):
    """What an assistive tool does with a button or a menu item: its first action, when it offers
    one (a disabled button offers none)."""
    if node is None:
        raise h.StepFailed(f"no {what} on the accessibility bus")
    action = node.get_action_iface()
    if action is not None and action.get_n_actions() > 0:
        h.log(f"assistive press of {what}")
        action.do_action(0)


def unlock(app, password, before, page):
    h.type_text(password)
    h.key("Return")
    h.wait_for("the lock screen to close", lambda: lock_screen(app) is None, h.SHORT, app)
    return h.wait_for("the page as it was before the lock",
                      lambda: h.same_pixels(before, h.shot("unlocked"), page), h.SHORT)


def minimise_login(app):
    login = d.wait_login(app)
    login_id = h.wait_for("the login dialog's window", lambda: h.x_window_id(LOGIN_X_NAME), h.SHORT)
    spy = h.WmStateSpy(login_id)
    try:
        h.xdotool("windowminimize", login_id)
        h.wait_for("the manager to iconify the login dialog", spy.changed, h.SHORT)
        h.wait_for("the login dialog back", lambda: h.wm_state(login_id) == "Normal" and d.showing(login), h.SHORT)
    finally:
        spy.close()
    return True


def steps(args, result):
    cti = h.Cti(args.cti_control)
    app = d.wait_app()
    result["login_restored"] = minimise_login(app)
    h.sign_in(app, args.account, args.password, submit="keyboard")
    window = h.main_window(app)
    h.wait_for("the phone to become available", lambda: d.phone_available(window), h.LONG, app)

    # A customer rings: the screen pop shows the full number; the caller hangs up.
    cti.command(f"offer caller={args.caller}")
    number = h.wait_for("the customer's number on the screen-pop page",
                        lambda: d.find(window, "label", args.caller), h.LONG, app)
    cti.command("hangup")
    h.wait_for("the line to be idle", lambda: d.phone_available(window), h.LONG, app)
    h.fill(d.find(window, "text", "电话号码"), args.number, "the number box")
    page = window_rect(d.find(window, "document web", "来电弹屏"))
    before = h.shot("before-lock")
    result["number_readable_before"] = h.colours(before, window_rect(number)) > 1

    h.key("F8")
    wait_lock(app, "the lock screen after F8")
    tab = d.find(window, "page tab", "系统主页")
    tries = [
        ("alt+F4", lambda: h.key("alt+F4")),
        ("Escape", lambda: h.key("Escape")),
        ("close box", lambda: click_title_button("close")),
        ("maximise box", lambda: click_title_button("maximise")),
        ("minimise box", minimise_lock),
        ("click on the workspace", lambda: h.click(tab, "the home page's tab behind the lock")),
        ("assistive dial", lambda: assistive_press(d.find(window, "push button", "拨号"), "the dial button")),
        ("assistive menu item",
         lambda: assistive_press(d.find(window, "menu item", "最近通话", only_showing=False), "最近通话")),
    ]
    for name, act in tries:
        try_to_get_past(app, cti, window, name, act, result)
    result["page_back"] = unlock(app, args.password, before, page)
    # Unlocked, the same key dials the number in the box.
    h.key("F2")
    result["dial_after_unlock"] = cti.wait_request("CLT_MT_DIAL", 0, "F2 after the unlock")
    h.key("F3")
    h.wait_for("the line to be idle", lambda: d.phone_available(window), h.LONG, app)

    # The idle lock, once lock.ini's minutes have passed without a page opening.
    wait_lock(app, "the idle lock", h.LONG)
    for name, act in tries[:2]:
        try_to_get_past(app, cti, window, f"idle {name}", act, result)
    result["page_back_after_idle_lock"] = unlock(app, args.password, before, page)


if __name__ == "__main__":
    h.main(steps, "cti-control", "caller", "number")
