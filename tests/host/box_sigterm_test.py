"""A signal that ends the program while a message box of the real ostra
program is showing.

usage: box_sigterm_test.py OSTRA CASE

The boxes: "audio", no sound device (an audio driver that does not exist), so
the "Audio Error" box shows over the new window, after SDL has taken SIGINT
and SIGTERM as its quit and the program SIGHUP as a hang-up; the signal ends
the box and the program the normal way: exit code 0, the settings saved.
"question", the full-screen question, a box before the window and before
SDL's handler; SIGINT and SIGTERM end the program by their default action,
nothing saved, and SIGHUP as a quit (its handler exists already; the audio
box after it is not shown).

In every case the box window goes away and no process of the program is left
(its box runs in a child process); the program runs in a session of its own,
so that SIGTERM can also be sent to its whole process group. SIGTERM takes
the box away within a fraction of a second, and the program as soon as the
rest of its start allows. A program started with the signal ignored
(SIGHUP: under nohup) keeps ignoring it at the box, which stays until it is
answered; the program then goes on, and its window's close button ends it.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import Session, menu_open  # noqa: E402

OSTRA = os.path.abspath(sys.argv[1])
CASE = sys.argv[2]
TITLE = "Ostra v1.99g"
SETTINGS = "[Graphics]\nbAskFullscreen=%d\n[Machine]\nRAMSize=2\nMachine=0\n"
# caption, bAskFullscreen
BOXES = {
    "audio": ("Audio Error", 0),
    "question": (TITLE, 1),
}
# box, signal, sent to the process group, the signal ignored from the start,
# how the program ends: "quit" (exit code 0, settings saved) or "signal"
CASES = {
    "audio": ("audio", signal.SIGTERM, False, False, "quit"),
    "question": ("question", signal.SIGTERM, False, False, "signal"),
    "audio-group": ("audio", signal.SIGTERM, True, False, "quit"),
    "question-group": ("question", signal.SIGTERM, True, False, "signal"),
    "audio-int": ("audio", signal.SIGINT, False, False, "quit"),
    "question-int": ("question", signal.SIGINT, False, False, "signal"),
    "audio-hup": ("audio", signal.SIGHUP, False, False, "quit"),
    "question-hup": ("question", signal.SIGHUP, False, False, "quit"),
    "audio-ignored-term": ("audio", signal.SIGTERM, False, True, "quit"),
    "question-ignored-int": ("question", signal.SIGINT, False, True, "quit"),
    "audio-ignored-hup": ("audio", signal.SIGHUP, False, True, "quit"),
}
# A box child killed and the pipe read at once take milliseconds, the rest of
# the start after the "Audio Error" box about a second (the second in which
# the processor's clock is measured). The fault guarded against is a box that
# waits for an answer that never comes and so stays for good; a slow machine
# (a sanitizer build beside a whole parallel run) can stretch a second to
# several. From the signal the box is gone within BOX_BOUND, and after
# SIGTERM the program within TERM_BOUND.
BOX_BOUND = 20
TERM_BOUND = 20
# Other signals: the end comes, if later (SIGHUP at the question goes on to
# open the window before the main loop takes the hang-up).
END_BOUND = 30
# An ignored signal: the time given to a wrong handler to take the box away.
IGNORED_WATCH = 2


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def start(s, ignored, env):
    """The program in a session of its own (its id is the session's and the
    group's), the ending signals at their default or the one ignored."""
    def signals():
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_DFL)
        if ignored is not None:
            signal.signal(ignored, signal.SIG_IGN)
    s.log_path = s.path("ostra.log")
    with open(s.log_path, "w") as log:
        s.proc = subprocess.Popen([OSTRA], cwd=s.dir, env=s.env(env), stdout=log, stderr=subprocess.STDOUT,
                                  preexec_fn=signals, start_new_session=True)


