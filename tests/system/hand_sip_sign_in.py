#!/usr/bin/python3
"""Signs in with the SIP back-end at a registrar that asks for a password. With --expect dialog the
registrar refuses the password q5 tried and the SIP password dialog opens: its question is read,
--sip-password typed, 记住密码 ticked with the mouse when --remember is yes, 确定 clicked. Then the
phone must become available (registered) and no dialog be left. Writes the question, the title and
what the desktop's keyring keeps for the extension at --registrar (secret-tool) as JSON to --result."""

import subprocess

import by_hand as h
from by_hand import d

SIP_PASSWORD_TITLE = r"^SIP密码-q5系统"
SCHEMA = "io.q5.workstation.SipPassword"


def sip_dialog(app):
    return d.top_level(app, "dialog", SIP_PASSWORD_TITLE)


def answer_dialog(app, args, result):
    dialog = h.wait_for("the SIP password dialog", lambda: sip_dialog(app), h.LONG, app)
    result["question"] = h.wait_for("the dialog's question", lambda: d.find(dialog, "label", pattern=r".*SIP密码.*"),
                                    h.SHORT, app).get_name()
    h.fill(d.find(dialog, "password text", "SIP密码"), args.sip_password, "the SIP password box")
    remember = d.find(dialog, "check box", pattern=r"记住密码.*")
    result["remember_offered"] = remember is not None and d.enabled(remember)
    if args.remember == "yes":
        h.click(remember, "记住密码")
        h.wait_for("记住密码 to be ticked", lambda: remember.get_state_set().contains(h.Atspi.StateType.CHECKED),
                   h.SHORT, app)
    h.click(d.find(dialog, "push button", pattern=r"确\s*定"), "确定")
    h.wait_for("the SIP password dialog to close", lambda: sip_dialog(app) is None, h.SHORT, app)


def kept_password(args):
    found = subprocess.run(["secret-tool", "lookup", "xdg:schema", SCHEMA, "extension", "8001", "registrar",
                            args.registrar], capture_output=True, text=True, timeout=h.SHORT)
    return found.stdout if found.returncode == 0 else None


def steps(args, result):
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="mouse")
    window = d.wait_main_window(app)
    if args.expect == "dialog":
        answer_dialog(app, args, result)
    h.activate_window(d.MAIN_WINDOW_X_NAME)
    result["phone"] = h.wait_for("the phone to become available", lambda: d.phone_available(window), h.LONG, app)
    result["title"] = window.get_name()
    result["dialog_left"] = sip_dialog(app) is not None
    result["kept"] = kept_password(args)
    h.shot("sip-signed-in")


if __name__ == "__main__":
    h.main(steps, "expect", "sip-password", "remember", "registrar")
