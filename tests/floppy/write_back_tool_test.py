#!/usr/bin/python3
"""ostra-headless writing drive A's disk back at the end of its run.

usage: write_back_tool_test.py OSTRA_HEADLESS WRITE_ROM SLOW_FSYNC CASE

WRITE_ROM writes the first sector of the disk in drive A; SLOW_FSYNC is a
library for LD_PRELOAD whose fsync waits a second before the real one.
CASE "swap": while the tool runs, once it has read its disk, the disk is
renamed and its name given to a link to another file, or to another file
(also while the slowed write-back is under way):
the run ends with exit code 1 and says that the name leads to another file;
the link's target, the other file and the file read keep their bytes, the
run's changes are in a new file beside the disk that the run names, and no
temporary file is left.
CASE "signal": SIGTERM or SIGINT while the (slowed) write-back has its
temporary file beside the disk waits until the file is renamed, and the tool
then ends with exit code 1, with no temporary file left; the disk holds its
old contents or the new ones, whole.
CASE "changed": while the tool runs, once it has read its disk (a FAT floppy
made with mformat), another program writes into the disk in place: mcopy
copies a file onto it, or dd with conv=notrunc writes a sector (also while
the slowed write-back is under way, and also where the file's time does not
show the write: set back to the very nanosecond read, as touch -d does, or
on a file system of whole-second times, an ext4 of 128-byte inodes on a loop
device, in the second the file's time gives): the run ends with exit code 1
and says that another program changed the file, which keeps the other
program's bytes; the run's changes are in a new file beside the disk that
the run names.
CASE "two_runs": a second run on the disk, started while the first holds it,
says at its start that the disk is write-protected and why, and writes
nothing back; after both have ended the disk holds the first run's changes.
CASE "ended-run": SIGTERM, SIGINT or SIGHUP once the program has written its
sector (the picture the movie records has turned green) ends the run as its
last frame would: the disk is written back, the movie, the memory dump and
the screenshot are whole files, no temporary file nor any other file is
left, the exit code is 1 and standard error names the signal. An end held up
opening a FIFO given as the dump, which no reader opens, is ended by a second
SIGTERM: the dump fails as interrupted and the rest of the end is done.
CASE "attributes": a disk with an access list that names a user (user 1234
may read, the group may read, the mask lets both read and write) and an
attribute of the user space is written back with both byte for byte. Run in
a user namespace that does not map user 1234, the list cannot be copied: the
run ends with exit code 1 and says so, and the disk keeps its bytes, its list
and its attribute, with no temporary file beside it.
"""
import contextlib
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    BLANK, LIMIT, SKIP, WRITTEN, check, environment, failures, finish, poll, read_file, write_file)

HEADLESS, ROM, SLOW_FSYNC = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
ACCESS_LIST = "system.posix_acl_access"
# Version 2, then entries of tag, permissions and id, in order of tag and id.
NAMED_USER_LIST = struct.pack("<I", 2) + b"".join(
    struct.pack("<HHI", tag, perm, uid) for tag, perm, uid in (
        (0x01, 6, 0xFFFFFFFF), (0x02, 4, 1234), (0x04, 4, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF),
        (0x20, 4, 0xFFFFFFFF)))
# Frames enough for the test to stop the tool while it runs them (a fraction
# of a second unloaded).
FRAMES = "3000"


def left_behind(work):
    """Temporary files beside the disk: NAME.XXXXXX, as a replace makes them."""
    return sorted(n for n in os.listdir(work) if re.search(r"\.[A-Za-z0-9]{6}$", n))


