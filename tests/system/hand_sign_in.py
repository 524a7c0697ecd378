#!/usr/bin/python3
"""Signs in from the keyboard and reads what the opened workspace shows: the clock, the champions
and the status bar's panels of the figures, the phone. Writes them as JSON to --result."""

import by_hand as h
from by_hand import d


def steps(args, result):
    app = d.wait_app()
    h.sign_in(app, args.account, args.password, submit="keyboard")
    window = h.main_window(app)
    result["main_title"] = window.get_name()
    h.read_workspace(app, window, result)


if __name__ == "__main__":
    h.main(steps)
