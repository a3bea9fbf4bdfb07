"""What a screen reader learns of the real program, read from its accessibility tree over
AT-SPI (run by accessibility_test.sh on a desktop of its own, inside a D-Bus session).

- The message box of the emulated start is an alert whose description is its text.
- The main window names all ten focusable controls, in tab order, and shows the resource
  name, the slot and the lamp's meaning as text; the decoration is left out.
- Select Instrument reads out its prompt, and its list is one tab stop that assistive tools
  meet as a combo box named by its choice.
- About reads out its lines; the display offers its click.
- The measurements window's table has its columns named and reads each cell's value.

usage: accessibility_test.py PROGRAM LIBDIR EXAMPLES
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, libdir, examples = sys.argv[1:4]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def wait_for(find, what, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    check(False, what + " came up")
    raise SystemExit(1)


def program_window(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != "mtq2718sfp":
            continue
        for k in range(app.childCount):
            window = app.getChildAtIndex(k)
            if window is not None and window.name == name and showing(window):
                return window
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def focusable(window):
    return [n for n in walk(window)
            if n.getState().contains(pyatspi.STATE_FOCUSABLE) and showing(n)]


def focused_after(act):
    """What assistive tools are told has the focus once act is done (the last focus event)."""
    seen = []

    def on_focus(event):
        if event.detail1:
            seen.append((event.source.getRoleName(), event.source.name))

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    act()
    context = GLib.MainContext.default()
    end = time.time() + 2
    while time.time() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.05)
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    return seen[-1] if seen else None


def key(*keys):
    subprocess.run(["xdotool", "key", *keys], check=False)
    time.sleep(0.4)


def start(env):
    return subprocess.Popen([program], env={**os.environ, **env},
                            stderr=subprocess.DEVNULL)


def activate(title):
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$",
                    "windowactivate", "--sync"], check=False, stdout=subprocess.DEVNULL)
    time.sleep(0.3)


# ---- the emulated start: its message box, then the panel
run = start({"SFP_VISA_LIBRARY": "/nonexistent/libvisa.so"})
try:
    box = wait_for(lambda: program_window("MT Q2718 Soft Front Panel"), "the message box")
    check(box.getRoleName() == "alert", "the message box is an alert (" + box.getRoleName() + ")")
    check(box.description == "Could not find VISA.DLL.  Creating non live panel.",
          "its description is its text: " + repr(box.description))
    activate("MT Q2718 Soft Front Panel")
    key("Return")

    main = wait_for(lambda: program_window("MT Q2718 2 Channel Digitizer"), "the main window")
    names = [n.name for n in focusable(main) if n.getRoleName() not in ("menu", "menu item")]
    check(names == ["Waveform Display", "Take Reading", "Ch. 1", "Ch. 2", "Ch. 1 Range",
                    "Ch. 2 Range", "Sample Count", "Sample Period", "Display Bottom Value",
                    "Display Top Value"],
          "the ten focusable controls named, in tab order: " + repr(names))
    texts = {n.name: n.getRoleName() for n in walk(main) if showing(n)}
    check(texts.get("Emulated") == "label", "the resource name is a label")
    check(texts.get("emulated instrument") == "static", "the lamp says emulated instrument")
    hidden = [n for n in walk(main) if n.getRoleName() == "redundant object"]
    check(len(hidden) == 4, "title band, band, logo and emblem left out (%d)" % len(hidden))
    display = next(n for n in walk(main) if n.name == "Waveform Display")
    action = display.queryAction()
    check(action.nActions == 1 and action.getName(0) == "click", "the display offers a click")

    activate("MT Q2718 2 Channel Digitizer")
    key("alt+h")
    key("a")
    about = wait_for(lambda: program_window("About mtq2718 Soft front panel"), "About")
    check("Copyright 2026, MIT licence" in about.description and
          "VISA version required: 1.0 or greater" in about.description,
          "About reads out its lines: " + repr(about.description))
    ok = next(n for n in walk(about) if n.getRoleName() == "push button")
    labelled = [r for r in ok.getRelationSet()
                if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    check(not labelled, "About's OK is labelled by no caption")

    # The measurements window: a table whose every cell reads its value under its column
    # and measurement.
    key("Escape")
    activate("MT Q2718 2 Channel Digitizer")
    # From the display, which has the focus: Ch. 1 ticked, back, and a reading.
    for k in ("Tab", "Tab", "space", "shift+Tab", "shift+Tab", "space"):
        key(k)
    key("Menu")
    key("m")
    window = wait_for(lambda: program_window("Measurements"), "the measurements window")
    table = wait_for(lambda: next((n for n in walk(window) if n.getRoleName() == "table"
                                   and n.name == "Values" and showing(n)), None), "its table")
    grid = table.queryTable()
    headers = [grid.getColumnHeader(c).name for c in range(grid.nColumns)]
    check(headers == ["Measurement", "Ch. 1", "Ch. 2", "Ch. 1-2"], "its columns: " + repr(headers))
    rows = {grid.getAccessibleAt(r, 0).name: [grid.getAccessibleAt(r, c).name
                                              for c in range(grid.nColumns)]
            for r in range(grid.nRows)}
    check(len(rows) == 23 and rows.get("vmax", [""] * 4)[1].endswith(" V")
          and rows.get("phase", [""] * 4)[3] != "",
          "each cell is read with its value: " + repr(rows.get("vmax")) + repr(rows.get("phase")))
finally:
    run.kill()
    run.wait()

# ---- two instruments to choose from: Select Instrument, then the live panel
run = start({"LD_LIBRARY_PATH": libdir, "SIMVISA_CONFIG": os.path.join(examples, "two_vxi.yaml")})
try:
    choice = wait_for(lambda: program_window("Select Instrument"), "Select Instrument")
    check(choice.description.startswith("More than one MT Q2718 has been found."),
          "Select Instrument reads out its prompt")
    activate("Select Instrument")
    stops = []
    for _ in range(3):
        stops.append(focused_after(lambda: key("Tab")))
    check(stops == [("push button", "OK"), ("push button", "Cancel"),
                    ("combo box", "GPIB-VXI0::24::INSTR")],
          "from the list, Tab goes to OK, Cancel and back to the list, named by its choice: "
          + repr(stops))
    key("Return")
    main = wait_for(lambda: program_window("MT Q2718 2 Channel Digitizer"), "the live panel")
    texts = {n.name: n.description for n in walk(main) if showing(n)}
    check(texts.get("GPIB-VXI0::24") == "VISA resource", "the resource name is in the tree")
    check(texts.get("4") == "VXI slot", "the slot is in the tree")
    check("live instrument" in texts, "the lamp says live instrument")
finally:
    run.kill()
    run.wait()

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
