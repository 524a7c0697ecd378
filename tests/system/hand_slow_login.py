#!/usr/bin/python3
"""Signs in against a CRM that trickles its answer for ever: while q5 waits, the dialog still
answers (its message line reads 正在连接服务器..., 登录 is disabled, the account box takes no keys),
and a mouse click on 取消 ends q5 at once, long before the web time-out. Writes what it saw as JSON
to --result."""

import by_hand as h
from by_hand import d


def steps(args, result):
    app = d.wait_app()
    login = d.wait_login(app)
    h.sign_in(app, args.account, args.password, submit="keyboard")
    result["message"] = h.wait_for("the waiting message",
                                   lambda: d.find(login, "label", "正在连接服务器..."), h.SHORT, app).get_name()
    result["login_enabled"] = d.enabled(d.find(login, "push button", "登录"))
    result["account_enabled"] = d.enabled(d.find(login, "text", "工  号:"))
    h.click(d.find(login, "push button", "取消"), "取消")
    h.wait_for("q5 to end", lambda: h.process_ended(h.q5_pid()), h.SHORT)


if __name__ == "__main__":
    h.main(steps)
