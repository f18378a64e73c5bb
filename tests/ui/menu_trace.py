"""What the real program's menu said, from its trace file (OSTRA_MENU_TRACE:
every box's caption and text, every chosen file, a line each), for the
window tests of the menu; a failure prints the trace and the program's log."""
import sys
import time


def fail(s, why):
    print("FAIL: " + why)
    try:
        print("trace:\n" + s.read("trace.txt"))
    except OSError:
        pass
    print(s.log())
    sys.exit(1)


def trace(s):
    try:
        return s.read("trace.txt").splitlines()
    except OSError:
        return []


def open_chooser(s, press, timeout=20):
    """Opens a file chooser with press() and waits until it has been drawn,
    so that keys typed next reach its name field, however slow the host."""
    before = sum(line.startswith("chooser|") for line in trace(s))
    press()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if sum(line.startswith("chooser|") for line in trace(s)) > before:
            time.sleep(0.2)  # the field takes the focus at the next frame
            return
        if not s.running():
            break
        time.sleep(0.1)
    fail(s, "no file chooser opened")


def wait_trace(s, line, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if line in trace(s):
            return
        if not s.running():
            break
        time.sleep(0.3)
    fail(s, "the menu never said %r" % line)


class Failure(Exception):
    pass


def wait_line(s, test, what, timeout=20):
    """The first trace line that test() takes, once the menu has said it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for line in trace(s):
            if test(line):
                return line
        if not s.running():
            break
        time.sleep(0.3)
    raise Failure("the menu never said " + what)


def wait_screen(s, predicate, what, timeout=30):
    if s.wait_for(predicate, timeout=timeout, step=0.5) is None:
        raise Failure(what)
