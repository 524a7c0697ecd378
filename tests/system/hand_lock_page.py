#!/usr/bin/python3
"""Opens 帮助 > 访问官网, whose page (q5.ini MakerSiteUrl: crm-sim's dial-later.php) dials a customer
and then listens in by its own script a few seconds after it loads, and locks the workstation with
F8 at once, as an agent who leaves the desk does. Once the page, behind the lock screen, says it has
asked for both, records how many dials and listen-ins the CTI server received meanwhile, opens the
lock with the password and dials the number box with F2. Writes what it saw as JSON to --result."""

import by_hand as h
from by_hand import d


def listen_ins(cti):
    return sum(len(cti.requests(name)) for name in ("CLT_MT_STARTLISTEN", "CLT_MT_STARTREMOTELISTEN"))


def steps(args, result):
    cti = h.Cti(args.cti_control)
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="keyboard")
    window = h.main_window(app)
    h.wait_for("the phone to become available", lambda: d.phone_available(window), h.LONG, app)
    h.fill(d.find(window, "text", "电话号码"), args.number, "the number box")

    h.key("alt+h")
    item = h.wait_for("the menu item 访问官网", lambda: d.find(app, "menu item", "访问官网"), h.SHORT, app)
    h.click(item, "访问官网")
    h.wait_for("the page waiting to call back", lambda: d.find(window, "label", "等待回访"), h.LONG, app)
    h.key("F8")
    lock = h.wait_for("the lock screen", lambda: d.top_level(app, "dialog", d.LOCK_TITLE), h.SHORT, app)
    result["page_waiting_at_lock"] = d.find(window, "label", "等待回访") is not None
    # Covered windows stay on the accessibility bus: the page tells when it has asked for both.
    h.wait_for("the page to have asked for the listen-in", lambda: d.find(window, "label", "已请求监听"),
               h.LONG, app)
    box = h.wait_for("the lock screen's password box", lambda: d.find(lock, "password text"), h.SHORT, app)
    # A key through the lock screen: q5 has handled everything the page asked before it.
    h.type_text("x")
    h.wait_for("q5 to take the key", lambda: box.get_text_iface().get_character_count() == 1, h.SHORT, app)
    result["dials_while_locked"] = len(cti.requests("CLT_MT_DIAL"))
    result["listen_ins_while_locked"] = listen_ins(cti)
    result["alerts_while_locked"] = h.alert(app) is not None

    h.key("BackSpace")
    h.type_text(args.password)
    h.key("Return")
    h.wait_for("the lock screen to close", lambda: d.top_level(app, "dialog", d.LOCK_TITLE) is None, h.SHORT, app)
    h.main_window(app)
    h.key("F2")
    result["dial_after_unlock"] = cti.wait_request("CLT_MT_DIAL", 0, "F2 after the unlock")


if __name__ == "__main__":
    h.main(steps, "cti-control", "number")
