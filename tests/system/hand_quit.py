#!/usr/bin/python3
"""Signs in, then asks to close the main window and answers the quit question with the keyboard:
Alt+F4 through the window manager and Esc, Alt+F4 and Enter (the default button is Cancel), then
文件 > 退出 from the keyboard and OK. Waits for q5 to end. Writes what it saw as JSON to --result."""

import by_hand as h
from by_hand import d

QUESTION = "真的确认退出Q5客户端吗"


def ask_to_quit(app, keys):
    """Sends the keys that ask the main window to close and returns the quit question."""
    h.activate_window(d.MAIN_WINDOW_X_NAME)
    for k in keys:
        h.key(k)
    return h.wait_alert(app, QUESTION, "the quit question")


def stays(app, window, result, how):
    h.wait_alert_gone(app, QUESTION, "the quit question")
    if not d.showing(window) or h.process_ended(h.q5_pid()):
        raise h.StepFailed(f"q5 closed after {how}")
    # Still at work: the clock goes on.
    result.setdefault("kept", []).append({"answer": how, "clock": h.clock_ticks(window)})


def steps(args, result):
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="keyboard")
    window = h.main_window(app)
    result["clock"] = h.clock_ticks(window)
    result["phone"] = h.wait_for("the phone to become available", lambda: d.phone_available(window), h.LONG, app)

    result["question"] = d.box_text(ask_to_quit(app, ["alt+F4"]))
    h.key("Escape")
    stays(app, window, result, "Esc")
    ask_to_quit(app, ["alt+F4"])
    h.key("Return")
    stays(app, window, result, "Enter")

    # 文件 > 退出, the menu's last item, from the keyboard.
    box = ask_to_quit(app, ["alt+f", "Up", "Return"])
    h.key("Tab")
    ok = h.button_of(box, r"(确定|&?OK)")
    h.wait_for("the focus on OK", lambda: h.focused(ok), h.SHORT, app)
    h.key("Return")
    h.wait_for("q5 to end", lambda: h.process_ended(h.q5_pid()), h.LONG)


if __name__ == "__main__":
    h.main(steps)
