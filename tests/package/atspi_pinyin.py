#!/usr/bin/python3
"""Types a pinyin syllable into the login dialog's account box with the X keyboard, through the
input method on the display, and writes what the box then holds (and whether q5 loaded Qt's ibus
input context) as JSON to --result."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402


def click(node):
    box = node.get_extents(d.Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], check=True)


def loaded_plugins(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8") as f:
        return sorted({os.path.basename(line.split()[-1]) for line in f if "platforminputcontexts" in line})


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--result", required=True)
    ap.add_argument("--syllable", default="ni")
    args = ap.parse_args()
    result = {}
    try:
        client = d.wait_app("q5")
        login = d.wait_login(client)
        result["plugins"] = loaded_plugins(client.get_process_id())
        account = d.wait_for("the account box", lambda: d.find(login, "text", "工  号:"), 10, client)
        d.set_text(account, "")
        click(account)
        d.wait_for("the account box to have the focus",
                   lambda: account.get_state_set().contains(d.Atspi.StateType.FOCUSED), 10, client)
        subprocess.run(["xdotool", "type", "--delay", "120", args.syllable], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "space"], check=True)
        result["account"] = d.wait_for(
            "the committed text",
            lambda: (lambda t: t if t and t != args.syllable else None)(
                account.get_text(0, account.get_character_count())), 15, client)
    except d.StepFailed as e:
        result["failed"] = str(e)
        try:
            result["account"] = account.get_text(0, account.get_character_count())
        except Exception:  # noqa: BLE001
            pass
    subprocess.run(["ibus", "exit"], check=False)  # the daemon would outlive the session otherwise
    d.write_result(result, args.result)


if __name__ == "__main__":
    main()
