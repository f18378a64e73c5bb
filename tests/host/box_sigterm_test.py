"""SIGTERM while a message box of the real ostra program is showing.

usage: box_sigterm_test.py OSTRA CASE

CASE "audio": no sound device (an audio driver that does not exist), so the
"Audio Error" box shows over the new window, after SDL has taken SIGTERM as
its quit; SIGTERM ends the box and the program the normal way: exit code 0,
the settings saved. CASE "question": the full-screen question, a box before
the window and before SDL's handler; SIGTERM ends the program by its default
action, nothing saved. In both the box window goes away within a few seconds
and no process of the program is left (its box runs in a child process).
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import Session  # noqa: E402

OSTRA = os.path.abspath(sys.argv[1])
CASE = sys.argv[2]
SETTINGS = "[Graphics]\nbAskFullscreen=%d\n[Machine]\nRAMSize=2\nMachine=0\n"
# caption, bAskFullscreen, exit code, settings saved
CASES = {
    "audio": ("Audio Error", 0, 0, True),
    "question": ("Ostra v1.99g", 1, -signal.SIGTERM, False),
}


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def processes_in(folder):
    """Process ids whose working folder is the session's: the program and any
    child of it, also one its parent left behind."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            cwd = os.readlink("/proc/%s/cwd" % entry)
        except OSError:
            continue
        if cwd == folder:
            found.append(int(entry))
    return found


def main():
    if CASE not in CASES:
        fail("unknown case " + CASE)
    caption, ask, expected_code, saved = CASES[CASE]
    with Session(depth=24) as s:
        folder = os.path.realpath(s.dir)
        try:
            before = SETTINGS % ask
            s.write("Ostra.ini", before)
            s.start([OSTRA], env={"SDL_AUDIODRIVER": "no-such-driver"})
            box = s.wait_box(caption)
            if CASE == "audio" and s.window_title(s.wait_window("Ostra v1.99g")) != "Ostra v1.99g":
                fail("no main window under the box")
            s.proc.send_signal(signal.SIGTERM)
            try:
                code = s.proc.wait(5)
            except subprocess.TimeoutExpired:
                fail("the program still runs 5 s after SIGTERM\n" + s.log())
            if code != expected_code:
                fail("exit code %d, not %d\n%s" % (code, expected_code, s.log()))
            deadline = time.time() + 3
            while s.map_state(box) is not None and time.time() < deadline:
                time.sleep(0.1)
            if s.map_state(box) is not None:
                fail("the %r box is still there after the exit" % caption)
            deadline = time.time() + 3
            while processes_in(folder) and time.time() < deadline:
                time.sleep(0.1)
            if processes_in(folder):
                fail("processes left after the exit: %s" % processes_in(folder))
            after = s.read("Ostra.ini")
            if saved and ("FrameSkip=" not in after or "bAskFullscreen=0" not in after):
                fail("the settings were not saved:\n" + after)
            if not saved and after != before:
                fail("the settings changed:\n" + after)
        finally:
            # A box left behind by a failed run is ours to end: its working
            # folder is the session's.
            for pid in processes_in(folder):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
    print("ok")


main()
