#!/usr/bin/python3
"""Signs in and works 保持 and 咨询 with the mouse and the keyboard while the stand-in CTI server plays
the switch's harder ways (on --cti-control): a hold it refuses, a consultation it never confirms
and holds late, a colleague who hangs up during a consultation, and a link lost while the customer
waits on hold or in a consultation. After each step it reads what the window shows; writes what it saw and the requests
the server had as JSON to --result."""

import time

import by_hand as h
from by_hand import d


def button(window, name):
    return h.wait_for(f"the button {name}", lambda: d.find(window, "push button", name), h.SHORT)


def offered(window, name):
    """Waits until the button of that name can be pressed."""
    return h.wait_for(f"{name} to be offered", lambda: (lambda b: b if b is not None and d.enabled(b) else None)(
        d.find(window, "push button", name)), h.LONG)


def status_reads(window, pattern, what):
    return h.status_reads(window, pattern, what).get_name()


def still_none(cti, name, seen, what):
    """The switch got no further request of that name for a while (no long wait: the desk sends at
    once when it sends)."""
    time.sleep(1)
    count = len(cti.requests(name))
    if count != seen:
        raise h.StepFailed(f"{what}: {count - seen} more {name}")
    return count


def take_call(cti, window, caller):
    cti.command(f"offer caller={caller}")
    status_reads(window, r"坐席振铃.*", "the call to ring")
    cti.command("answer")
    status_reads(window, r".*通话中.*", "the call to be answered")


def clear_number(box):
    h.click(box, "the number box")
    h.key("ctrl+a")
    h.key("BackSpace")
    h.wait_for("the number box to be empty", lambda: h.text_of(box) == "", h.SHORT)


def steps(args, result):
    cti = h.Cti(args.cti_control)
    app = d.wait_app()
    window = h.signed_in_phone(app, args, result)
    result["screen"] = list(h.screen_size())
    number = d.find(window, "text", "电话号码")

    # A hold the switch refuses: told once; the key asks nothing more.
    take_call(cti, window, args.caller)
    cti.command("holdreply error")
    h.click(offered(window, "保持"), "保持")
    result["hold_refused"] = h.answer_alert(app, "保持失败", "the refused hold")
    result["hold_offered_after_refusal"] = d.enabled(button(window, "保持"))
    h.key("F4")
    still_none(cti, "CLT_MT_CALLHOLD", 1, "保持 after the refusal")
    cti.command("holdreply normal")
    h.click(button(window, "挂机"), "挂机")
    status_reads(window, r"(已挂机|空闲中)", "the line to be idle")

    # A consultation the switch leaves unanswered past the bound, then holds much later.
    take_call(cti, window, args.caller)
    cti.command(f"holdreply late {args.late_ms}")
    h.fill(number, args.colleague, "the number box")
    h.click(offered(window, "咨询"), "咨询")
    result["consult_given_up"] = h.answer_alert(app, "咨询失败", "the consultation given up")
    clear_number(number)
    retrieve = offered(window, "恢复")  # the switch's late hold
    result["late_hold"] = status_reads(window, r".*保持中.*", "the held customer on the status line")
    result["dials_after_late_hold"] = still_none(cti, "CLT_MT_DIAL", 0, "the late hold")
    cti.command("holdreply normal")
    h.click(retrieve, "恢复")
    result["retrieved"] = status_reads(window, r".*通话中.*", "the customer to be back")

    # A consultation whose colleague answers and hangs up: the customer stays held, 取消 brings them back.
    h.fill(number, args.colleague, "the number box")
    h.click(offered(window, "咨询"), "咨询")
    result["consulting"] = status_reads(window, rf"咨询中{args.colleague} 通话 .*", "the colleague to answer")
    result["transfer_offered_in_consultation"] = d.enabled(button(window, "转移"))
    cti.command("hangup colleague")
    result["colleague_gone"] = status_reads(window, rf"咨询中{args.colleague} 已挂机 .*", "the colleague's hang-up")
    result["complete_offered_without_colleague"] = d.enabled(button(window, "完成转移"))
    h.click(offered(window, "取消"), "取消")
    result["back_from_consultation"] = status_reads(window, r".*通话中.*", "the customer to be back")

    # Held with the key when the link goes: after the new login the customer is shown held again.
    h.key("F4")
    status_reads(window, r".*保持中.*", "the customer to be held")
    cti.command("close")
    status_reads(window, r"CTI连接断开", "the link to be lost")
    h.click(offered(window, "恢复"), "恢复")
    result["after_reconnect"] = status_reads(window, r".*通话中.*", "the customer to be back after the reconnect")
    h.click(button(window, "挂机"), "挂机")
    status_reads(window, r"(已挂机|空闲中)", "the line to be idle")

    # Consulting when the link goes: after the new login the customer is in the consultation again,
    # and 完成转移 hands the customer over to the colleague the switch still has.
    take_call(cti, window, args.caller)
    h.fill(number, args.colleague, "the number box")
    h.click(offered(window, "咨询"), "咨询")
    status_reads(window, rf"咨询中{args.colleague} 通话 .*", "the colleague to answer")
    cti.command("close")
    status_reads(window, r"CTI连接断开", "the link to be lost")
    h.click(offered(window, "完成转移"), "完成转移")
    result["handed_over_after_reconnect"] = status_reads(window, r"空闲中", "the customer to be handed over")
    result["requests"] = {name: cti.requests(name) for name in (
        "CLT_MT_CALLHOLD", "CLT_MT_CALLUNHOLD", "CLT_MT_CALLDIVERT", "CLT_MT_CANCELDIVERT", "CLT_MT_DIAL",
        "CLT_MT_COMPLETEDIVERT")}


if __name__ == "__main__":
    h.main(steps, "cti-control", "caller", "colleague", "late-ms")
