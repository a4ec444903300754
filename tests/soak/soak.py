"""Soak test of the real program: thousands of frames under a seeded random stream of real X input
(SPACE, D and M, drags with the left, the right and both buttons, resizes, hiding the window),
whole SPACE cycles of seven presses, and ESC at the very end.

It passes when the program never ends early, prints no "[ERROR]" line (OpenGL errors, which
Debug builds report after every frame, and windowing-library errors) and no sanitizer report,
ends with "Terminate program" and status 0, and its resident memory after the last SPACE cycle
is at most MARGIN_MB above that after the first.

The stream is a function of the seed alone: the same seed and the same number of cycles give the
same events. Without --cycles the run ends after the first whole cycle past --seconds, or, with
--frames or --events, after the first whole cycle that has reached both.

Release builds (scripts/soak.sh --release) are held to a relative bound instead,
--max-growth-percent, from the reading half-way through the run to the last one. Their resident
size climbs in a few steps over the first cycles and then stays flat to the 0.1 MB: Mesa's
llvmpipe keeps the memory of its scenes, which grows the first few times level 6 is drawn
(steps of about 30 MB, in the third and fourth cycle of seed 12, say, whatever the first cycle
did, with one malloc arena as with many), and the allocator keeps what it has been given back.
The reading after the first cycle is therefore printed but is no baseline for a leak; the second
half of a long run is, and a leak of a few tens of kilobytes a cycle shows in it.

Zero height: X refuses a window size of 0 (XResizeWindow fails with BadValue) and, without a
window manager, nobody iconifies a window, so the program's zero-size path cannot be reached
here. The stream uses what X allows instead: windows one pixel high (1500 x 1, 1 x 1) and
hiding the window (unmap, map), which is what iconifying does to it on X.
"""

import argparse
import os
import random
import re
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import xsession  # noqa: E402  (the paths above are where these live)
from common import Checks  # noqa: E402

HOME = (1500, 500)
SCREEN = (1920, 1080)
LEVELS = 7

# Growth allowed between the first and the last cycle. Both readings are taken in the same state
# (level 3, 1500 x 500, mapped, after every kind of input). A Release build (glibc malloc) stays
# flat to the kilobyte once it has seen its largest window and mesh; under AddressSanitizer the
# allocator's own pages creep up, by 14 MB over 99 cycles (seed 7), most of it in the first 15.
# The margin is well above that and well below what a fault adds: a mesh or its GPU buffers kept
# once per SPACE (about 15 MB a cycle, 11 MB of it level 6) fail even a short run. Small leaks
# are LeakSanitizer's to find: it reports them at exit.
MARGIN_MB = 24

# A small quarantine and prompt release of free pages: with AddressSanitizer's defaults the
# resident size mostly counts up to 256 MB of freed blocks held back to catch late uses, and
# wanders by tens of MB. 16 MB still catches a use soon after the free.
ASAN_SOAK_OPTIONS = "quarantine_size_mb=16:allocator_release_to_os_interval_ms=0"

SANITIZER_REPORT = re.compile(
    r"ERROR: \w*Sanitizer|runtime error:|SUMMARY: \w*Sanitizer|WARNING: \w*Sanitizer")

WINDOW = "{window}"  # stands for the window id in the steps

DRAGS = {"left": [1], "right": [3], "both": [1, 3]}
# The sizes of the first cycle: one pixel high, the smallest, the whole screen.
SIZES = {"flat": (1500, 1), "dot": (1, 1), "screen": SCREEN}
# How often each kind of step comes after the first cycle.
WEIGHTS = {"d": 2, "m": 2, "left": 3, "right": 2, "both": 2, "resize": 1.5, "hide": 0.5,
           "pause": 2}