def bytes_read(pid):
    """What the process has read so far, or None once it is gone."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def stopped(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    except OSError:
        return False


def stop_when(proc, condition):
    """Stops proc once condition holds; whether it came and proc stopped."""
    if not poll(condition, proc):
        return False
    os.kill(proc.pid, signal.SIGSTOP)
    return poll(lambda: stopped(proc.pid), proc)


def start_tool(work, late):
    """The tool on g.st in work; late, with its fsync slowed and fewer frames."""
    return subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", "150" if late else FRAMES, "--disk", "g.st"],
                            cwd=work, env=environment(work, SLOW_FSYNC if late else None),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def holds(disk):
    """Whether a process holds the lock a run takes on its disk once it has
    read it and found that it may write it back."""
    try:
        inode = os.stat(disk).st_ino
        with open("/proc/locks") as f:
            return any(line.split()[1] == "FLOCK" and line.split()[5].endswith(":%d" % inode) for line in f)
    except (OSError, IndexError):
        return False


def stop_at_disk(proc, work, late):
    """Stops the tool once it has read its disk and holds it (its looks at
    the name done) or, late, while its write-back has its temporary file
    beside the disk."""
    if late:
        return stop_when(proc, lambda: bool(left_behind(work)))
    disk = os.path.join(work, "g.st")
    return stop_when(proc, lambda: (bytes_read(proc.pid) or 0) >= len(BLANK) and holds(disk))


def check_kept(what, work, err, ours):
    """The run's changes are in one new file beside the disk, g.unsaved-DATE-TIME.st,
    which standard error names."""
    made = sorted(n for n in os.listdir(work) if n.startswith("g.unsaved-") and n.endswith(".st"))
    check(len(made) == 1, "%s: the changes are not in one new file beside the disk: %s" % (what, made))
    if len(made) != 1:
        return
    kept = os.path.join(work, made[0])
    told = re.search(r"^The changes made to it are kept in (.+)\.$", err, re.M)
    check(told is not None and os.path.realpath(os.path.join(work, told.group(1))) == os.path.realpath(kept),
          "%s: the new file %s is not named: %s" % (what, made[0], err))
    check(read_file(kept) == ours, "%s: the new file holds other bytes than the run's" % what)


class WholeSecondTimes:
    """An ext4 file system of 128-byte inodes, which keep whole seconds only,
    in an image in folder on a loop device, mounted on folder/fs while the
    object is in use; why says what stands in the way."""

    def __init__(self, folder):
        self.path, self.why = os.path.join(folder, "fs"), None
        if os.geteuid() != 0:
            self.why = "a loop mount needs root; run the tests as root to check whole-second times"
            return
        image = os.path.join(folder, "whole-seconds.ext4")
        with open(image, "wb") as f:
            f.truncate(8 << 20)
        os.mkdir(self.path)
        for command in (["mkfs.ext4", "-q", "-I", "128", image], ["mount", "-o", "loop", image, self.path]):
            done = subprocess.run(command, capture_output=True, text=True)
            if done.returncode != 0:
                self.why = "%s failed: %s" % (command[0], done.stderr.strip())
                return
        self.mounted = True

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        if getattr(self, "mounted", False):
            subprocess.run(["umount", "-l", self.path])


def swap_to_link(work, disk):
    write_file(os.path.join(work, "victim.txt"), b"the link's target\n")
    os.symlink("victim.txt", disk)
    return "victim.txt", b"the link's target\n"


def swap_to_file(work, disk):
    other = bytes(range(256)) * (len(BLANK) // 256)
    write_file(disk, other)
    return "g.st", other


def case_swap():
    # Nothing the tool reads before its disk is near the disk's size, so its
    # bytes read pass the disk's size only once the disk is in.
    check(os.path.getsize(ROM) < len(BLANK) // 8, "the test ROM is too large to tell the disk's read by")
    # A late swap comes while the (slowed) write-back has its temporary file
    # beside the disk: the name is looked at again just before the rename.
    for what, swap, late in (("a link to another file", swap_to_link, False),
                             ("another file", swap_to_file, False),
                             ("another file during the write-back", swap_to_file, True)):
        work = tempfile.mkdtemp(prefix="write-back-")
        try:
            disk = os.path.join(work, "g.st")
            moved = os.path.join(work, "g2.st")
            write_file(disk, BLANK)
            proc = start_tool(work, late)
            if not stop_at_disk(proc, work, late):
                out, err = finish(proc)
                check(False, "%s: the tool ended before its disk could be swapped: %s %s%s"
                      % (what, proc.returncode, out, err))
                continue
            os.rename(disk, moved)
            kept, kept_bytes = swap(work, disk)
            os.kill(proc.pid, signal.SIGCONT)
            out, err = finish(proc)
            check(proc.returncode == 1, "%s: ended with %s: %s%s" % (what, proc.returncode, out, err))
            told = ("Disk image not saved: The disk image %s could not be written back:\n"
                    "the name now leads to another file than the one loaded.\n" % disk)
            check(told in err, "%s: not told '%s': %s" % (what, told, err))
            check(read_file(os.path.join(work, kept)) == kept_bytes, "%s: %s was written" % (what, kept))
            check(read_file(moved) == BLANK, "%s: the file read was written through another name" % what)
            check(os.path.islink(disk) == (swap is swap_to_link), "%s: the name's link changed" % what)
            check_kept(what, work, err, WRITTEN)
            check(not left_behind(work), "%s: left behind: %s" % (what, left_behind(work)))
        finally:
            shutil.rmtree(work, ignore_errors=True)


def case_signal():
    def default_sigint():
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    for sig in (signal.SIGTERM, signal.SIGINT):
        work = tempfile.mkdtemp(prefix="write-back-")
        try:
            disk = os.path.join(work, "g.st")
            write_file(disk, BLANK)
            proc = subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", "150", "--disk", "g.st"], cwd=work,
                                    env=environment(work, SLOW_FSYNC), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True, preexec_fn=default_sigint)
            seen = poll(lambda: bool(left_behind(work)), proc)
            if seen:
                proc.send_signal(sig)
            out, err = finish(proc)
            check(seen, "%s: no temporary file appeared beside the disk: %s %s%s"
                  % (sig.name, proc.returncode, out, err))
            if not seen:
                continue
            check(proc.returncode == 1, "%s: ended with %s: %s%s" % (sig.name, proc.returncode, out, err))
            check(not left_behind(work), "%s: left behind: %s" % (sig.name, left_behind(work)))
            check(read_file(disk) in (BLANK, WRITTEN), "%s: the disk holds neither its old nor its new contents"
                  % sig.name)
        finally:
            shutil.rmtree(work, ignore_errors=True)


def run_quietly(command, work):
    """Runs a command to its end; what it printed, as bytes."""
    done = subprocess.run(command, cwd=work, env=environment(work), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=LIMIT)
    check(done.returncode == 0, "%s failed: %r" % (" ".join(command), done.stderr))
    return done.stdout


def mcopy_onto(work, disk):
    write_file(os.path.join(work, "notes.txt"), NOTES)
    run_quietly(["mcopy", "-i", disk, "notes.txt", "::NOTES.TXT"], work)


def dd_into(work, disk):
    write_file(os.path.join(work, "sector.bin"), b"\x5a" * 512)
    run_quietly(["dd", "if=sector.bin", "of=" + disk, "bs=512", "seek=5", "conv=notrunc", "status=none"], work)


NOTES = b"written by another program\r\n"


def case_changed():
    check(os.path.getsize(ROM) < len(BLANK) // 8, "the test ROM is too large to tell the disk's read by")
    # (what, the other program's write, late, what is done to the file's time)
    for what, write, late, time_kept in (("mcopy", mcopy_onto, False, None), ("dd", dd_into, False, None),
                                         ("dd during the write-back", dd_into, True, None),
                                         ("dd, the time set back", dd_into, False, "set back"),
                                         ("dd, times of whole seconds", dd_into, False, "whole seconds")):
        top = tempfile.mkdtemp(prefix="write-back-")
        try:
            with WholeSecondTimes(top) if time_kept == "whole seconds" else contextlib.nullcontext() as times:
                if times is not None and times.why:
                    print("SKIP: %s: %s" % (what, times.why))
                    continue
                work = os.path.join(times.path if times is not None else top, "work")
                os.mkdir(work)
                disk = os.path.join(work, "g.st")
                run_quietly(["mformat", "-C", "-i", disk, "-f", "720", "::"], work)
                check(os.path.getsize(disk) == len(BLANK), "%s: mformat made %d bytes" % (what, os.path.getsize(disk)))
                ours = b"\xa5" * 512 + read_file(disk)[512:]
                if times is not None:
                    # The file's time is a second to come, in which the other
                    # program writes: its write leaves that time as it was.
                    second = int(time.time()) + 3
                    os.utime(disk, ns=(second * 10**9, second * 10**9))
                proc = start_tool(work, late)
                if not stop_at_disk(proc, work, late):
                    out, err = finish(proc)
                    check(False, "%s: the tool ended before its disk could be written: %s %s%s"
                          % (what, proc.returncode, out, err))
                    continue
                before = os.stat(disk)
                if times is not None:
                    check(time.time() < second, "%s: the tool took too long to read its disk" % what)
                    time.sleep(max(0.0, second + 0.05 - time.time()))
                write(work, disk)
                if time_kept == "set back":
                    os.utime(disk, ns=(before.st_atime_ns, before.st_mtime_ns))
                after = os.stat(disk)
                theirs = read_file(disk)
                os.kill(proc.pid, signal.SIGCONT)
                out, err = finish(proc)
                seen = (after.st_ino, after.st_size, after.st_mtime_ns) != \
                    (before.st_ino, before.st_size, before.st_mtime_ns)
                if time_kept:
                    check(not seen, "%s: the file's time or size moved at the write" % what)
                else:
                    check(seen, "%s: the file's time did not move at the write" % what)
                check(proc.returncode == 1, "%s: ended with %s: %s%s" % (what, proc.returncode, out, err))
                told = ("Disk image not saved: The disk image %s could not be written back:\n"
                        "the file was changed by another program since it was read.\n" % disk)
                check(told in err, "%s: not told '%s': %s" % (what, told, err))
                check(read_file(disk) == theirs, "%s: the other program's bytes were overwritten" % what)
                if write is mcopy_onto:
                    check(run_quietly(["mtype", "-i", disk, "::NOTES.TXT"], work) == NOTES,
                          "%s: the file copied onto the disk does not read back" % what)
                check_kept(what, work, err, ours)
                check(not left_behind(work), "%s: left behind: %s" % (what, left_behind(work)))
        finally:
            shutil.rmtree(top, ignore_errors=True)


MOVIE_FRAME = 400 * 300 * 3  # an uncompressed picture of the movie, bottom row first, BGR


def green_frame_recorded(path):
    """Whether the last whole picture in the movie so far is green: the test
    program turns the picture green once its sector is written."""
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - 3 * (MOVIE_FRAME + 8) - 65536))
            tail = f.read()
    except OSError:
        return False
    at = tail.rfind(b"00db" + struct.pack("<I", MOVIE_FRAME), 0, len(tail) - MOVIE_FRAME)
    if at < 0:
        return False
    middle = at + 8 + (150 * 400 + 200) * 3
    blue, green, red = tail[middle:middle + 3]
    return green > 128 and blue < 64 and red < 64


def whole_movie(path):
    """Whether the file is a finished movie: a RIFF of its size whose chunks
    end at its end, the index last."""
    with open(path, "rb") as f:
        data = f.read(12)
        size = os.fstat(f.fileno()).st_size
        if len(data) < 12 or data[:4] != b"RIFF" or data[8:] != b"AVI ":
            return False
        if struct.unpack("<I", data[4:8])[0] + 8 != size:
            return False
        at, last = 12, None
        while at + 8 <= size:
            f.seek(at)
            last, length = struct.unpack("<4sI", f.read(8))
            at += 8 + length + (length & 1)
        return at == size and last == b"idx1"


def whole_png(data):
    """Whether the bytes are a whole 800 x 600 RGB picture: every chunk whole
    with its CRC, the pixels all there, IEND last."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        return False
    at, size, pixels = 8, None, b""
    while at + 12 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if at + 12 + length > len(data) or struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0] != \
                zlib.crc32(kind + body):
            return False
        if kind == b"IHDR":
            size = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            pixels += body
        elif kind == b"IEND":
            return at + 12 + length == len(data) and size == (800, 600) and \
                len(zlib.decompress(pixels)) == 600 * (1 + 800 * 3)
        at += 12 + length
    return False


