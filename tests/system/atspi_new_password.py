#!/usr/bin/python3
"""Signs in to q5 through the AT-SPI bus with an account whose password is too weak, and replaces
the password in the dialog that follows: first with one that is still too simple, then with a
strong one. Writes the texts of the message boxes and the main window's title as JSON to --result."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402

NEW_PASSWORD_TITLE = r"^设置密码-恒远Q5"


def answer_box(app, button, after=None):
    """Waits for a message box other than the one with text `after`, presses one of its buttons
    and returns its text. The next box may open as soon as this one closes."""
    def next_box():
        box = d.top_level(app, "alert", r".")
        return box if box is not None and d.box_text(box) != after else None

    box = d.wait_for("a message box", next_box, 30, app)
    text = d.box_text(box)
    d.press(d.find(box, "push button", pattern=button))
    return text


def steps(args, result):
    app = d.wait_app()
    login = d.wait_login(app)
    d.sign_in(app, login, args.account, args.password)
    dialog = d.wait_for("the new-password dialog", lambda: d.top_level(app, "dialog", NEW_PASSWORD_TITLE), 30, app)
    box = d.find(dialog, "password text")
    d.set_text(box, args.too_simple)
    d.press(d.find(dialog, "push button", pattern=r"确\s*定"))
    result["too_simple"] = answer_box(app, r"&?(OK|确定)")
    d.wait_for("the message box to close", lambda: d.top_level(app, "alert", r".") is None, 10, app)
    d.set_text(box, args.new_password)
    d.press(d.find(dialog, "push button", pattern=r"确\s*定"))
    result["question"] = answer_box(app, r"&?(OK|确定)")
    result["saved"] = answer_box(app, r"&?(OK|确定)", after=result["question"])
    main_window = d.wait_main_window(app)
    result["main_title"] = main_window.get_name()
    result["phone"] = d.wait_phone(app, main_window)


if __name__ == "__main__":
    d.driver_main(steps, "too-simple", "new-password")