class Stream:
    """The seeded event stream. A step is one xdotool command line (WINDOW standing for the
    window id) or a pause; the stream keeps the window size that its resizes leave, so that
    drags start inside the window and the resize lines to expect are known."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.size = HOME
        self.resizes = 0  # resizes that changed the size: each prints one "Framebuffer resized"
        self.events = {"key": 0, "button": 0, "motion": 0, "resize": 0, "hide": 0}
        self.keys = {"space": 0, "d": 0, "m": 0, "Escape": 0}

    def key(self, name):
        self.keys[name] += 1
        self.events["key"] += 1
        return ["windowfocus", WINDOW, "key", name]

    def drag(self, buttons):
        rnd = self.random
        x, y = rnd.randrange(self.size[0]), rnd.randrange(self.size[1])
        step = ["mousemove", "--window", WINDOW, x, y]
        for button in buttons:
            step += ["mousedown", button]
        moves = rnd.randint(3, 12)
        for _ in range(moves):
            # Moves may leave the window: the pressed button keeps the events coming to it.
            x = min(max(x + rnd.randint(-40, 40), 0), SCREEN[0] - 1)
            y = min(max(y + rnd.randint(-40, 40), 0), SCREEN[1] - 1)
            step += ["sleep", "%.3f" % rnd.uniform(0.005, 0.03), "mousemove", "--window",
                     WINDOW, x, y]
        for button in rnd.sample(buttons, len(buttons)):
            step += ["mouseup", button]
        self.events["button"] += 2 * len(buttons)
        self.events["motion"] += moves + 1
        return step

    def resize(self, size):
        if size != self.size:
            self.resizes += 1
        self.size = size
        self.events["resize"] += 1
        return ["windowsize", WINDOW, size[0], size[1]]

    def random_size(self):
        rnd = self.random
        return rnd.choice([(1500, 1), (1, 1), (1, 500), SCREEN, HOME,
                           (rnd.randint(1, SCREEN[0]), rnd.randint(1, SCREEN[1]))])

    def hide(self):
        self.events["hide"] += 1
        return ["windowunmap", "--sync", WINDOW, "sleep", "%.3f" % self.random.uniform(0.05, 0.3),
                "windowmap", "--sync", WINDOW, "windowfocus", WINDOW]

    def pause(self):
        return self.random.uniform(0.02, 0.25)

    def step(self, kind):
        if kind in ("d", "m"):
            return self.key(kind)
        if kind in DRAGS:
            return self.drag(DRAGS[kind])
        if kind == "resize":
            return self.resize(self.random_size())
        if kind in SIZES:
            return self.resize(SIZES[kind])
        if kind == "hide":
            return self.hide()
        return self.pause()

    def cycle(self, first):
        """Seven SPACE presses with other input between them, then back to 1500 x 500 with a
        change of size, whose resize line shows when the program has handled all of it. The
        first cycle uses every kind of input at least once, so that the memory reading after it
        already includes whatever the driver builds on first use."""
        rnd = self.random
        if first:
            kinds = ["d"] * 3 + ["m"] * 3 + list(DRAGS) + list(SIZES) + ["hide"]
            rnd.shuffle(kinds)
        else:
            kinds = rnd.choices(list(WEIGHTS), weights=list(WEIGHTS.values()),
                                k=rnd.randint(7, 25))
        # Each step falls before one of the presses. The steps are made in the order they run,
        # since a drag starts inside the window size that the resizes before it leave.
        slots = [rnd.randrange(LEVELS) for _ in kinds]
        steps = []
        for position in range(LEVELS):
            steps += [self.step(kind) for kind, slot in zip(kinds, slots) if slot == position]
            steps += [self.pause(), self.key("space")]
        if self.size == HOME:
            steps.append(self.resize((HOME[0], HOME[1] - 1)))
        steps.append(self.resize(HOME))
        return steps


def frames(path):
    try:
        with open(path, "rb") as counter:
            data = counter.read(8)
    except OSError:
        return 0
    return struct.unpack("=Q", data)[0] if len(data) == 8 else 0


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Stopped(Exception):
    """The program stopped answering: it ended, or its window went away."""


def wait_for(test, timeout, what):
    deadline = time.monotonic() + timeout
    while not test():
        if time.monotonic() > deadline:
            raise Stopped("no %s within %d s" % (what, timeout))
        time.sleep(0.02)


def run_step(session, step):
    if session.process.poll() is not None:
        raise Stopped("the program ended with status %d" % session.process.returncode)
    if isinstance(step, float):
        time.sleep(step)
        return
    try:
        session.xdotool(*[session.window if a == WINDOW else a for a in step])
    except RuntimeError as error:
        raise Stopped(str(error))


def wait_for_frames(session, counter, count):
    """Waits until the program has drawn count more frames. In the first cycle every step waits
    so: on a cold shader cache the first frames are slow (llvmpipe compiles every shader and each
    state's variant with LLVM), and without waiting several presses would be handled between two
    frames, so that levels, modes and sizes went undrawn and the reading after the first cycle
    lacked what the driver builds for them."""
    drawn = frames(counter)
    wait_for(lambda: frames(counter) >= drawn + count or session.process.poll() is not None, 60,
             "frame %d after a step" % (drawn + count))


def settle(session, stream, counter):
    """Waits until the program has shown every resize sent so far and drawn two more frames."""
    resized = lambda: sum(1 for line in session.lines() if line.startswith("Framebuffer resized: "))
    wait_for(lambda: resized() >= stream.resizes or session.process.poll() is not None, 120,
             "resize line %d" % stream.resizes)
    if session.process.poll() is not None:
        raise Stopped("the program ended with status %d" % session.process.returncode)
    drawn = frames(counter)
    wait_for(lambda: frames(counter) >= drawn + 2, 60, "frame after the resize")


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the cubesphere program")
    parser.add_argument("--data", required=True, help="folder with grid512.bmp and cubemap*.bmp")
    parser.add_argument("--counter", required=True,
                        help="the frame counter library (libcubesphere_swap_counter.so)")
    parser.add_argument("--artifacts", default="soak-artifacts",
                        help="folder for the frame counter file (default: %(default)s)")
    parser.add_argument("--seconds", type=float,
                        default=float(os.environ.get("CUBESPHERE_SOAK_SECONDS", 35)),
                        help="input for about this long, whole cycles (default: "
                             "$CUBESPHERE_SOAK_SECONDS or 35)")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("CUBESPHERE_SOAK_SEED", 1)),
                        help="seed of the event stream (default: $CUBESPHERE_SOAK_SEED or 1)")
    parser.add_argument("--cycles", type=int,
                        help="exactly this many SPACE cycles, whatever the time (at least 2)")
    parser.add_argument("--frames", type=int, default=0,
                        help="run until at least this many frames, whole cycles (with --events)")
    parser.add_argument("--events", type=int, default=0,
                        help="run until at least this many input events, whole cycles")
    parser.add_argument("--max-growth-percent", type=float,
                        help="allowed VmRSS growth from the first cycle to the last, in percent "
                             "of the first (default: at most %d MB)" % MARGIN_MB)
    args = parser.parse_args()
    args.binary, args.data = os.path.abspath(args.binary), os.path.abspath(args.data)
    return args


def main():
    args = arguments()
    checks = Checks(args.artifacts)
    os.makedirs(args.artifacts, exist_ok=True)
    counter = os.path.join(os.path.abspath(args.artifacts), "frames")
    if os.path.exists(counter):
        os.remove(counter)  # a count left by an earlier run
    # The session passes CUBESPHERE_PRELOAD to the program only, as LD_PRELOAD.
    os.environ["CUBESPHERE_PRELOAD"] = " ".join(
        p for p in (os.environ.get("CUBESPHERE_PRELOAD"), os.path.abspath(args.counter)) if p)
    os.environ["CUBESPHERE_FRAME_COUNT"] = counter
    os.environ["ASAN_OPTIONS"] = ":".join(
        o for o in (os.environ.get("ASAN_OPTIONS"), ASAN_SOAK_OPTIONS) if o)

    stream = Stream(args.seed)
    if args.cycles:
        length = "%d cycles" % args.cycles
    elif args.frames or args.events:
        length = "at least %d frames and %d input events" % (args.frames, args.events)
    else:
        length = "about %g s" % args.seconds
    print("seed %d, %s" % (args.seed, length), flush=True)
    resident, stopped = [], None
    with xsession.Session() as session:
        session.start(args.binary, args.data)
        began = time.monotonic()
        first_frames = frames(counter)

        def enough():
            if len(resident) < max(2, args.cycles or 0):
                return False
            if args.cycles:
                return True
            if args.frames or args.events:
                return (frames(counter) - first_frames >= args.frames and
                        sum(stream.events.values()) >= args.events)
            return time.monotonic() - began >= args.seconds

        try:
            while True:
                first = not resident
                for step in stream.cycle(first=first):
                    run_step(session, step)
                    if first and not isinstance(step, float):
                        wait_for_frames(session, counter, 2)
                settle(session, stream, counter)
                resident.append(resident_mb(session.process.pid))
                print("cycle %d: %d frames, VmRSS %.1f MB" % (len(resident), frames(counter),
                                                               resident[-1]), flush=True)
                if enough():
                    break
            run_step(session, stream.key("Escape"))
        except Stopped as error:
            stopped = str(error)
        seconds = time.monotonic() - began
        status = session.wait_exit(120 if stopped is None else 5)
        drawn = frames(counter) - first_frames

        checks.that("the program ran the whole stream", stopped is None, stopped,
                    "every step sent and handled")
        checks.equal("exit status", status, 0)
        checks.equal("last line", session.lines()[-1:], ["Terminate program"])
        errors = [line for line in session.lines() if "[ERROR]" in line]
        checks.equal("no error lines", errors[:5], [])
        reports = [line for line in session.err.lines if SANITIZER_REPORT.search(line)]
        checks.equal("no sanitizer report", reports[:5], [])
        if len(resident) >= 2:
            growth = resident[-1] - resident[0]
            if args.max_growth_percent is None:
                checks.that("VmRSS after the last cycle within %d MB of the first" % MARGIN_MB,
                            growth <= MARGIN_MB, "%+.1f MB" % growth, "at most %+d MB" % MARGIN_MB)
            else:
                middle = len(resident) // 2
                percent = 100 * (resident[-1] - resident[middle]) / resident[middle]
                checks.that("VmRSS after the last cycle within %g %% of that after cycle %d"
                            % (args.max_growth_percent, middle + 1),
                            percent <= args.max_growth_percent, "%+.2f %%" % percent,
                            "at most %+g %%" % args.max_growth_percent)

        cycles = len(resident)
        events = sum(stream.events.values())
        print("%d frames in %.0f s (%.0f a second); %d SPACE cycles (%d presses, every level %d "
              "times); %d input events: %s; keys: %s" %
              (drawn, seconds, drawn / max(seconds, 1), cycles, stream.keys["space"],
               stream.keys["space"] // LEVELS, events,
               ", ".join("%s %d" % kv for kv in stream.events.items()),
               ", ".join("%s %d" % kv for kv in stream.keys.items())))
        if resident:
            middle = len(resident) // 2
            # The first cycle from which every reading is within 0.1 MB of the last.
            flat = len(resident)
            while flat > 1 and abs(resident[flat - 2] - resident[-1]) <= 0.1:
                flat -= 1
            print("VmRSS after cycle 1: %.1f MB, after cycle %d: %.1f MB, after cycle %d: %.1f MB "
                  "(%+.2f %% from cycle 1, %+.2f %% from cycle %d); within 0.1 MB of the last "
                  "from cycle %d on; lowest %.1f MB, highest %.1f MB; per cycle: %s"
                  % (resident[0], middle + 1, resident[middle], cycles, resident[-1],
                     100 * (resident[-1] - resident[0]) / resident[0],
                     100 * (resident[-1] - resident[middle]) / resident[middle], middle + 1,
                     flat, min(resident), max(resident),
                     " ".join("%.0f" % r for r in resident)))
        print("replay: soak.py ... --seed %d --cycles %d" % (args.seed, max(cycles, 2)))
        if checks.failed:
            print("--- program output (last 20 lines) ---\n" + "\n".join(session.lines()[-20:]))
            print("--- program errors (last 60 lines) ---\n" + "\n".join(session.err.lines[-60:]))
        checks.done()


if __name__ == "__main__":
    main()
