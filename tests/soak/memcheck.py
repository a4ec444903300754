"""Memcheck run of the real program: a Release build under valgrind on a private Xvfb, a few
seconds of frames with every kind of input (SPACE through every level, D, M, drags with each
button and both, resizes, hiding the window), then ESC.

It passes when the program ends with "Terminate program" and status 0, prints no "[ERROR]" line,
and valgrind reports no error and no definitely lost block once the suppressions (driver, X and
GLFW noise only, tests/valgrind.supp) are applied. Mesa's software driver runs in the program's
thread (LP_NUM_THREADS=0), which is faster under valgrind than its worker threads.
"""

import argparse
import os
import re
import shlex
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import xsession  # noqa: E402  (the paths above are where these live)
from common import Checks  # noqa: E402
from soak import frames  # noqa: E402

# Memcheck's options: definite leaks count as errors; JIT code from llvmpipe is checked for
# changes in place; the driver's symbols are kept after it is unloaded, so that its reports
# have names the suppressions can match.
VALGRIND_OPTIONS = ["--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
                    "--errors-for-leak-kinds=definite", "--num-callers=40",
                    "--smc-check=all-non-file", "--keep-debuginfo=yes", "-s"]


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the cubesphere program (Release)")
    parser.add_argument("--data", required=True, help="folder with grid512.bmp and cubemap*.bmp")
    parser.add_argument("--counter", required=True,
                        help="the frame counter library (libcubesphere_swap_counter.so)")
    parser.add_argument("--suppressions", required=True, help="tests/valgrind.supp")
    parser.add_argument("--artifacts", default="memcheck-artifacts",
                        help="folder for valgrind's log and the frame counter (default: "
                             "%(default)s)")
    parser.add_argument("--seconds", type=float, default=3,
                        help="seconds of frames after the input, before ESC (default: 3)")
    args = parser.parse_args()
    for name in ("binary", "data", "counter", "suppressions", "artifacts"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def launcher(args, log):
    """A script that runs the program under valgrind in the same process: the session finds the
    window by the process id."""
    path = os.path.join(args.artifacts, "cubesphere-memcheck")
    command = ["valgrind"] + VALGRIND_OPTIONS + ["--suppressions=" + args.suppressions,
                                                 "--log-file=" + log, args.binary]
    with open(path, "w") as script:
        script.write("#!/bin/sh\nLP_NUM_THREADS=0 exec %s\n" % " ".join(map(shlex.quote, command)))
    os.chmod(path, 0o755)
    return path


def wait_frames(session, counter, count, timeout=120):
    """Lets the program draw count more frames (or end, or run out of time)."""
    goal = frames(counter) + count
    deadline = time.monotonic() + timeout
    while frames(counter) < goal and time.monotonic() < deadline and \
            session.process.poll() is None:
        time.sleep(0.05)


def inputs(session):
    """Every kind of input once or more, each a list of xdotool arguments."""
    window = session.window
    steps = [["key", "space"]] * 7 + [["key", "d"]] * 3 + [["key", "m"]] * 3
    for buttons in ([1], [3], [1, 3]):
        drag = ["mousemove", "--window", window, 700, 250]
        drag += sum((["mousedown", b] for b in buttons), [])
        drag += ["mousemove", "--window", window, 730, 270, "sleep", "0.2",
                 "mousemove", "--window", window, 760, 240]
        drag += sum((["mouseup", b] for b in buttons), [])
        steps.append(drag)
    steps += [["windowsize", window, 1000, 500], ["windowsize", window, 1500, 1],
              ["windowunmap", "--sync", window, "sleep", "0.5", "windowmap", "--sync", window],
              ["windowsize", window, 1500, 500]]
    return steps


def summary(log):
    """Valgrind's figures from its log: errors, suppressed errors and the leak sizes."""
    text = open(log).read() if os.path.exists(log) else ""
    figures = {}
    match = re.search(r"ERROR SUMMARY: ([\d,]+) errors from [\d,]+ contexts "
                      r"\(suppressed: ([\d,]+) from [\d,]+\)", text)
    if match:
        figures["errors"] = int(match[1].replace(",", ""))
        figures["suppressed errors"] = int(match[2].replace(",", ""))
    for kind in ("definitely lost", "indirectly lost", "possibly lost", "suppressed"):
        match = re.search(r"  %s: ([\d,]+) bytes" % kind, text)
        # No leak summary at all means no leak was found.
        figures[kind + " bytes"] = int(match[1].replace(",", "")) if match else 0
    used = re.findall(r"used_suppression:\s+(\d+) (.+?) \S+:\d+", text)
    return figures, used


def main():
    args = arguments()
    checks = Checks(args.artifacts)
    os.makedirs(args.artifacts, exist_ok=True)
    log = os.path.join(args.artifacts, "memcheck.log")
    counter = os.path.join(args.artifacts, "frames")
    for stale in (log, counter):
        if os.path.exists(stale):
            os.remove(stale)
    os.environ["CUBESPHERE_PRELOAD"] = args.counter
    os.environ["CUBESPHERE_FRAME_COUNT"] = counter

    began = time.monotonic()
    with xsession.Session() as session:
        # Under valgrind the driver compiles its shaders slowly: minutes, not seconds.
        session.start(launcher(args, log), args.data, timeout=600)
        wait_frames(session, counter, 1, timeout=600)
        started = time.monotonic() - began
        for step in inputs(session):
            if session.process.poll() is not None:
                break
            session.xdotool("windowfocus", session.window, *step)
            wait_frames(session, counter, 2)
        end = time.monotonic() + args.seconds
        while time.monotonic() < end and session.process.poll() is None:
            time.sleep(0.1)
        drawn = frames(counter)
        if session.process.poll() is None:
            session.key("Escape")
        status = session.wait_exit(600)
        seconds = time.monotonic() - began

        checks.equal("exit status", status, 0)
        checks.equal("last line", session.lines()[-1:], ["Terminate program"])
        checks.equal("no error lines", [line for line in session.lines() if "[ERROR]" in line][:5],
                     [])
        figures, used = summary(log)
        checks.equal("valgrind errors", figures.get("errors"), 0)
        checks.equal("definitely lost bytes", figures["definitely lost bytes"], 0)
        print("%d frames; %.0f s in all, %.0f s to the first frame; valgrind: %s" %
              (drawn, seconds, started, ", ".join("%s %d" % kv for kv in figures.items())))
        for count, name in used:
            print("suppressed %s time(s): %s" % (count, name))
        if checks.failed:
            print("valgrind's log: " + log)
        checks.done(session if checks.failed else None)


if __name__ == "__main__":
    main()
