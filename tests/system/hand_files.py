#!/usr/bin/python3
"""Signs in and does what writes the agent's files, with the mouse and the keyboard: takes a call
(the recent calls), sets the idle lock to ten minutes in 文件 > 锁屏设置 (lock.ini), exports the
diagnostics to --archive through 帮助 > 导出诊断信息, and opens the maker's site in the desktop's
browser from 帮助 > 关于 (a browser that notes its start in --browser-started). Writes what it saw
as JSON to --result."""
import os

import by_hand as h
from by_hand import d


def menu_item(app, menu_key, name):
    h.key(menu_key)
    item = h.wait_for(f"the menu item {name}", lambda: d.find(app, "menu item", name), h.SHORT, app)
    h.click(item, name)


def steps(args, result):
    cti = h.Cti(args.cti_control)
    app = d.wait_app()
    window = h.signed_in_phone(app, args, result)

    # A call rings, is answered and ends: the list is written.
    cti.command(f"offer caller={args.caller}")
    h.status_reads(window, r"坐席振铃.*", "the call to ring")
    cti.command("answer")
    h.status_reads(window, r".*通话中.*", "the call to be connected")
    cti.command("hangup")
    h.status_reads(window, r"空闲中", "the line to be idle")

    menu_item(app, "alt+f", "锁屏设置")
    setup = h.wait_for("the lock settings", lambda: d.top_level(app, "dialog", r"^锁屏时间设置"), h.LONG, app)
    h.click(h.wait_for("10 minutes", lambda: d.find(setup, "radio button", "10分钟不操作锁屏"), h.SHORT, app),
            "10分钟不操作锁屏")
    h.click(d.find(setup, "push button", "保  存"), "保  存")
    h.wait_for("the lock settings to close", lambda: d.top_level(app, "dialog", r"^锁屏时间设置") is None, h.SHORT, app)

    menu_item(app, "alt+h", "导出诊断信息")
    ask = h.wait_for("the file dialog", lambda: d.top_level(app, "dialog", r"^导出诊断信息"), h.LONG, app)
    # The name box has the focus in a save dialog; its text is chosen and typed over.
    h.wait_for("the focus in the name box", lambda: any(h.focused(n) and n.get_role_name() == "text"
                                                        for n in d.walk(ask)), h.SHORT, app)
    h.key("ctrl+a")
    h.type_text(args.archive)
    h.key("Return")
    result["saved"] = h.answer_alert(app, "诊断信息", "the export's answer")

    menu_item(app, "alt+h", "关于")
    about = h.wait_for("the About box", lambda: d.top_level(app, "dialog", r"^关于Q5系统"), h.LONG, app)
    site = h.wait_for("the site's address", lambda: d.find(about, "label", pattern=r"网址：.+"), h.SHORT, app)
    h.click(site, "the site's address")
    h.wait_for("the browser to start", lambda: os.path.exists(args.browser_started), h.LONG, app)
    h.key("Escape")


if __name__ == "__main__":
    h.main(steps, "cti-control", "caller", "archive", "browser-started")
