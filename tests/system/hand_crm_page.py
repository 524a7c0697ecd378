#!/usr/bin/python3
"""Works the CRM home page inside q5's browser as an agent does: clicks into the page's customer
search, types the query on the keyboard and sends it with Enter, reads the answer page, follows its
link back home with the mouse, then clicks the help link that opens a tab of its own. Writes what
each page showed as JSON to --result."""

import re

import by_hand as h
from by_hand import d


def named(root, pattern):
    """The first showing node of any role whose name matches: page text comes as various roles."""
    for n in d.walk(root):
        if re.fullmatch(pattern, n.get_name() or "") and d.showing(n):
            return n
    return None


def search_field(window):
    return d.find(window, "text", "客户查询")


def link(window, name):
    return h.wait_for(f"the link {name}", lambda: d.find(window, "link", name), h.LONG)


def steps(args, result):
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="mouse")
    window = h.main_window(app)
    result["phone"] = h.wait_for("the phone to become available", lambda: d.phone_available(window), h.LONG, app)

    field = h.wait_for("the home page's search field", lambda: search_field(window), h.LONG, app)
    h.click(field, "the search field")
    h.wait_for("the focus in the search field", lambda: h.focused(search_field(window)), h.SHORT, app)
    h.type_text(args.query)
    result["typed"] = h.wait_for(f"the search field to read {args.query!r}",
                                 lambda: (lambda t: t if t == args.query else None)(h.text_of(search_field(window))),
                                 h.SHORT, app)
    h.key("Return")
    result["asked"] = h.wait_for("the search's answer", lambda: named(window, r"查询：.*"), h.LONG, app).get_name()

    h.click(link(window, "返回主页"), "返回主页")
    h.wait_for("the home page again", lambda: search_field(window), h.LONG, app)
    result["back_home"] = True

    h.click(link(window, "帮助"), "帮助")
    h.wait_for("the help tab", lambda: d.find(window, "page tab", "初次使用"), h.LONG, app)
    result["tabs"] = [n.get_name() for n in d.walk(window) if n.get_role_name() == "page tab"]


if __name__ == "__main__":
    h.main(steps, "query")
