#!/usr/bin/python3
"""Signs in to q5 twice through the AT-SPI bus, as an assistive tool would: first with a wrong
password, then with the right one. Writes what it read (the codes shown, the message line, the main
window's title) as JSON to --result, and the accessible tree to stderr when a step fails."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402


def steps(args, result):
    app = d.wait_app()
    login = d.wait_login(app)
    # The settings panel's protocol box is named by its label through the labelled-by relation.
    combo = d.find(login, "combo box", pattern=r".*", only_showing=False)
    result["protocol_label"] = [t.get_name() for r in combo.get_relation_set()
                                if r.get_relation_type() == d.Atspi.RelationType.LABELLED_BY
                                for t in (r.get_target(i) for i in range(r.get_n_targets()))]
    result["first_code"] = d.sign_in(app, login, args.account, args.wrong_password)
    # The line passes through "正在验证工号密码..." to the answer's message.
    result["message"] = d.wait_for(
        "the answer on the message line",
        lambda: (lambda m: m if m and not m.startswith("正在") else None)(d.message_line(login)), 30, app)
    result["second_code"] = d.sign_in(app, login, args.account, args.password)
    main_window = d.wait_main_window(app)
    result["main_title"] = main_window.get_name()
    result["phone"] = d.wait_phone(app, main_window)


if __name__ == "__main__":
    d.driver_main(steps, "wrong-password")
