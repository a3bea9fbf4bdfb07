#!/usr/bin/env python3
"""Runs inside Xvfb for bench/soak: starts the panel, sets 20000 samples on both channels,
switches Auto Update on with the menu as an operator would, and watches the digitizer's
message log on the program's standard error for the length of the run.

A reading is the sequence Take Reading sends: it begins with the range of channel 1 being
set ("SENS1:VOLT:RANG <v>") and ends with the answer to the error-queue query after the
last FETCh. Its time is measured here, from the log lines as they arrive."""

import argparse
import os
import re
import subprocess
import sys
import threading
import time

TICK_S = 0.300
MAIN_TITLE = "^MT Q2718 2 Channel Digitizer$"
BOX_TITLE = "^MT Q2718 Soft Front Panel$"
# The panel form's controls, in pixels from the client area's top-left corner (the form's
# dialog units at 1.5 x 1.625 pixels).
COUNT_EDIT = (487, 117)
PERIOD_EDIT = (487, 149)
CH1 = (391, 218)
CH2 = (391, 249)
FORM_HEIGHT = 384


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=False, capture_output=True, text=True).stdout


def find_window(title):
    out = xdotool("search", "--onlyvisible", "--name", title).split()
    return out[0] if out else None


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class LogWatcher(threading.Thread):
    """Reads the digitizer's log and keeps the readings' start and end times."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.lock = threading.Lock()
        self.starts = []
        self.durations = []
        self.errors = []
        self._start = None
        self._fetched = False
        self._final_query = False
        self.counts = set()  # the sample counts the readings asked for

    def run(self):
        received = re.compile(r"^mtq2718-sim\[[^\]]*\] ([<>]) (.*)$")
        for raw in self.stream:
            now = time.monotonic()
            line = raw.decode("latin-1").rstrip("\n")
            m = received.match(line)
            if not m:
                continue
            direction, text = m.groups()
            with self.lock:
                self._step(now, direction, text)

    def _step(self, now, direction, text):
        upper = text.upper()
        if direction == ">" and upper.startswith("SENS1:VOLT:RANG ") and self._start is None:
            self._start = now
            self._fetched = False
            self._final_query = False
            self.starts.append(now)
        elif direction == ">" and upper.startswith("SAMP:COUN ") and self._start is not None:
            self.counts.add(text.split()[1].split(",")[0])
        elif direction == ">" and upper.startswith("FETC"):
            self._fetched = True
        elif direction == ">" and upper.startswith("SYST:ERR?") and self._fetched:
            self._final_query = True
        elif direction == "<" and self._final_query and self._start is not None:
            self.durations.append(now - self._start)
            if not text.startswith("+0,") and not text.startswith("0,"):
                self.errors.append(text)
            self._start = None

    def snapshot(self):
        with self.lock:
            return list(self.starts), list(self.durations), list(self.errors), set(self.counts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, default=600.0)
    parser.add_argument("--period", default="1 us")
    args = parser.parse_args()

    prog = subprocess.Popen([args.program], stderr=subprocess.PIPE)
    watcher = LogWatcher(prog.stderr)
    watcher.start()
    try:
        win = None
        for _ in range(300):
            win = find_window(MAIN_TITLE)
            if win or find_window(BOX_TITLE):
                break
            time.sleep(0.1)
        if not win:
            print("soak: the main window did not come up (a message box instead?)", file=sys.stderr)
            return 1
        time.sleep(1.0)
        # With a window manager the keyboard goes to the active window, as on an operator's
        # desktop; make it the panel's before typing.
        xdotool("windowactivate", "--sync", win)
        geometry = dict(l.split("=") for l in xdotool("getwindowgeometry", "--shell", win).split())
        menu = int(geometry["HEIGHT"]) - FORM_HEIGHT

        def click(x, y):
            xdotool("mousemove", "--window", win, str(x), str(y + menu), "click", "1")
            time.sleep(0.3)

        def enter(field, text):
            click(*field)
            xdotool("key", "ctrl+a")
            xdotool("type", "--delay", "20", text)
            xdotool("key", "Return")
            time.sleep(0.5)

        enter(COUNT_EDIT, "20000")
        enter(PERIOD_EDIT, args.period)
        click(*CH1)
        click(*CH2)
        # System > Auto Update, from the keyboard as an operator may do it.
        xdotool("mousemove", "--window", win, "100", str(menu + 100))
        xdotool("key", "alt+s")
        time.sleep(0.5)
        xdotool("key", "a")
        time.sleep(1.0)
        if not watcher.snapshot()[0]:
            print("soak: Auto Update took no reading; the menu did not answer", file=sys.stderr)
            return 1

        t0 = time.monotonic()
        rss_start = rss_kib(prog.pid)
        rss_minute = None
        next_report = t0 + 60.0
        while True:
            now = time.monotonic()
            if prog.poll() is not None:
                print("soak: the program ended during the run", file=sys.stderr)
                return 1
            if find_window(BOX_TITLE):
                print("soak: a message box came up during the run", file=sys.stderr)
                return 1
            if rss_minute is None and now - t0 >= 60.0:
                rss_minute = rss_kib(prog.pid)
            if now >= next_report:
                starts = watcher.snapshot()[0]
                print(f"soak: {now - t0:.0f} s, {sum(s >= t0 for s in starts)} readings, "
                      f"{rss_kib(prog.pid)} KiB resident", file=sys.stderr, flush=True)
                next_report += 60.0
            if now - t0 >= args.seconds:
                break
            time.sleep(1.0)
        rss_end = rss_kib(prog.pid)
        elapsed = time.monotonic() - t0
    finally:
        prog.terminate()
        try:
            prog.wait(timeout=10)
        except subprocess.TimeoutExpired:
            prog.kill()

    starts, durations, errors, counts = watcher.snapshot()
    starts = [s for s in starts if s >= t0]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    ticks = int(elapsed / TICK_S)
    print(f"run:               {elapsed:.0f} s, 2 x 20000 samples at {args.period}, Auto Update")
    print(f"readings taken:    {len(starts)} ({ticks} timer ticks in the run); "
          f"sample counts sent: {', '.join(sorted(counts))}")
    if ticks:
        print(f"ticks with a reading: {100.0 * min(len(starts), ticks) / ticks:.2f} %")
    print(f"resident memory:   start {rss_start} KiB, after 1 min {rss_minute} KiB, "
          f"end {rss_end} KiB")
    if rss_minute is not None and rss_end is not None:
        print(f"growth after 1 min: {rss_end - rss_minute} KiB")
    if durations:
        print(f"longest reading:   {max(durations) * 1000:.1f} ms "
              f"(median {sorted(durations)[len(durations) // 2] * 1000:.1f} ms); "
              f"{sum(d > 0.100 for d in durations)} of {len(durations)} over 100 ms")
    if gaps:
        print(f"longest gap between readings: {max(gaps) * 1000:.0f} ms")
    if errors:
        print(f"instrument errors: {len(errors)} (first: {errors[0]})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
