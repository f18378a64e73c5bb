"""End-to-end harness: the real ostra program in a window on a virtual X server.

Use from a test script (run it with /usr/bin/python3, which has PIL):

    import sys; sys.path.insert(0, "<source>/tests/host")
    from xharness import Session

    with Session(depth=24) as s:                      # Xvfb on a free display, a temporary folder
        s.write("run.ini", s.settings(tos="/path/rom.img"))   # files in the program's working folder
        s.start(["/path/ostra", "-autorun", "run.ini"])       # the program, SIGINT/SIGTERM/SIGHUP at default
        s.wait_window("Ostra v1.99g")                  # xdotool search --sync --name
        img = s.screenshot()                           # PIL image of the whole screen (import)
        r, g, b = s.pixel(img, 112 + 10, 84 + 10)      # the client area of an 800 x 600 window is at (112, 84)
        s.key("F12")                                   # held across a frame: keydown, 0.5 s, keyup
        code = s.stop()                                # SIGTERM, waits; the exit code

On leaving the block the program is killed if it still runs, the X server is
always killed and the folder removed. HOME and XDG_CONFIG_HOME point into the
folder, so nothing outside it is written. SDL_AUDIODRIVER is "dummy" unless
the caller's environment sets it.

From CTest: include(${CMAKE_SOURCE_DIR}/tests/host/XTest.cmake), then
ostra_x_test(NAME script.py $<TARGET_FILE:ostra> ...): the script runs with
/usr/bin/python3 and this folder on PYTHONPATH; it exits 77 to report a skip
(skip() does). Message boxes of SDL are top-level windows that xdotool's
search does not list: find them with wait_top_window(caption), or with
wait_box(caption) once they can take keys and clicks.
"""
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
CLIENT_X, CLIENT_Y = 112, 84  # an 800 x 600 window centred on 1024 x 768
MENU_BLUE = (200, 200, 255)


def menu_open(img):
    """The menu's blue at the tab bar's Run button: the menu is painted, so
    the program's main loop reads its window's events."""
    r, g, b = img.getpixel((CLIENT_X + 661, CLIENT_Y + 28))
    return all(abs(x - y) <= 8 for x, y in zip((r, g, b), MENU_BLUE))


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _XErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                ("minor_code", ctypes.c_ubyte)]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(_XErrorEvent))


def send_delete_window(display, window):
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.argtypes = [_ErrorHandler]
    x11.XSetErrorHandler.restype = _ErrorHandler
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    # A window that is gone: Xlib's own handler would end the test on the
    # spot, leaving its X server, the program and the folder behind.
    errors = []
    handler = _ErrorHandler(lambda _, error: errors.append(error.contents.error_code) or 0)
    before = x11.XSetErrorHandler(handler)
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XSync(dpy, 0)
    x11.XSetErrorHandler(before)
    x11.XCloseDisplay(dpy)
    if errors:
        raise RuntimeError("X error %d sending the close to window %#x (gone?)" % (errors[0], window))


def skip(why):
    print("SKIP:", why)
    sys.exit(SKIP)


