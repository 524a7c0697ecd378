#!/usr/bin/python3
"""Signs in and works the softphone bar with the mouse during calls: dials a typed number and hangs
up, then, during an answered inbound call, switches do-not-disturb and the queue on and off and
transfers the call. After each click it waits until the stand-in CTI server has the request. Writes
the fields of every request as JSON to --result."""

import by_hand as h
from by_hand import d


def button(window, name):
    return h.wait_for(f"the button {name}", lambda: d.find(window, "push button", name), h.SHORT)


def click_and_receive(cti, window, name, request, result):
    """Clicks a softphone button and waits for the request it must send; answers the notice box some
    buttons show with Enter."""
    seen = len(cti.requests(request))
    h.click(button(window, name), name)
    fields = cti.wait_request(request, seen, f"a click on {name}")
    h.log(f"{request} received")
    result.setdefault("clicks", []).append({"button": name, "request": request, **fields})
    return fields


def answer_notice(app, pattern, result):
    result.setdefault("notices", []).append(h.answer_alert(app, pattern, f"the notice {pattern}"))


def steps(args, result):
    cti = h.Cti(args.cti_control)
    app = d.wait_app()
    window = h.signed_in_phone(app, args, result)
    # The badges come with the figures; the bar is clicked as the agent sees it then.
    result["month_champion"] = h.wait_for("the figures", lambda: h.champion(window, "月冠"), h.LONG, app)
    result["screen"] = list(h.screen_size())
    result["buttons"] = {}
    for name in ("拨号", "挂机", "转移", "示忙", "出队"):
        result["buttons"][name] = list(h.extents(button(window, name)))

    # An outbound call to a typed number; the stand-in connects it after a second.
    h.fill(d.find(window, "text", "电话号码"), args.number, "the number box")
    click_and_receive(cti, window, "拨号", "CLT_MT_DIAL", result)
    h.status_reads(window, r".*通话中.*", "the dialled call to be connected")
    click_and_receive(cti, window, "挂机", "CLT_MT_ONHOOK", result)
    h.status_reads(window, r"(已挂机|空闲中)", "the line to be idle")

    # An inbound call, answered at the switch.
    cti.command(f"offer caller={args.caller}")
    h.status_reads(window, r"坐席振铃.*", "the call to ring")
    cti.command("answer")
    h.status_reads(window, r".*通话中.*", "the inbound call to be connected")
    click_and_receive(cti, window, "示忙", "CLT_MT_SETNODISTURB", result)
    answer_notice(app, "免打扰", result)
    click_and_receive(cti, window, "示闲", "CLT_MT_SETNODISTURB", result)
    click_and_receive(cti, window, "出队", "CLT_MT_LINEPARK", result)
    answer_notice(app, "退出了排队", result)
    click_and_receive(cti, window, "入队", "CLT_MT_LINEPARK", result)

    # A blind transfer to a typed extension: the dial to it, then the agent's leg hangs up.
    h.fill(d.find(window, "text", "电话号码"), args.transfer_to, "the number box")
    onhooks = len(cti.requests("CLT_MT_ONHOOK"))
    click_and_receive(cti, window, "转移", "CLT_MT_DIAL", result)
    result["transfer_onhook"] = cti.wait_request("CLT_MT_ONHOOK", onhooks, "the transfer")
    h.status_reads(window, r"空闲中", "the line to be idle after the transfer")


if __name__ == "__main__":
    h.main(steps, "cti-control", "number", "caller", "transfer-to")
