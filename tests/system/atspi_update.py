#!/usr/bin/python3
"""Signs in to q5 and runs the About box's version check through AT-SPI, so that q5 hands over to
the updater; then works the updater's window: start the download, read the warning it gives, close
the window. Writes to --result as JSON the pid of the client before, the warning, and the pid and
program of the client running afterwards (which it then ends)."""
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402

UPDATER_TITLE = r"Q5自动升级程序"


def q5_apps():
    desktop = d.Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        a = desktop.get_child_at_index(i)
        if a is not None and a.get_name() == "q5":
            apps.append(a)
    return apps


def hand_over_from_about_box(client, account, password):
    """Signs in, opens 帮助 > 关于 and runs its version check; q5 then starts upgrade itself."""
    login = d.wait_login(client)
    d.sign_in(client, login, account, password)
    main_window = d.wait_main_window(client)
    _, text = d.version_check_from_about_box(client, main_window)
    return text


def steps(args, result):
    client = d.wait_app("q5")
    d.wait_login(client)  # the client is up and running
    before = client.get_process_id()
    result["before"] = before
    result["notice"] = hand_over_from_about_box(client, args.account, args.password)
    updater = d.wait_app("upgrade")
    # A plain top-level widget: AT-SPI calls it a filler.
    window = d.wait_for("the updater window", lambda: d.top_level(updater, "filler", UPDATER_TITLE), 30, updater)
    # The updater ends the running client before anything else.
    d.wait_for("the client to be ended", lambda: not os.path.exists(f"/proc/{before}"), 20)
    d.press(d.wait_for("the start button", lambda: d.find(window, "push button", "开始升级"), 10, updater))
    box = d.wait_for("the warning", lambda: d.top_level(updater, "alert", r"."), 30, updater)
    result["warning"] = d.box_text(box)
    result["warning_buttons"] = [n.get_name() for n in d.walk(box) if n.get_role_name() == "push button"]
    d.press(d.find(box, "push button", pattern=r"(OK|确定|&OK)"))
    d.wait_for("the warning to close", lambda: d.top_level(updater, "alert", r".") is None, 10, updater)
    d.press(d.find(window, "push button", "取消"))
    after = d.wait_for("the client to start again",
                       lambda: [a.get_process_id() for a in q5_apps() if a.get_process_id() != before], 30)[0]
    result["after"] = after
    result["after_program"] = os.readlink(f"/proc/{after}/exe")
    restarted = next(a for a in q5_apps() if a.get_process_id() == after)
    # The old client starts as it always does: with its login dialog, or, on the weekdays of the
    # login dialog's own version check, with the notice that the newer version is still offered.
    first = d.wait_for("the restarted client's first window",
                       lambda: d.top_level(restarted, "dialog", d.LOGIN_TITLE)
                       or d.top_level(restarted, "alert", r"有新版本"), 60, restarted)
    result["after_shows"] = first.get_name()
    os.kill(after, signal.SIGTERM)


def end_restarted_clients(result):
    """A client the updater started must not outlive the run."""
    for a in q5_apps():
        if a.get_process_id() != result.get("before"):
            os.kill(a.get_process_id(), signal.SIGTERM)


if __name__ == "__main__":
    d.driver_main(steps, "folder", on_failure=end_restarted_clients)
