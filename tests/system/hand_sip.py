#!/usr/bin/python3
"""Signs in with the SIP back-end and takes a call from the customer's telephone (sip-customer on
its --customer control port): the call rings, the agent answers as --answer-with says (mouse: a
click on 接听, key: its key F1, auto: waits for q5.ini's auto-answer), both ends see the call
established, the keypad's --keys (may be none) reach the customer as keys, with --hold yes 保持
and 恢复 hold and retrieve the customer, and --end-with ends it (hangup: 挂机; kill: the agent's
baresip, the one with its folder in --agent-state, is killed and the desk says the call was lost
once the phone is back). With a --refused-number, the agent first dials it and the customer
refuses busy. Writes what the screen and the customer saw as JSON to --result."""

import json
import os
import signal
import socket
import subprocess

import by_hand as h
from by_hand import d

BAR = ("拨号", "接听", "挂机", "转移", "示忙", "保持", "咨询", "出队")


class Customer:
    """sip-customer's control port: one command line, one reply line."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=h.LONG + 10)
        self.reader = self.sock.makefile("r", encoding="utf-8", errors="replace")

    def command(self, line):
        self.sock.sendall((line + "\n").encode())
        reply = self.reader.readline().rstrip("\r\n")
        if not reply.startswith("ok"):
            raise h.StepFailed(f"sip-customer refused {line!r}: {reply}")
        return reply[2:].strip()

    def sees(self, event):
        """Waits for the customer's baresip to report `event` and returns it."""
        found = json.loads(self.command(f"wait {event} {h.LONG}"))
        h.log(f"the customer sees {event}")
        return found


def status_reads(window, pattern, what):
    return h.wait_for(what, lambda: d.find(window, "label", pattern=pattern), h.LONG).get_name()


def button(window, name):
    return h.wait_for(f"the button {name}", lambda: d.find(window, "push button", name), h.SHORT)


def dial_refused(window, customer, number, result):
    """Dials the customer, who refuses busy: the status line says why."""
    h.fill(d.find(window, "text", "电话号码"), number, "the number box")
    h.click(button(window, "拨号"), "拨号")
    customer.sees("CALL_INCOMING")
    customer.command("hangup")
    result["refused"] = status_reads(window, r"请挂机.*", "the refusal to show")
    box = d.find(window, "text", "电话号码")
    h.click(box, "the number box")
    h.key("ctrl+a", "BackSpace")
    h.wait_for("the number box to be empty", lambda: h.text_of(box) == "", h.SHORT)


def press_keys(window, customer, keys, result):
    """The keypad during the call: each key reaches the customer, the number box stays as it was."""
    h.click(button(window, "拨号键盘"), "拨号键盘")
    number_box = d.find(window, "text", "电话号码")
    before = h.text_of(number_box)
    result["keys"] = []
    for k in keys:
        h.click(button(window, k), f"the key {k}")
        result["keys"].append(customer.sees("CALL_DTMF_START").get("param"))
    result["number_box_in_call"] = [before, h.text_of(number_box)]


def steps(args, result):
    customer = Customer(args.customer)
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="mouse")
    window = h.main_window(app)
    result["phone"] = h.wait_for("the phone to become available", lambda: d.phone_available(window), h.LONG, app)
    result["screen"] = list(h.screen_size())
    # Every button of the bar, the answer button among them, lies wholly on the screen.
    result["buttons"] = {name: list(h.extents(button(window, name))) for name in BAR}
    result["off_screen"] = [name for name in BAR if not h.on_screen(button(window, name))]
    answer = button(window, "接听")
    result["answer_enabled_idle"] = d.enabled(answer)

    if args.refused_number:
        dial_refused(window, customer, args.refused_number, result)

    customer.command(f"dial {args.agent_uri}")
    result["ringing"] = status_reads(window, r"坐席振铃.*", "the call to ring")
    if args.answer_with == "auto":
        h.log("waiting for the auto-answer")
    else:
        h.wait_for("接听 to be offered", lambda: d.enabled(answer), h.SHORT)
        if args.answer_with == "key":
            h.key("F1")
        else:
            h.click(answer, "接听")
    result["customer_established"] = customer.sees("CALL_ESTABLISHED")
    result["talking"] = status_reads(window, r".*通话中.*", "the agent's end to show the call")
    h.wait_for("接听 to grey once the call is answered", lambda: not d.enabled(answer), h.SHORT)
    result["answer_enabled_in_call"] = d.enabled(answer)
    if args.keys:
        press_keys(window, customer, args.keys, result)
    h.shot("sip-call")
    if args.hold == "yes":
        # The back-end holds at once: its hold report is the switch's confirmation.
        h.click(button(window, "保持"), "保持")
        result["held"] = status_reads(window, r".*保持中.*", "the customer to be held")
        h.click(h.wait_for("恢复 to be offered", lambda: d.find(window, "push button", "恢复"), h.SHORT), "恢复")
        result["retrieved"] = status_reads(window, r".*通话中.*", "the customer to be back")

    if args.end_with == "kill":
        kill_agents_baresip(args.agent_state)
        result["call_lost"] = status_reads(window, r"通话中断.*", "the desk to say the call was lost")
        h.shot("sip-call-lost")
        return
    h.click(button(window, "挂机"), "挂机")
    result["customer_closed"] = customer.sees("CALL_CLOSED")
    result["after_hang_up"] = status_reads(window, r"(已挂机|空闲中)", "the line to be idle")


def kill_agents_baresip(state_home):
    """SIGKILL to the agent's baresip, as a crash would end it."""
    folder = os.path.join(state_home, "q5", "baresip")
    found = subprocess.run(["pgrep", "-f", "--", f"-f {folder}$"], capture_output=True, text=True)
    pids = [int(p) for p in found.stdout.split()]
    if len(pids) != 1:
        raise h.StepFailed(f"the agent's baresip in {folder}: {pids}")
    os.kill(pids[0], signal.SIGKILL)
    h.log(f"killed the agent's baresip ({pids[0]})")


if __name__ == "__main__":
    h.main(steps, "customer", "agent-uri", "answer-with", "end-with", "agent-state", "hold", "keys",
           "refused-number")
