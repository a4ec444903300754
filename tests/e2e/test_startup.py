"""Start-up and shutdown of the real program: without a display it reports the failed window and
exits 1; on a display it opens a 1500 x 500 window titled with argv[0], logs the OpenGL versions
and ends cleanly when a window manager's close button asks it to."""

import os
import re
import subprocess

import common
from common import xsession

SUMMARY = [
    "===== Cubesphere =====",
    "        Radius: 1",
    "   Side Length: 1.1547",
    "   Subdivision: 3",
    "    Smoothness: false",
    "Triangle Count: 768",
    "   Index Count: 2304",
    "  Vertex Count: 1536",
    "  Normal Count: 1536",
    "TexCoord Count: 1536",
    "",
]


def without_display(args, checks):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([args.binary], cwd=args.data, env=env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60)
    lines = run.stdout.decode("latin-1").split("\n")
    checks.equal("no display: console", lines,
                 SUMMARY + ["[ERROR] Failed to create GLFW window", ""])
    checks.equal("no display: exit status", run.returncode, 1)
    if run.returncode != 1 and run.stderr:
        print(run.stderr.decode("latin-1"))


def on_display(args, checks):
    with xsession.Session() as session:
        session.start(args.binary, args.data)
        checks.that("versions logged", session.wait_line("^GLSL Version: ") is not None,
                    session.lines(), "a line starting 'GLSL Version: '")
        checks.equal("window title is argv[0]", session.title(), args.binary)
        image = session.first_frame()
        checks.equal("window size", image and (image.width, image.height), (1500, 500))

        session.close_window()
        status = session.wait_exit(30)
        checks.equal("exit status after WM_DELETE_WINDOW", status, 0)
        lines = session.lines()
        checks.equal("summary first", lines[:len(SUMMARY)], SUMMARY)
        rest = lines[len(SUMMARY):]
        checks.equal("window line", rest[:1],
                     ["GLFW window is created: 1500x500 (Framebuffer: 1500x500)"])
        version = re.match(r"OpenGL Version: (\d+)\.(\d+)(.*)$", rest[1] if len(rest) > 1 else "")
        checks.that("OpenGL 3.3 or later, core profile",
                    version and (int(version[1]), int(version[2])) >= (3, 3) and
                    ("Profile" not in version[3] or "Core Profile" in version[3]),
                    rest[1:2], "'OpenGL Version: ' and a 3.3 or later core version")
        checks.that("GLSL line", len(rest) > 2 and re.match(r"GLSL Version: \S", rest[2]),
                    rest[2:3], "'GLSL Version: ' and the version")
        # No shader log, no error, no resize: the versions are followed by the last line only.
        checks.equal("then only the end", rest[3:], ["Terminate program"])
        if status != 0:
            print(session.errors())


if __name__ == "__main__":
    args = common.arguments(__doc__)
    checks = common.Checks(args.artifacts)
    without_display(args, checks)
    on_display(args, checks)
    checks.done()
