#!/usr/bin/python3
"""An output of ostra-headless that is a FIFO, whose name another program
swaps for another file between the tool's check of it and its open.

usage: output_swap_test.py OSTRA_HEADLESS ROM SWAP_SHIM CASE

ROM idles. SWAP_SHIM, put before the C library with LD_PRELOAD, renames a
file the test made ready over the output's name just before the tool opens
it (see tests/files/swap_at_open.c).
CASE "dump" (--dump 0:16:FIFO) and "screenshot" (--screenshot FIFO): with no
swap, the FIFO's reader gets the output and the exit code is 0. The name
swapped for a regular file: the file keeps its bytes, the FIFO gets nothing,
the exit code is 1 and standard error says that the file changed. The name
swapped for a link to a file only its owner may read: neither that file nor
the FIFO is written, nor is the file opened for writing, and the same is told.
The name swapped for another FIFO in the same folder, one with a reader of
its own: neither FIFO's reader gets anything, and the same is told.
"""
import ctypes
import os
import stat
import struct
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import LIMIT, check, environment, read_file, run_case, write_file  # noqa: E402

HEADLESS, ROM, SHIM = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
IN_CLOSE_WRITE = 0x8
OTHER = b"another file's own bytes\n"
SECRET = b"the victim's own bytes\n"
CHANGED = "the file changed: its name now leads to another file than the one checked"


def writes_closed(path):
    """An inotify descriptor that learns of each close of path after a write
    open: a program watching the file takes that as a change."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(path), IN_CLOSE_WRITE) < 0:
        raise OSError(ctypes.get_errno(), "cannot watch %s" % path)
    return fd


def closed_after_write(fd):
    try:
        data = os.read(fd, 4096)
    except BlockingIOError:
        return False
    return any(struct.unpack_from("iIII", data, at)[1] & IN_CLOSE_WRITE for at in range(0, len(data), 16)
               if at + 16 <= len(data))


class Reader:
    """Reads the FIFO from before the run to its end: the FIFO has a reader,
    so that the tool's open of it does not wait, and a writer of the test's
    own, so that the read lasts until the test closes it."""

    def __init__(self, fifo):
        self.read_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.write_end = os.open(fifo, os.O_WRONLY)
        os.set_blocking(self.read_end, True)
        self.got = b""
        self.thread = threading.Thread(target=self.read)
        self.thread.start()

    def read(self):
        while True:
            data = os.read(self.read_end, 65536)
            if not data:
                break
            self.got += data

    def finish(self):
        os.close(self.write_end)
        self.thread.join(LIMIT)
        os.close(self.read_end)
        return self.got


def swap_case(work):
    # The name as the system gives a folder's path back, as the shim matches
    # an open relative to a folder's descriptor.
    work = os.path.realpath(work)
    victim = os.path.join(work, "victim.txt")
    write_file(victim, SECRET)
    os.chmod(victim, 0o600)
    # (what takes the FIFO's name at the open: nothing, a regular file,
    # a link to the victim, another FIFO)
    for swap in (None, "file", "link", "fifo"):
        what = "%s, the FIFO swapped for %s" % (CASE, {None: "nothing", "file": "a file",
                                                        "link": "a link to the victim",
                                                        "fifo": "another FIFO"}[swap])
        fifo = os.path.join(work, "out.fifo")
        os.mkfifo(fifo)
        ready = os.path.join(work, "ready")
        other = None
        if swap == "file":
            write_file(ready, OTHER)
        elif swap == "link":
            os.symlink(victim, ready)
        elif swap == "fifo":
            os.mkfifo(ready)
            other_fifo = os.stat(ready)
            other = Reader(ready)
        env = environment(work, SHIM)
        if swap:
            env.update({"OSTRA_SWAP_NAME": fifo, "OSTRA_SWAP_FILE": ready})
        output = ["--dump", "0:16:" + fifo] if CASE == "dump" else ["--screenshot", fifo]
        reader = Reader(fifo)
        watch = writes_closed(victim)
        try:
            p = subprocess.run([HEADLESS, "--rom", ROM, "--frames", "2"] + output, cwd=work, env=env,
                               capture_output=True, text=True, timeout=LIMIT)
        finally:
            got = reader.finish()
            other_got = other.finish() if other else b""
        opened = closed_after_write(watch)
        os.close(watch)
        check(not os.path.lexists(ready), "%s: the shim did not swap the name" % what)
        check("frames: 2\n" in p.stdout, "%s: the run did not run its frames: %s%s" % (what, p.stdout, p.stderr))
        if swap is None:
            check(p.returncode == 0, "%s: ended with %s: %s" % (what, p.returncode, p.stderr))
            wanted = len(got) == 16 if CASE == "dump" else got.startswith(b"\x89PNG\r\n\x1a\n")
            check(wanted, "%s: the FIFO's reader got %d bytes: %r" % (what, len(got), got[:16]))
        else:
            check(p.returncode == 1, "%s: ended with %s: %s" % (what, p.returncode, p.stderr))
            told = "ostra-headless: cannot write %s: %s" % (fifo, CHANGED)
            check(told in p.stderr, "%s: not told '%s': %s" % (what, told, p.stderr))
            check(got == b"", "%s: the FIFO got %d bytes" % (what, len(got)))
        if swap == "file":
            now = read_file(fifo)
            check(os.path.isfile(fifo) and not os.path.islink(fifo) and now == OTHER,
                  "%s: the file that took the name was written: %d bytes now, %r" % (what, len(now), now[:64]))
        if swap == "link":
            check(os.path.islink(fifo) and os.readlink(fifo) == victim, "%s: the link was changed" % what)
        if swap == "fifo":
            now = os.lstat(fifo)
            check(stat.S_ISFIFO(now.st_mode) and (now.st_dev, now.st_ino) == (other_fifo.st_dev, other_fifo.st_ino),
                  "%s: the other FIFO does not have the name" % what)
            check(other_got == b"", "%s: the other FIFO's reader got %d bytes: %r" %
                  (what, len(other_got), other_got[:16]))
        now = read_file(victim)
        check(now == SECRET, "%s: the victim was written: %d bytes now, %r" % (what, len(now), now[:64]))
        check(not opened, "%s: the victim was opened for writing" % what)
        os.remove(fifo)


def main():
    run_case("output-swap-", swap_case)


main()