def blocked_opening_fifo(pid):
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return f.read().strip() == "wait_for_partner"
    except OSError:
        return False


def case_ended_run():
    def default_signals():
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_DFL)
        # The movie grows by some 100 MB a second: a run the signal does not
        # end fills no more than this of the disk before it is killed.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (512 << 20, 512 << 20))
    # (signal, whether the dump is a FIFO no reader opens)
    for sig, fifo in ((signal.SIGTERM, False), (signal.SIGINT, False), (signal.SIGHUP, False),
                      (signal.SIGTERM, True)):
        what = sig.name + (", the end held up opening a FIFO" if fifo else "")
        work = tempfile.mkdtemp(prefix="write-back-")
        try:
            disk, movie = os.path.join(work, "g.st"), os.path.join(work, "movie.avi")
            dump, picture = os.path.join(work, "dump.bin"), os.path.join(work, "picture.png")
            write_file(disk, BLANK)
            if fifo:
                os.mkfifo(dump)
            # The program's sector is at 0x10000 in memory.
            proc = subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", "1000000", "--disk", "g.st", "--avi", movie,
                                     "--dump", "0x10000:512:" + dump, "--screenshot", picture], cwd=work,
                                    env=environment(work), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    preexec_fn=default_signals)
            written = poll(lambda: green_frame_recorded(movie), proc)
            if written:
                proc.send_signal(sig)
                if fifo:
                    written = poll(lambda: blocked_opening_fifo(proc.pid), proc)
                    if written:
                        proc.send_signal(signal.SIGTERM)
            out, err = finish(proc)
            check(written, "%s: the run did not get to the signal: %s %s%s" % (what, proc.returncode, out, err))
            if not written:
                continue
            check(proc.returncode == 1, "%s: ended with %s: %s%s" % (what, proc.returncode, out, err))
            check("ostra-headless: the run was ended by %s\n" % sig.name in err,
                  "%s: the signal not named: %s" % (what, err))
            check(re.search(r"^frames: \d+$", out, re.M) is not None, "%s: the frames run not told: %s" % (what, out))
            check(read_file(disk) == WRITTEN, "%s: the disk was not written back" % what)
            check(os.path.exists(movie) and whole_movie(movie), "%s: the movie is missing or not whole" % what)
            check(os.path.exists(picture) and whole_png(read_file(picture)),
                  "%s: the screenshot is missing or not whole" % what)
            if fifo:
                told = "ostra-headless: cannot write %s: Interrupted system call" % dump
                check(told in err, "%s: not told '%s': %s" % (what, told, err))
            else:
                check(os.path.exists(dump) and read_file(dump) == b"\xa5" * 512,
                      "%s: the dump is missing or not the sector written" % what)
            check(not left_behind(work), "%s: left behind: %s" % (what, left_behind(work)))
            # Nothing beside the run's files and the folders its start makes.
            others = set(os.listdir(work)) - {"g.st", "movie.avi", "dump.bin", "picture.png", "shot", "Sound",
                                              "MemoryShot"}
            check(not others, "%s: left behind: %s" % (what, sorted(others)))
        finally:
            shutil.rmtree(work, ignore_errors=True)


