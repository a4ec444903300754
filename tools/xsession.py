"""Runs the cubesphere program on a private virtual X server and takes pictures of its window.

Used by tools/headless.py (screenshots for people), docs/scripts/readme_pictures.py (the pictures
of the documentation) and the tests that run the real program (tests/e2e/, tests/soak/, the
desktop pictures of tests/web/), which import it from here.
Standard library only, plus the Debian commands Xvfb and xdotool; the window's pixels are read
with libX11 through ctypes, so no ImageMagick is needed.

Data model. An `Image` is the window's content as a flat array of 0xRRGGBB integers, rows top
row first, x to the right, y downwards (OpenGL's y counts from the bottom: row = height - 1 - y).
A rectangle is (x0, y0, x1, y1) in image coordinates, ends excluded. A `Session` owns one Xvfb,
one X connection and at most one running program; closing it always ends both processes.

Sanitizer builds: Mesa unloads its driver when the window closes, before LeakSanitizer looks at
the heap at exit, so the few allocations the driver keeps would be reported from an unknown
module that no suppression can name. When CUBESPHERE_PRELOAD names the driver, the program (and
only the program) runs with it preloaded, which keeps it mapped and its name known.
"""

import array
import ctypes
import ctypes.util
import os
import queue
import re
import select
import signal
import struct
import subprocess
import threading
import time
import zlib

SCREEN = "1920x1080x24"

if array.array("I").itemsize != 4:
    raise ImportError("xsession.py needs 32-bit unsigned array items")

# ---------------------------------------------------------------------------------------------
# libX11 through ctypes: only the few calls a session needs.


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage; the function table that follows is never touched.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33
_Z_PIXMAP = 2
_ALL_PLANES = (1 << (8 * ctypes.sizeof(ctypes.c_ulong))) - 1

_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def _load_x11():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [_ErrorHandler]
    return x11


_x11 = None
_x_errors = []


@_ErrorHandler
def _on_x_error(display, event):
    # Xlib's default handler ends the process; a window that vanished is an ordinary outcome here.
    _x_errors.append(1)
    return 0


class XDisplay:
    """One connection to the virtual X server."""

    def __init__(self, name):
        global _x11
        if _x11 is None:
            _x11 = _load_x11()
            _x11.XSetErrorHandler(_on_x_error)
        self.handle = _x11.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError("cannot open X display " + name)

    def close(self):
        if self.handle:
            _x11.XCloseDisplay(self.handle)
            self.handle = None

    def size(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        ok = _x11.XGetGeometry(self.handle, window, ctypes.byref(root), ctypes.byref(x),
                               ctypes.byref(y), ctypes.byref(w), ctypes.byref(h),
                               ctypes.byref(border), ctypes.byref(depth))
        return (w.value, h.value) if ok else None

    def grab(self, window):
        """The window's pixels as an Image, or None when the window is gone or not viewable."""
        size = self.size(window)
        if not size:
            return None
        image = _x11.XGetImage(self.handle, window, 0, 0, size[0], size[1], _ALL_PLANES,
                               _Z_PIXMAP)
        if not image:
            return None
        try:
            xi = image.contents
            if xi.bits_per_pixel != 32 or xi.red_mask != 0xFF0000 or xi.blue_mask != 0xFF:
                raise RuntimeError("unexpected window pixel format: %d bits, red mask %#x" %
                                   (xi.bits_per_pixel, xi.red_mask))
            raw = ctypes.string_at(xi.data, xi.bytes_per_line * xi.height)
            pixels = array.array("I")
            stride = xi.bytes_per_line
            for row in range(xi.height):
                pixels.frombytes(raw[row * stride:row * stride + 4 * xi.width])
            # The byte above the 24 colour bits is undefined.
            pixels = array.array("I", [p & 0xFFFFFF for p in pixels])
            return Image(xi.width, xi.height, pixels)
        finally:
            _x11.XDestroyImage(image)

    def send_close(self, window):
        """What a window manager's close button sends: WM_PROTOCOLS with WM_DELETE_WINDOW."""
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = _x11.XInternAtom(self.handle, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = _x11.XInternAtom(self.handle, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        _x11.XSendEvent(self.handle, window, 0, 0, ctypes.byref(event))
        _x11.XSync(self.handle, 0)


# ---------------------------------------------------------------------------------------------
# Images.


def rgb(pixel):
    return (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF


class Image:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        """Colour (r, g, b) of the pixel in column x, row y (top row 0)."""
        return rgb(self.pixels[y * self.width + x])

    def row(self, y):
        return self.pixels[y * self.width:(y + 1) * self.width]

    def count(self, test, rect=None):
        """Number of pixels in rect (whole image when None) whose (r, g, b) passes test."""
        x0, y0, x1, y1 = clip(rect or (0, 0, self.width, self.height), self.width, self.height)
        return sum(1 for y in range(y0, y1)
                   for p in self.pixels[y * self.width + x0:y * self.width + x1] if test(rgb(p)))

    def write_png(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)  # filter type None
            for p in self.row(y):
                rows += bytes(rgb(p))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def clip(rect, width, height):
    x0, y0, x1, y1 = rect
    return max(0, x0), max(0, y0), min(width, x1), min(height, y1)


def close(p, q, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb(p), rgb(q)))


def differences(a, b, ignore=(), limit=None, tolerance=0, rect=None):
    """Number of pixels that differ between two images of one size, in rect (default: all)
    outside the ignored rects, by more than tolerance in some channel; counting stops at limit."""
    if (a.width, a.height) != (b.width, b.height):
        return a.width * a.height
    x0, y0, x1, y1 = clip(rect or (0, 0, a.width, a.height), a.width, a.height)
    n = 0
    for y in range(y0, y1):
        start = y * a.width
        ra, rb = a.pixels[start + x0:start + x1], b.pixels[start + x0:start + x1]
        if ra == rb:
            continue
        skip = [(sx0 - x0, sx1 - x0) for (sx0, sy0, sx1, sy1) in ignore if sy0 <= y < sy1]
        for x in range(x1 - x0):
            if ra[x] != rb[x] and not any(s0 <= x < s1 for s0, s1 in skip) and \
                    (not tolerance or not close(ra[x], rb[x], tolerance)):
                n += 1
                if limit and n >= limit:
                    return n
    return n


# ---------------------------------------------------------------------------------------------
# Processes.


def _die_with_parent():
    # Runs in the child before exec: a test killed by its time limit takes Xvfb and the program
    # with it instead of leaving them running.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, ctypes.c_ulong(signal.SIGKILL))


def _xdotool(display, *args, timeout=30):
    result = subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True,
                            timeout=timeout, env=dict(os.environ, DISPLAY=display))
    if result.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(map(str, args)),
                                                      result.stderr.strip()))
    return result.stdout


