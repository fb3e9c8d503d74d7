#!/usr/bin/python3
"""Reads the player's window as a screen reader does, over the accessibility bus.

Usage: atspi_tree.py <application name>

Finds the application, walks its tree and checks names, roles and descriptions; presses About and
Play through their accessible actions and checks the About panel's links. Prints "pressed play"
once Play's action ran (the caller checks that a play started). Exits 1 on the first failure
found, listing every failure."""

import sys
import time

import pyatspi

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def find_application(name):
    # The program joins the bus as it starts; a minute is far beyond any start.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, found):
    found.append(node)
    for child in node:
        if child is not None:
            walk(child, found)


def elements(app):
    found = []
    walk(app, found)
    return found


def by_name(found, role, name):
    return [e for e in found if e.getRoleName() == role and e.name == name]


def press(element):
    action = element.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, "%s has no Press action: %s" % (element.name, names))
    if "Press" in names:
        action.doAction(names.index("Press"))


def wait_for_showing(app, role, name):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        for e in by_name(elements(app), role, name):
            if e.getState().contains(pyatspi.STATE_SHOWING):
                return e
        time.sleep(0.2)
    return None


def main():
    app = find_application(sys.argv[1])
    if app is None:
        print("the application %s never joined the accessibility bus" % sys.argv[1])
        return 1
    found = elements(app)

    actionable = ("push button", "check box", "link", "list", "radio button", "combo box")
    for e in found:
        if e.getRoleName() in actionable:
            check(e.name != "", "a %s without a name" % e.getRoleName())

    buttons = {
        "Play": "Click to Start Playing.",
        "Stop": "Click to Stop Playing.",
        "Record": "Record it to a MP3 file.",
        "Settings": "Click to Change the Settings.",
        "About": "About the Developer.",
        "Minimize": "Minimize the application.",
        "Close": "Close the application.",
        "Advance Sound Recorder": "Open Advance Sound Recorder.",
    }
    for name, description in buttons.items():
        matches = by_name(found, "push button", name)
        check(len(matches) >= 1, "no push button named %r" % name)
        for m in matches:
            check(m.description == description,
                  "%r is described as %r, not %r" % (name, m.description, description))
    check(len(by_name(found, "list", "Stations")) == 1, "no list named 'Stations'")
    check(len(by_name(found, "check box", "Show Indian News Headlines")) == 1,
          "no check box named 'Show Indian News Headlines'")

    about = by_name(found, "push button", "About")
    if about:
        press(about[0])
        links = ["Write to me", "My personal website", "Questions and answers",
                 "Click here to download more Skins."]
        for name in links:
            check(wait_for_showing(app, "link", name) is not None,
                  "the About panel shows no link named %r" % name)

    play = by_name(found, "push button", "Play")
    if play:
        press(play[0])
        print("pressed play", flush=True)

    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
