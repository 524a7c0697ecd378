#!/usr/bin/python3
"""Types a pinyin syllable into the login dialog's account box with the X keyboard, through the
input method on the display, and writes what the box then holds (and whether q5 loaded Qt's ibus
input context) as JSON to --result."""
import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))
import by_hand as h  # noqa: E402
from by_hand import d  # noqa: E402


def loaded_plugins(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
        return sorted({os.path.basename(line.split()[-1]) for line in f if "platforminputcontexts" in line})


def steps(args, result):
    client = d.wait_app("q5")
    login = d.wait_login(client)
    result["plugins"] = loaded_plugins(client.get_process_id())
    account = d.wait_for("the account box", lambda: d.find(login, "text", "工  号:"), 10, client)
    d.set_text(account, "")
    h.click(account, "the account box")
    d.wait_for("the account box to have the focus", lambda: h.focused(account), 10, client)
    # Slower than a person types, so the input method composes every letter.
    h.type_text(args.syllable, delay_ms=120)
    time.sleep(0.3)
    h.key("space")
    try:
        result["account"] = d.wait_for(
            "the committed text", lambda: (lambda t: t if t and t != args.syllable else None)(h.text_of(account)),
            15, client)
    except d.StepFailed:
        result["account"] = h.text_of(account)
        raise


def session_engines():
    """This session's ibus engine processes (this user's, with this home)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if b"ibus-engine-" in command and f"HOME={os.environ['HOME']}".encode() in environ:
            found.append(int(pid))
    return found


def end_input_method():
    """Ends the daemon, and its engine as a logout would: Debian 12's ibus-engine-libpinyin can
    deadlock in its SIGTERM handler (it saves its dictionary there, inside malloc) and then never
    ends by itself."""
    subprocess.run(["ibus", "exit"], check=False)
    deadline = time.monotonic() + 5
    while session_engines() and time.monotonic() < deadline:
        time.sleep(0.1)
    for pid in session_engines():
        d.log(f"the ibus engine {pid} did not end after ibus exit; killing it")
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--result", required=True)
    ap.add_argument("--syllable", default="ni")
    try:
        d.run_driver(steps, ap.parse_args())
    finally:
        end_input_method()  # the daemon would outlive the session otherwise


if __name__ == "__main__":
    main()