class _Lines:
    """Lines of one output stream, read by a thread so that waits can time out."""

    def __init__(self, stream):
        self.lines, self.fresh, self.ended = [], queue.Queue(), False
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("latin-1").rstrip("\n")
            self.lines.append(line)
            self.fresh.put(line)
        self.ended = True
        self.fresh.put(None)


class Session:
    """A private Xvfb, a connection to it and one run of the program; use it in a with block."""

    def __init__(self, timeout=30):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        self.process = self.out = self.err = self.window = None
        try:
            if not number.strip().isdigit():
                raise RuntimeError("Xvfb did not report a display number")
            self.display_name = ":" + number.strip().decode()
            self.display = XDisplay(self.display_name)
        except RuntimeError:
            self.xvfb.kill()
            self.xvfb.wait()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.display.close()
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()

    # The program ------------------------------------------------------------------------------

    def start(self, binary, data, timeout=60, args=()):
        """Runs binary (argv[0] exactly as given, then args) in the data folder and finds its
        window."""
        env = dict(os.environ, DISPLAY=self.display_name)
        env.pop("WAYLAND_DISPLAY", None)
        if os.environ.get("CUBESPHERE_PRELOAD"):
            env["LD_PRELOAD"] = os.environ["CUBESPHERE_PRELOAD"]
        self.process = subprocess.Popen([binary] + [str(a) for a in args], cwd=data, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE,
                                        preexec_fn=_die_with_parent)
        self.out, self.err = _Lines(self.process.stdout), _Lines(self.process.stderr)
        self.window = self.find_window(timeout)
        self.xdotool("windowfocus", self.window)
        return self.window

    def find_window(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the program ended (status %d) before its window appeared"
                                   % self.process.returncode)
            # --onlyvisible together with --pid finds nothing in xdotool 3; a grab that works
            # shows that the window is mapped.
            try:
                found = self.xdotool("search", "--pid", self.process.pid)
            except RuntimeError:  # nothing found yet
                found = ""
            for window in map(int, found.split()):
                if self.display.grab(window):
                    return window
            time.sleep(0.2)
        raise RuntimeError("no window of the program appeared within %d s" % timeout)

    def title(self):
        return self.xdotool("getwindowname", self.window).rstrip("\n")

    def wait_line(self, pattern, timeout=30):
        """The first output line matching the regular expression, waiting for it if needed;
        None when none came within timeout seconds or the output ended without one."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        seen = 0
        while True:
            lines = self.out.lines
            for line in lines[seen:]:
                if regex.search(line):
                    return line
            seen = len(lines)
            left = deadline - time.monotonic()
            if left <= 0 or self.out.ended:
                return None
            try:
                self.out.fresh.get(timeout=min(left, 0.5))
            except queue.Empty:
                pass

    def wait_exit(self, timeout=30):
        """Exit status, or None when the program is still running after timeout seconds."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        self.out.thread.join(5)
        self.err.thread.join(5)
        return status

    def lines(self):
        return list(self.out.lines)

    def errors(self):
        return "\n".join(self.err.lines)

    # Input ------------------------------------------------------------------------------------

    def xdotool(self, *args):
        return _xdotool(self.display_name, *args)

    def key(self, name):
        """One press and release of the key named as X does ("space", "d", "Escape")."""
        self.xdotool("windowfocus", self.window)
        self.xdotool("key", name)

    def move(self, x, y):
        self.xdotool("mousemove", "--window", self.window, x, y)

    def button(self, number, down):
        self.xdotool("mousedown" if down else "mouseup", number)

    def resize(self, width, height):
        self.xdotool("windowsize", self.window, width, height)

    def close_window(self):
        self.display.send_close(self.window)

    # Pictures ---------------------------------------------------------------------------------

    def grab(self):
        return self.display.grab(self.window)

    def first_frame(self, timeout=60):
        """The first picture with anything drawn in it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            image = self.grab()
            if image and any(image.pixels):
                return image
            time.sleep(0.05)
        return None

    def settle(self, ignore=(), timeout=30, after=None):
        """A picture that two successive grabs agree on outside the ignored rectangles.

        With after given, first waits for the picture to differ from it there, so that the
        result shows the effect of input just sent."""
        deadline = time.monotonic() + timeout
        previous = None
        while time.monotonic() < deadline:
            image = self.grab()
            if image is None:
                return None
            if after is not None:
                if not differences(image, after, ignore, limit=1):
                    time.sleep(0.05)
                    continue
                after = None
            if previous is not None and not differences(image, previous, ignore, limit=1):
                return image
            previous = image
            time.sleep(0.1)
        return None