class Session:
    def __init__(self, depth=24, width=1024, height=768):
        for tool in ("Xvfb", "xdotool", "import"):
            if shutil.which(tool) is None:
                skip(tool + " is not installed (make test installs it)")
        self.depth, self.width, self.height = depth, width, height
        self.dir = None
        self.xvfb = None
        self.proc = None
        self.display = None
        self.log_path = None

    # -- the X server and the folder --
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="ostra-x-")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx%d" % (self.width, self.height, self.depth), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.__exit__(None, None, None)
            raise RuntimeError("Xvfb did not report its display")
        self.display = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.xvfb is not None:
            self.xvfb.kill()
            self.xvfb.wait()
            self.xvfb = None
        if self.dir is not None:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None
        return False

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def read(self, name):
        with open(self.path(name)) as f:
            return f.read()

    @staticmethod
    def settings(tos=None, machine=0, graphics="", extra_machine=""):
        """An INI settings file: no full-screen question, 1 MB, the TOS image active."""
        text = "[Graphics]\nbAskFullscreen=0\n" + graphics
        text += "[Machine]\nRAMSize=2\nMachine=%d\n" % machine + extra_machine
        text += "[ROMS]\n"
        if tos:
            text += "Count=1\nROM0=%s\nActive0=1\n" % tos
        return text

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({"DISPLAY": self.display, "HOME": self.dir, "XDG_CONFIG_HOME": self.path(".config")})
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env.pop("SDL_VIDEODRIVER", None)
        # Under the sanitizers the window system's own libraries (D-Bus, the
        # GL drivers SDL loads and unloads) keep allocations until the exit,
        # which the leak check would count as the program's. Our own code's
        # leaks are checked by the unit tests; memory errors still end the run.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        if extra:
            env.update(extra)
        return env

    # -- the program --
    def start(self, argv, env=None):
        def defaults():
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            signal.signal(signal.SIGHUP, signal.SIG_DFL)
        self.log_path = self.path("ostra.log")
        log = open(self.log_path, "w")
        self.proc = subprocess.Popen(argv, cwd=self.dir, env=self.env(env), stdout=log, stderr=subprocess.STDOUT,
                                     preexec_fn=defaults)
        log.close()
        return self.proc

    def log(self):
        return open(self.log_path).read() if self.log_path else ""

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self, sig=signal.SIGTERM, timeout=20):
        """Sends the signal and waits; the exit code."""
        if self.running():
            self.proc.send_signal(sig)
        return self.wait(timeout)

    def wait(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise

    # -- X --
    def x(self, *args, timeout=30):
        return subprocess.run(list(args), env=self.env(), capture_output=True, text=True, timeout=timeout)

    def wait_window(self, title, timeout=120):
        """The window id of the first window with that title. A window that
        goes away while xdotool reads it (SDL replaces a program's first
        window when it makes an OpenGL renderer) ends that search with an X
        error: the search starts again."""
        deadline = time.monotonic() + timeout
        while True:
            r = self.x("xdotool", "search", "--sync", "--name", "^%s$" % title,
                       timeout=max(deadline - time.monotonic(), 1))
            ids = r.stdout.split()
            if ids:
                return ids[0]
            if time.monotonic() >= deadline or not self.running():
                raise RuntimeError("no window titled %r: %s%s" % (title, r.stderr, self.log()))

    def wait_top_window(self, title, timeout=30):
        """A top-level window by its title from the X server's own tree (also
        windows that xdotool's search does not list, like SDL's message boxes)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc is not None and self.proc.poll() is not None:
                break
            tree = self.x("xwininfo", "-root", "-children").stdout
            for line in tree.splitlines():
                line = line.strip()
                if line.startswith("0x") and ('"%s"' % title) in line:
                    return str(int(line.split()[0], 16))
            time.sleep(0.2)
        raise RuntimeError("no top-level window titled %r: %s" % (title, self.log()))

    def map_state(self, wid):
        """"IsViewable", "IsUnMapped" or "IsUnviewable"; None once the window is gone."""
        r = self.x("xwininfo", "-id", str(wid))
        if r.returncode != 0:
            return None
        for line in r.stdout.splitlines():
            if "Map State:" in line:
                return line.split(":", 1)[1].strip()
        return None

    def wait_box(self, title, timeout=120):
        """A message box (or any top-level window) by its title once it is
        mapped. A program names its window before it places and maps it, and a
        slow one may take long between the two: keys or clicks meant for the
        box wait for this."""
        deadline = time.monotonic() + timeout
        wid = self.wait_top_window(title, timeout)
        while time.monotonic() < deadline:
            if self.map_state(wid) == "IsViewable":
                return wid
            if not self.running():
                break
            time.sleep(0.1)
        raise RuntimeError("the window titled %r was never mapped: %s" % (title, self.log()))

    def wait_gone(self, wid, timeout=120):
        """Waits until the window no longer exists (a box that took its answer)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.map_state(wid) is None:
                return
            if not self.running():
                break
            time.sleep(0.1)
        raise RuntimeError("window %s is still there: %s" % (wid, self.log()))

    def window_title(self, wid):
        return self.x("xdotool", "getwindowname", wid).stdout.strip()

    def key(self, name, hold=0.5):
        """A key held across a frame or two (the program reads F11 and F12 once
        a frame; a loaded machine draws slower frames)."""
        self.x("xdotool", "keydown", name)
        time.sleep(hold)
        self.x("xdotool", "keyup", name)

    def click(self, x, y, button=1):
        self.x("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def close_window(self, wid):
        """The window's close button: the WM_DELETE_WINDOW message a window
        manager sends (xdotool's windowclose would destroy the window)."""
        send_delete_window(self.display, int(wid))

    def screenshot(self, name="screen.png"):
        from PIL import Image
        out = self.path(name)
        r = self.x("import", "-window", "root", out)
        if r.returncode != 0:
            raise RuntimeError("import failed: " + r.stderr)
        img = Image.open(out)
        img.load()
        return img.convert("RGB")

    @staticmethod
    def pixel(img, x, y):
        return img.getpixel((x, y))

    def wait_for(self, predicate, timeout=30, step=0.5):
        """Takes screenshots until predicate(image) holds; the last image, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            img = self.screenshot()
            if predicate(img):
                return img
            if not self.running():
                return None
            time.sleep(step)
        return None
