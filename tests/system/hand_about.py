#!/usr/bin/python3
"""Signs in, opens 帮助 > 关于 from the keyboard, runs the About box's version check with the mouse
and accepts the newer version; then waits for the updater to come up and for q5 to end, and ends
the updater. Writes the notice and the updater's title as JSON to --result."""
import os
import signal

import by_hand as h
from by_hand import d

UPDATER_TITLE = r"Q5自动升级程序"


def steps(args, result):
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="mouse")
    window = h.main_window(app)
    h.clock_ticks(window)

    # Alt+H opens the help menu; 关于 is its third item, as on the form.
    h.key("alt+h")
    item = h.wait_for("the menu item 关于", lambda: d.find(app, "menu item", "关于"), h.SHORT, app)
    h.click(item, "关于")
    about = h.wait_for("the About box", lambda: d.top_level(app, "dialog", r"^关于Q5系统"), h.LONG, app)
    h.click(h.wait_for("the check button", lambda: d.find(about, "push button", "检测新版本"), h.SHORT, app),
            "检测新版本")
    notice = h.wait_alert(app, "有新版本", "the new-version notice")
    result["notice"] = d.box_text(notice)
    h.click(h.button_of(notice, r"(确定|&?OK)"), "OK of the notice")

    updater = d.wait_app("upgrade")
    result["updater_pid"] = updater.get_process_id()
    window = h.wait_for("the updater window", lambda: d.top_level(updater, "filler", UPDATER_TITLE), h.LONG, updater)
    result["updater_title"] = window.get_name()
    h.wait_for("q5 to end", lambda: h.process_ended(h.q5_pid()), h.LONG)
    # The updater waits for the agent to start the download; this run ends here.
    os.kill(result["updater_pid"], signal.SIGTERM)


if __name__ == "__main__":
    h.main(steps)