def holds_lock(pid, path):
    """Whether process pid holds a lock of the whole file at path."""
    try:
        inode = os.stat(path).st_ino
        with open("/proc/locks") as f:
            for line in f:
                fields = line.split()
                if "FLOCK" in fields:
                    at = fields.index("FLOCK")
                    if fields[at + 3] == str(pid) and fields[at + 4].split(":")[-1] == str(inode):
                        return True
    except (OSError, IndexError):
        pass
    return False


def case_two_runs():
    work = tempfile.mkdtemp(prefix="write-back-")
    started = []
    try:
        disk = os.path.join(work, "g.st")
        write_file(disk, BLANK)
        # Each run in a folder of its own: the tool keeps its settings file
        # in its working folder.
        def start(name):
            folder = os.path.join(work, name)
            os.mkdir(folder)
            started.append(subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", FRAMES, "--disk", disk], cwd=folder,
                                            env=environment(folder), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            text=True))
            return started[-1]

        first = start("first")
        if not stop_when(first, lambda: holds_lock(first.pid, disk)):
            out, err = finish(first)
            check(False, "the first run did not hold its disk: %s %s%s" % (first.returncode, out, err))
            return
        second = start("second")
        out, err = finish(second)
        check(second.returncode == 0, "the second run ended with %s: %s%s" % (second.returncode, out, err))
        told = ("ostra-headless: drive A: %s is write-protected: "
                "it is in another drive, of this run of the program or of another\n" % disk)
        check(told in err, "the second run did not tell '%s': %s" % (told, err))
        check(read_file(disk) == BLANK, "the second run wrote the disk back")
        os.kill(first.pid, signal.SIGCONT)
        out, err = finish(first)
        check(first.returncode == 0, "the first run ended with %s: %s%s" % (first.returncode, out, err))
        check(read_file(disk) == WRITTEN, "the first run's changes are not in the disk")
        check(not left_behind(work), "left behind: %s" % left_behind(work))
    finally:
        # A run left stopped by a failure above does not outlive the test.
        for proc in started:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        shutil.rmtree(work, ignore_errors=True)


