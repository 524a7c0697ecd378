#!/usr/bin/env python3
"""Idle cost of a signed-in q5 against its anchor, on one virtual display (run by idle-cpu through
demo-headless): signs in through the accessibility bus, waits for the home page and the ticking
clock, then counts the CPU time of q5 and every process it started over the window; then does the
same for Falkon showing the same home page. Prints one JSON line."""
import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def tree_cpu_seconds(root):
    """utime + stime of root and all its descendants, in seconds (live processes only)."""
    parents, cpu = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        pid = int(entry)
        parents[pid] = int(fields[1])
        cpu[pid] = (int(fields[11]) + int(fields[12])) / TICK
    total = 0.0
    for pid, seconds in cpu.items():
        p = pid
        while p > 1 and p != root:
            p = parents.get(p, 0)
        if p == root:
            total += seconds
    return total


def thread_cpu(root):
    """CPU seconds per thread name of root and its descendants' threads (what the time went to)."""
    out = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            if int(entry) != root and ppid != root:
                continue
            for tid in os.listdir(f"/proc/{entry}/task"):
                with open(f"/proc/{entry}/task/{tid}/stat") as f:
                    text = f.read()
                name = text[text.index("(") + 1:text.rindex(")")]
                fields = text.rsplit(")", 1)[1].split()
                key = f"{entry == str(root) and 'main' or 'child'}:{name}"
                out[key] = out.get(key, 0) + (int(fields[11]) + int(fields[12])) / TICK
        except OSError:
            continue
    return out


def idle_share(root, seconds):
    """Percent of one core that root's process tree used over the next `seconds`."""
    start_cpu, start = tree_cpu_seconds(root), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (tree_cpu_seconds(root) - start_cpu) / (time.monotonic() - start)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--account", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--home", required=True, help="the CRM home page the anchor shows")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--settle", type=float, default=10)
    args = ap.parse_args()
    result = {}
    app = d.wait_app()
    d.sign_in(app, d.wait_login(app), args.account, args.password)
    window = d.wait_main_window(app)
    d.wait_for("the clock to tick", lambda: d.find(window, "label", pattern=r"时间：.+"), 30, app)
    time.sleep(args.settle)
    q5 = int(os.environ["Q5_PID"])
    before = thread_cpu(q5)
    result["q5_percent"] = idle_share(q5, args.seconds)
    after = thread_cpu(q5)
    spent = sorted(((after[k] - before.get(k, 0), k) for k in after), reverse=True)[:6]
    result["q5_threads"] = {k: round(100 * v / args.seconds, 2) for v, k in spent if v > 0}
    result["q5_clock"] = d.find(window, "label", pattern=r"时间：.+").get_name()

    profile = os.path.join(os.environ["DEMO_OUT"], "falkon-home")
    os.makedirs(profile, exist_ok=True)
    env = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=profile, XDG_DATA_HOME=profile)
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    falkon = subprocess.Popen(["falkon", "-ne", "-i", args.home], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        time.sleep(args.settle)
        result["falkon_percent"] = idle_share(falkon.pid, args.seconds)
    finally:
        falkon.terminate()
        falkon.wait(10)
    result["ratio"] = result["q5_percent"] / max(result["falkon_percent"], 1e-6)
    print(json.dumps(result, ensure_ascii=False), flush=True)


if __name__ == "__main__":
    main()
