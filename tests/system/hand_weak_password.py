#!/usr/bin/python3
"""Signs in with a password too weak to keep and replaces it, by keyboard and mouse through every
message box on the way, then watches the workspace open: the clock panel ticks and the figures show
the champions. Writes what the boxes and panels read as JSON to --result."""

import by_hand as h
from by_hand import d

NEW_PASSWORD_TITLE = r"^设置密码-恒远Q5"
OK = r"(确定|&?OK)"


def steps(args, result):
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="keyboard")
    dialog = h.wait_for("the new-password dialog", lambda: d.top_level(app, "dialog", NEW_PASSWORD_TITLE), h.LONG, app)
    box = h.wait_for("the new-password box", lambda: d.find(dialog, "password text"), h.SHORT, app)
    h.wait_for("the focus in the new-password box", lambda: h.focused(box), h.SHORT, app)

    # Typed straight into the focused box and sent with Enter (确定 is the default button).
    h.type_text(args.too_simple)
    h.key("Return")
    simple = h.wait_alert(app, "简单", "the too-simple box")
    result["too_simple"] = d.box_text(simple)
    h.key("Return")
    h.wait_alert_gone(app, "简单", "the too-simple box")

    h.fill(box, args.new_password, "the new-password box")
    h.click(d.find(dialog, "push button", pattern=r"确\s*定"), "确定")
    question = h.wait_alert(app, "确定保存", "the save question")
    result["question"] = d.box_text(question)
    h.click(h.button_of(question, OK), "OK of the save question")
    saved = h.wait_alert(app, "成功|出错", "the confirmation")
    result["saved"] = d.box_text(saved)
    h.key("Return")

    window = h.main_window(app)
    result["main_title"] = window.get_name()
    h.read_workspace(app, window, result)


if __name__ == "__main__":
    h.main(steps, "too-simple", "new-password")
