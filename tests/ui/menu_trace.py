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


def wait_trace(s, line, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if line in trace(s):
            return
        if not s.running():
            break
        time.sleep(0.3)
    fail(s, "the menu never said %r" % line)
