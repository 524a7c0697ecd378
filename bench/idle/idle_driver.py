#!/usr/bin/env python3
"""Idle cost of a signed-in q5 against its anchor, on one virtual display (run by idle-cpu through
demo-headless): signs in through the accessibility bus, waits for the home page and the ticking
clock, then measures q5 and Falkon showing the same home page the same way, in two accessibility
states, each program alone on the display while it is measured:

  on   the accessibility bus is up and both programs use it (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, as
       demo-headless starts q5); this driver stays connected but listens to no event
  off  the bus of this run is ended: Falkon starts without one; q5, which needed it to be signed in,
       keeps its bridge with nowhere to send

The CPU time is the scheduler's nanosecond count (/proc/PID/task/TID/schedstat) of every thread of the
program and of every process below it, over the window. Prints one JSON line."""
import argparse
import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import demo_drive as d  # noqa: E402


def parents():
    out = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    out[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    return out


def tree(root):
    """root and every live process below it."""
    up = parents()
    found = []
    for pid in up:
        p = pid
        while p > 1 and p != root:
            p = up.get(p, 0)
        if p == root:
            found.append(pid)
    return found


def thread_ns(root):
    """CPU nanoseconds by (process name, thread name) over root's tree, and by thread id."""
    by_thread = {}
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/comm") as f:
                process = f.read().strip()
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    name = f.read().strip()
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    ns = int(f.read().split()[0])
                by_thread[int(tid)] = (f"{process}:{name}", ns)
        except OSError:
            continue
    return by_thread


def measure(root, seconds):
    """Percent of one core that root's tree used over the next `seconds`, and the threads it went to.
    Threads that end meanwhile count up to their last reading; new ones from zero."""
    before, start = thread_ns(root), time.monotonic()
    time.sleep(seconds)
    after, wall = thread_ns(root), time.monotonic() - start
    spent = {}
    for tid, (name, ns) in after.items():
        spent[name] = spent.get(name, 0) + ns - before.get(tid, (name, 0))[1]
    total = sum(spent.values())
    top = sorted(((ns, name) for name, ns in spent.items() if ns > 0), reverse=True)[:6]
    return {"percent": round(100 * total / 1e9 / wall, 4),
            "processes": len(tree(root)),
            "threads": {name: round(100 * ns / 1e9 / wall, 4) for ns, name in top}}


def measure_falkon(home, seconds, settle, accessible):
    profile = os.path.join(os.environ["DEMO_OUT"], "falkon-home")
    os.makedirs(profile, exist_ok=True)
    env = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=profile, XDG_DATA_HOME=profile)
    if not accessible:
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    falkon = subprocess.Popen(["falkon", "-ne", "-i", home], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        return measure(falkon.pid, seconds)
    finally:
        falkon.terminate()
        falkon.wait(10)


def accessible_messages(seconds, work):
    """Runs work() while dbus-monitor watches this run's accessibility bus; how many messages about an
    accessible object (signals of /org/a11y/atspi/accessible/...) went out meanwhile."""
    address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                             capture_output=True, text=True).stdout.strip()
    monitor = subprocess.Popen(["dbus-monitor", "--address", address], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        result = work()
    finally:
        monitor.terminate()
    out = monitor.communicate()[0]
    result["bus_messages"] = sum(1 for line in out.splitlines()
                                 if line.startswith("signal") and "path=/org/a11y/atspi/accessible" in line)
    return result


def end_accessibility_bus():
    """Ends this run's bus launcher and what it started (the bus daemon, the registry): the
    processes below demo-headless, which started it, and no others."""
    run = os.getppid()
    up = parents()
    launchers = []
    for pid, parent in up.items():
        try:
            with open(f"/proc/{pid}/comm") as f:
                if parent == run and f.read().strip().startswith("at-spi-bus-laun"):
                    launchers.append(pid)
        except OSError:
            pass
    for launcher in launchers:
        for pid in tree(launcher):
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
    time.sleep(2)
    return len(launchers)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--account", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--home", required=True, help="the CRM home page the anchor shows")
    ap.add_argument("--seconds", type=float, default=60)
    # Either program's web engine stays busy for most of a minute after its page has loaded.
    ap.add_argument("--settle", type=float, default=60)
    args = ap.parse_args()
    app = d.wait_app()
    d.sign_in(app, d.wait_login(app), args.account, args.password)
    window = d.wait_main_window(app)
    clock = d.wait_for("the clock to tick", lambda: d.find(window, "label", pattern=r"时间：.+"), 30, app)
    q5 = int(os.environ["Q5_PID"])
    time.sleep(args.settle)
    result = {"q5_clock": clock.get_name(), "on": {}, "off": {}}
    # With nobody listening to its events, the bridge sends nothing, though the clock changes each second.
    result["on"]["q5"] = accessible_messages(args.seconds, lambda: measure(q5, args.seconds))
    result["on"]["falkon"] = measure_falkon(args.home, args.seconds, args.settle, True)
    if end_accessibility_bus() == 0:
        raise SystemExit("idle-cpu: no accessibility bus of this run to end")
    result["off"]["q5"] = measure(q5, args.seconds)
    result["off"]["falkon"] = measure_falkon(args.home, args.seconds, args.settle, False)
    for state in ("on", "off"):
        r = result[state]
        r["ratio"] = round(r["q5"]["percent"] / max(r["falkon"]["percent"], 1e-6), 2)
    print(json.dumps(result, ensure_ascii=False), flush=True)


if __name__ == "__main__":
    main()
