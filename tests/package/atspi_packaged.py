#!/usr/bin/python3
"""Works an installed q5 through the AT-SPI bus as its agent would, and notes what the machine shows
meanwhile: the time from the start to the login dialog; with --sign-in also the sign-in, the CTI
login, the screen pop of the stand-in's call, the browser engine's renderers and their sandbox, and
the About box's version check (which in the packaged install only announces the newer version).
Writes what it read as JSON to --result."""
import argparse
import os
import sys
import time

START = time.monotonic()

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402


def renderers():
    """The engine's renderer processes of this user, and how they are sandboxed: told not to be
    (--no-sandbox), in a PID namespace of their own (the namespace sandbox: more than one NSpid),
    under a seccomp filter (Seccomp: 2)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ")
            with open(f"/proc/{pid}/status", encoding="utf-8") as f:
                status = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
        except OSError:
            continue
        if b"QtWebEngineProcess" not in command or b"--type=renderer" not in command:
            continue
        if int(status.get("Uid", "-1").split()[0]) != os.getuid():
            continue  # another user's browser, such as a test's running as root
        found.append({"no_sandbox": b"--no-sandbox" in command,
                      "own_pid_namespace": len(status.get("NSpid", "").split()) > 1,
                      "seccomp": status.get("Seccomp", "").strip()})
    return found


def check_version(client, main_window):
    """Runs the About box's check and returns the notice's text, once the agent pressed OK."""
    about, text = d.version_check_from_about_box(client, main_window)
    d.wait_for("the notice to close", lambda: d.top_level(client, "alert", r"有新版本") is None, 10, client)
    d.press(d.wait_for("the About box's OK", lambda: d.find(about, "push button", pattern=r"确\s*定"), 10, client))
    return text


def steps(args, result):
    client = d.wait_app("q5")
    login = d.wait_login(client)
    result["login_dialog_seconds"] = round(time.monotonic() - START, 2)
    result["program"] = os.readlink(f"/proc/{client.get_process_id()}/exe")
    if not args.sign_in:
        return
    main_window, result["phone"] = d.sign_in_to_workspace(client, login, args.account, args.password)
    d.wait_screen_pop(client, main_window)
    result["screen_pop"] = True
    result["renderers"] = d.wait_for("the browser's renderers", renderers, 30)
    result["notice"] = check_version(client, main_window)
    # The client works on: the same process, its main window still there, no updater.
    time.sleep(1)
    result["still_running"] = os.path.exists(f"/proc/{client.get_process_id()}")
    result["main_window_after"] = d.top_level(client, "frame", d.MAIN_TITLE) is not None
    result["updater_started"] = d.app_named("upgrade") is not None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--result", required=True)
    ap.add_argument("--sign-in", action="store_true")
    ap.add_argument("--account", default="agent01")
    ap.add_argument("--password", default="Secret123")
    d.run_driver(steps, ap.parse_args())


if __name__ == "__main__":
    main()
