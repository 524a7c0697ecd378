#!/usr/bin/python3
"""One start of an agent's q5 for the administrator's test: reads the account the login dialog
offers, signs in from the keyboard, then in 文件 > 锁屏设置 either picks --choose-lock and saves it
or reads which period is chosen and cancels; reads the maker's name in 帮助 > 关于; and quits with
文件 > 退出 and OK. Everything by the X mouse and keyboard. Writes what it saw as JSON to --result."""
import argparse

import by_hand as h
from by_hand import d

SETUP_TITLE = r"^锁屏时间设置"
ABOUT_TITLE = r"^关于Q5系统"
QUESTION = "真的确认退出Q5客户端吗"


def open_from_menu(app, menu_key, item, title):
    """Opens a dialog from the main window's menu: the menu by its key, the item by the mouse."""
    h.activate_window(d.MAIN_WINDOW_X_NAME)
    h.key(menu_key)
    h.click(h.wait_for(f"the menu item {item}", lambda: d.find(app, "menu item", item), h.SHORT, app), item)
    return h.wait_for(f"the dialog {title}", lambda: d.top_level(app, "dialog", title), h.LONG, app)


def checked(node):
    return node.get_state_set().contains(d.Atspi.StateType.CHECKED)


def lock_period(app, result, choose):
    setup = open_from_menu(app, "alt+f", "锁屏设置", SETUP_TITLE)
    options = [n for n in d.walk(setup) if n.get_role_name() == "radio button" and d.showing(n)]
    result["lock_checked"] = [n.get_name() for n in options if checked(n)]
    if choose:
        h.click(next(n for n in options if n.get_name() == choose), choose)
        h.wait_for(f"{choose} to be chosen", lambda: checked(d.find(setup, "radio button", choose)), h.SHORT, app)
        h.click(d.find(setup, "push button", pattern=r"保\s*存"), "保存")
    else:
        h.click(d.find(setup, "push button", pattern=r"取\s*消"), "取消")
    h.wait_for("the lock settings to close", lambda: d.top_level(app, "dialog", SETUP_TITLE) is None, h.SHORT, app)


def maker(app, result):
    about = open_from_menu(app, "alt+h", "关于", ABOUT_TITLE)
    result["about"] = [n.get_name() for n in d.walk(about) if n.get_role_name() == "label" and n.get_name()]
    h.click(d.find(about, "push button", pattern=r"确\s*定"), "确定")
    h.wait_for("the About box to close", lambda: d.top_level(app, "dialog", ABOUT_TITLE) is None, h.SHORT, app)


def quit_q5(app):
    h.activate_window(d.MAIN_WINDOW_X_NAME)
    h.key("alt+f")
    h.click(h.wait_for("the menu item 退出", lambda: d.find(app, "menu item", "退出"), h.SHORT, app), "退出")
    box = h.wait_alert(app, QUESTION, "the quit question")
    h.click(h.button_of(box, r"(确定|&?OK)"), "OK of the quit question")
    h.wait_for("q5 to end", lambda: h.process_ended(h.q5_pid()), h.LONG)


def steps(args, result):
    app = d.wait_app()
    login = d.wait_login(app)
    account = h.wait_for("the account box", lambda: d.find(login, "text", "工  号:"), h.SHORT, app)
    result["account_shown"] = h.text_of(account)
    h.sign_in(app, args.account, args.password, submit="keyboard")
    window = h.main_window(app)
    result["clock"] = h.clock_ticks(window)
    lock_period(app, result, args.choose_lock)
    maker(app, result)
    quit_q5(app)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    for option in ("result", "account", "password"):
        ap.add_argument(f"--{option}", required=True)
    ap.add_argument("--choose-lock", help="the period to save; without it the chosen one is only read")
    d.run_driver(steps, ap.parse_args(), on_failure=lambda result: h.shot("failure"))
