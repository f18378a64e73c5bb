"""A movie the user agreed to replace, in the real program: ostra in a window
on a virtual X server, driven with xdotool through the snapshot page's movie
button, the file chooser (an existing movie's name, Yes to the replace
question) and the compression dialog; the menu's words read from its trace
file (OSTRA_MENU_TRACE).

usage: movie_replace_window_test.py OSTRA ROM CASE

CASE is one of:
  link  while the compression dialog is open, the movie is renamed away and
        a link to another file of the test's put in its place: after OK no
        movie records, the message says why, and that file, the link and the
        old movie are as they were;
  full  the movie lies on a small tmpfs of the test's own, full (root only):
        the movie cannot start, the message says why, and the old movie
        stays byte for byte with nothing left beside it.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "host"), os.path.join(HERE, "..", "ui"), os.path.join(HERE, "..")]
from xharness import skip  # noqa: E402
from disk_tool import read_file as read, write_file as write  # noqa: E402
from full_tmpfs import fill, mount_tmpfs, unmount  # noqa: E402
from menu_driver import click, click_tab, lit, running_rom  # noqa: E402
from menu_trace import Failure, open_chooser, wait_line, wait_screen  # noqa: E402
from movie_page import DIALOG, MOVIE_BUTTON, on_snapshot_page  # noqa: E402

OSTRA, ROM = (os.path.abspath(p) for p in sys.argv[1:3])
CASE = sys.argv[3]
if not os.path.exists(ROM):
    skip("image missing: " + ROM)
if CASE == "full" and os.geteuid() != 0:
    skip("mounting a small full tmpfs needs root; run the tests as root to check a full disk")

CAPTION = "Ostra v1.99g|"
NOT_CHOSEN = "the name no longer leads to the file chosen to be replaced"
OLD = bytes((i * 7 + i // 300) & 0xFF for i in range(100000))


def state(folder):
    """Every entry of the folder: a link's text, or a file's inode, size and
    bytes."""
    found = {}
    for name in sorted(os.listdir(folder)):
        p = os.path.join(folder, name)
        st = os.lstat(p)
        found[name] = ("link", os.readlink(p)) if os.path.islink(p) else ("file", st.st_ino, read(p))
    return found


def start_replacing(s, path, in_dialog):
    """The movie button, the chooser given path, Yes to the replace question,
    in_dialog() while the compression dialog is open, OK; the box that
    followed, which is answered."""
    open_chooser(s, lambda: click(s, *MOVIE_BUTTON))
    s.x("xdotool", "type", "--delay", "20", path)
    time.sleep(0.3)
    s.key("Return", hold=0.1)
    question = "Save movie|" + path + " already exists.\\nDo you want to replace it?"
    wait_line(s, lambda line: line == question, "the replace question")
    time.sleep(0.5)
    s.screenshot("question.png")
    s.key("Return", hold=0.1)  # Yes, the first button
    wait_line(s, lambda line: line == "answer|Yes", "Yes to the replace question")
    wait_line(s, lambda line: line == "file|" + path, "file|" + path)
    wait_line(s, lambda line: line.startswith(DIALOG), "the compression dialog")
    time.sleep(0.5)
    in_dialog()
    s.screenshot("dialog.png")
    s.key("Return", hold=0.1)
    wait_line(s, lambda line: line.startswith("answer|OK|"), "OK to the compression dialog")
    box = wait_line(s, lambda line: line.startswith(CAPTION), "a message after the dialog")
    time.sleep(0.5)
    s.screenshot("message.png")
    s.key("Return", hold=0.1)
    wait_line(s, lambda line: line == "answer|OK", "OK to the message")
    return box[len(CAPTION):]


def no_recording(s, folder, before):
    """The machine runs a while and comes back to the page: nothing in the
    folder has changed, as no movie records."""
    click_tab(s, "run")
    wait_screen(s, running_rom, "the test program did not run")
    time.sleep(1.5)
    s.key("F12", hold=0.2)
    wait_screen(s, lambda img: lit(img, "snapshot"), "F12 did not come back to the snapshot page")
    if state(folder) != before:
        raise Failure("the folder changed while the machine ran: %s" % sorted(state(folder)))


def link_run(s):
    movies, victim = s.path("movies"), s.path("victim.bin")
    os.mkdir(movies)
    path = os.path.join(movies, "movie.avi")
    write(path, OLD)
    theirs = b"another file of the test's, not a movie"
    write(victim, theirs)

    def swap():
        os.rename(path, os.path.join(movies, "moved.avi"))
        os.symlink(victim, path)

    box = start_replacing(s, path, swap)
    if box != "ERROR: Unable to create " + path + " !\\n" + NOT_CHOSEN:
        raise Failure("the message: %r" % box)
    want = {"movie.avi": ("link", victim), "moved.avi": ("file", os.stat(os.path.join(movies, "moved.avi")).st_ino,
                                                          OLD)}
    if state(movies) != want:
        raise Failure("the folder holds %s" % {k: v[:2] for k, v in state(movies).items()})
    if read(victim) != theirs:
        raise Failure("the file the link leads to was written: %d bytes" % len(read(victim)))
    no_recording(s, movies, want)
    if read(victim) != theirs:
        raise Failure("the file the link leads to was written while the machine ran")


def full_run(s):
    disk = s.path("disk")
    os.mkdir(disk)
    why = mount_tmpfs(disk, 256 << 10)
    if why:
        skip(why)
    try:
        path = os.path.join(disk, "movie.avi")
        write(path, OLD)
        fill(disk)
        before = state(disk)
        box = start_replacing(s, path, lambda: None)
        if box != "ERROR: Unable to create " + path + " !\\nNo space left on device":
            raise Failure("the message: %r" % box)
        if read(path) != OLD:
            raise Failure("the old movie was changed: %d bytes" % len(read(path)))
        if state(disk) != before:
            raise Failure("the disk holds %s" % sorted(state(disk)))
        no_recording(s, disk, before)
    finally:
        unmount(disk)


def run(s):
    {"link": link_run, "full": full_run}[CASE](s)
    s.stop()


on_snapshot_page(OSTRA, ROM, run)
print("ok")