def attributes(path):
    return {name: os.getxattr(path, name) for name in sorted(os.listxattr(path))}


def case_attributes():
    if subprocess.run(["unshare", "--user", "--map-root-user", "true"], capture_output=True).returncode != 0:
        namespace = None
        print("SKIP: the case of a user namespace: no user namespace here")
    else:
        namespace = ["unshare", "--user", "--map-root-user"]
    for what, prefix in (("written back", []), ("in a user namespace", namespace)):
        if prefix is None:
            continue
        work = tempfile.mkdtemp(prefix="write-back-")
        try:
            disk = os.path.join(work, "g.st")
            write_file(disk, BLANK)
            os.chmod(disk, 0o664)
            try:
                os.setxattr(disk, ACCESS_LIST, NAMED_USER_LIST)
            except OSError as e:
                print("SKIP: no access lists on this file system:", e)
                sys.exit(SKIP)
            os.setxattr(disk, "user.label", b"GAME DISK 1")
            before = attributes(disk)
            try:
                p = subprocess.run(prefix + [HEADLESS, "--rom", ROM, "--frames", "150", "--disk", "g.st"], cwd=work,
                                   env=environment(work), capture_output=True, text=True, timeout=LIMIT)
                code, out = p.returncode, p.stdout + p.stderr
            except subprocess.TimeoutExpired:
                code, out = None, "hung"
            data = read_file(disk)
            if prefix:
                check(code == 1, "%s: ended with %s: %s" % (what, code, out))
                told = ("The disk image %s could not be written back:\nits access list cannot be copied: Invalid argument"
                        % disk)
                check(told in out, "%s: not told '%s': %s" % (what, told, out))
                check(data == BLANK, "%s: the disk was written" % what)
            else:
                check(code == 0, "%s: ended with %s: %s" % (what, code, out))
                check(data == WRITTEN, "%s: the sector is not in the disk" % what)
            check(attributes(disk) == before, "%s: the attributes were %s, now %s" % (what, before, attributes(disk)))
            check(os.stat(disk).st_mode & 0o7777 == 0o664, "%s: mode %o" % (what, os.stat(disk).st_mode & 0o7777))
            check(not left_behind(work), "%s: left behind: %s" % (what, left_behind(work)))
        finally:
            shutil.rmtree(work, ignore_errors=True)


def main():
    {"swap": case_swap, "signal": case_signal, "changed": case_changed, "two_runs": case_two_runs,
     "ended-run": case_ended_run, "attributes": case_attributes}[CASE]()
    if failures:
        sys.exit(1)
    print("ok")


main()