def processes_of(pid, folder):
    """Process ids in the program's session or group, or whose working folder
    is the session's: the program and any child of it, also one its parent
    left behind."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cwd = os.readlink("/proc/%s/cwd" % entry)
        except OSError:
            continue
        # After the name: state, parent, group, session.
        if int(fields[2]) == pid or int(fields[3]) == pid or cwd == folder:
            found.append(int(entry))
    return found


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.05)
    return condition()


def answer(s, box, caption):
    """Escape on the question (No), the OK button of any other box (the box
    need not have the keyboard's focus)."""
    if caption == TITLE:
        s.x("xdotool", "windowfocus", "--sync", box)
        s.key("Escape", hold=0.1)
    else:
        geometry = s.x("xdotool", "getwindowgeometry", box).stdout
        width, height = (int(v) for v in geometry.split("Geometry:")[1].split()[0].split("x"))
        s.x("xdotool", "mousemove", "--window", box, str(width // 2), str(height - 28), "click", "1")
    s.wait_gone(box, timeout=30)


def send(s, sig, group):
    if group:
        os.killpg(s.proc.pid, sig)
    else:
        s.proc.send_signal(sig)


def ends_at_box(s, box, caption, sig, group, end):
    started = time.monotonic()
    send(s, sig, group)
    if not wait_until(lambda: s.map_state(box) is None, BOX_BOUND):
        fail("the %r box is still there %.1f s after %s\n%s" % (caption, BOX_BOUND, sig.name, s.log()))
    gone = time.monotonic() - started
    bound = TERM_BOUND if sig == signal.SIGTERM else END_BOUND
    try:
        code = s.proc.wait(bound + 10)
    except subprocess.TimeoutExpired:
        fail("the program still runs %.1f s after %s\n%s" % (bound + 10, sig.name, s.log()))
    took = time.monotonic() - started
    print("%s: the box gone after %.2f s, the program after %.2f s" % (sig.name, gone, took))
    if took > bound:
        fail("the program took %.2f s to end after %s, more than %.1f s" % (took, sig.name, bound))
    expected = 0 if end == "quit" else -sig
    if code != expected:
        fail("exit code %d, not %d\n%s" % (code, expected, s.log()))


def ignored_at_box(s, box, caption, sig):
    s.proc.send_signal(sig)
    if wait_until(lambda: not s.running() or s.map_state(box) != "IsViewable", IGNORED_WATCH):
        fail("the ignored %s took the %r box away (exit code %s)\n%s" % (sig.name, caption, s.proc.poll(), s.log()))
    answer(s, box, caption)
    # The first window with the title may not be the one the program keeps:
    # SDL replaces it when it makes an OpenGL renderer for it, and a close
    # sent to the first is lost with it. Once the menu is painted the main
    # loop reads the window's events, and the window found then is the last.
    s.wait_window(TITLE, timeout=60)
    if s.wait_for(menu_open, timeout=60) is None:
        fail("no menu in the window after the box\n" + s.log())
    s.close_window(s.wait_window(TITLE))
    code = s.wait(60)
    if code != 0:
        fail("exit code %d after the window's close button\n%s" % (code, s.log()))


def main():
    if CASE not in CASES:
        fail("unknown case " + CASE)
    box_name, sig, group, ignored, end = CASES[CASE]
    caption, ask = BOXES[box_name]
    # The question with the signal ignored goes on to the window, which a
    # working sound device shows with no box.
    driver = "dummy" if ignored and box_name == "question" else "no-such-driver"
    with Session(depth=24) as s:
        folder = os.path.realpath(s.dir)
        pid = None
        try:
            before = SETTINGS % ask
            s.write("Ostra.ini", before)
            start(s, sig if ignored else None, {"SDL_AUDIODRIVER": driver})
            pid = s.proc.pid
            box = s.wait_box(caption)
            if box_name == "audio" and s.window_title(s.wait_window(TITLE)) != TITLE:
                fail("no main window under the box")
            if ignored:
                ignored_at_box(s, box, caption, sig)
            else:
                ends_at_box(s, box, caption, sig, group, end)
            if not wait_until(lambda: s.map_state(box) is None, 3):
                fail("the %r box is still there after the exit" % caption)
            if not wait_until(lambda: not processes_of(pid, folder), 3):
                fail("processes left after the exit: %s" % processes_of(pid, folder))
            after = s.read("Ostra.ini")
            if end == "quit" and ("FrameSkip=" not in after or "bAskFullscreen=%d" % ask not in after):
                fail("the settings were not saved:\n" + after)
            if end == "signal" and after != before:
                fail("the settings changed:\n" + after)
        finally:
            # A box left behind by a failed run is ours to end.
            for left in processes_of(pid, folder) if pid is not None else []:
                try:
                    os.kill(left, signal.SIGKILL)
                except OSError:
                    pass
    print("ok")


main()
