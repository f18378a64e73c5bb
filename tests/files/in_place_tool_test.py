#!/usr/bin/python3
"""ostra-headless writing drive A's disk back where no new file may take its
place, or where the file system holds no modes: the run's sector reaches the
disk.

usage: in_place_tool_test.py OSTRA_HEADLESS WRITE_ROM SLOW_FSYNC CASE

WRITE_ROM writes the first sector of the disk in drive A; SLOW_FSYNC is a
library for LD_PRELOAD whose fsync waits a second before the real one.
CASE "fat": a disk on a FAT file system through FUSE (fusefat), where fchmod
and fchown give ENOSYS, named directly (replaced), or bound over a name
elsewhere (written into itself) as a packed disk that grows by its sector:
the disk goes in writable, the run ends with exit code 0, the sector is in
the FAT image once it is unmounted, and no file is left beside it.
CASE "bound": a disk bound over a name (mount --bind), raw or packed: it is
written into itself, the name leads to the same file, the run ends with exit
code 0, the disk's source holds the sector, and nothing is left beside
either.
CASE "killed": SIGKILL during the (slowed) write-back of a bound disk, once
the copy of its old contents beside it is whole, and once the disk holds the
new contents, before they are on the disk: the copy holds the old disk
exactly, the disk its old or its new contents.
CASE "sparse": a raw disk made sparse (all holes, as cp --sparse=always makes
it), bound over a name, on a small tmpfs that runs full: with no room for
its holes, nothing is written into it: exit code 1, the message says so and
names the new file beside the name that holds the run's disk, and the
disk is still all holes; with room for its holes, it is written whole: exit
code 0, the sector in the disk.
CASE "outside": another program writes into a bound disk while the copy of
its old contents is on its way to a (slowed) disk: its write is kept, the run
ends with exit code 1, the message says the file was changed and names the
new file that holds the run's disk.
All need root (mounts); a case that cannot run says why and exits with 77.
"""
import contextlib
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    BLANK, SKIP, WRITTEN, check, environment, failures, finish, poll, read_file, write_file)
from full_tmpfs import fill, mount_tmpfs, unmount  # noqa: E402

HEADLESS, ROM, SLOW_FSYNC = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
SIDES, TRACKS, SECTORS = 2, 80, 9
TRACK_BYTES = SECTORS * 512
BACKUP_TAG = ".backup-"


def skip(reason):
    """Ends the case with the reason; as failed when a row before failed."""
    print("SKIP:", reason)
    sys.exit(1 if failures else SKIP)


def packed(image):
    """A disk packed as MSA: each track whole, or its runs of more than four
    bytes (and of the marker byte) as the marker, the byte and the count."""
    out = struct.pack(">5H", 0x0E0F, SECTORS, SIDES - 1, 0, TRACKS - 1)
    for at in range(0, len(image), TRACK_BYTES):
        track, run_bytes, i = image[at:at + TRACK_BYTES], b"", 0
        while i < len(track):
            n = 1
            while i + n < len(track) and track[i + n] == track[i]:
                n += 1
            if n > 4 or track[i] == 0xE5:
                run_bytes += struct.pack(">BBH", 0xE5, track[i], n)
                i += n
            else:
                run_bytes += track[i:i + 1]
                i += 1
        body = run_bytes if len(run_bytes) < len(track) else track
        out += struct.pack(">H", len(body)) + body
    return out


def unpacked(data):
    """The disk an MSA file holds, or None when it is none."""
    if len(data) < 10 or struct.unpack(">5H", data[:10]) != (0x0E0F, SECTORS, SIDES - 1, 0, TRACKS - 1):
        return None
    image, at = b"", 10
    for _ in range(SIDES * TRACKS):
        (length,) = struct.unpack(">H", data[at:at + 2])
        body, at, track = data[at + 2:at + 2 + length], at + 2 + length, b""
        if length == TRACK_BYTES:
            track = body
        else:
            i = 0
            while i < len(body):
                if body[i] == 0xE5:
                    track += body[i + 1:i + 2] * struct.unpack(">H", body[i + 2:i + 4])[0]
                    i += 4
                else:
                    track += body[i:i + 1]
                    i += 1
        if len(track) != TRACK_BYTES:
            return None
        image += track
    return image if at == len(data) else None


# (name, the file's bytes before, what the disk in it must be after)
RAW = ("g.st", BLANK, lambda data: data)
PACKED = ("g.msa", packed(BLANK), unpacked)

libc = ctypes.CDLL(None, use_errno=True)
MS_BIND, MNT_DETACH = 4096, 2


def bind(source, at):
    """Binds the file at source over the file at at; None, or why not."""
    if libc.mount(source.encode(), at.encode(), None, MS_BIND, None) != 0:
        return "cannot bind %s over %s: %s" % (source, at, os.strerror(ctypes.get_errno()))
    return None


def unbind(at):
    libc.umount2(at.encode(), MNT_DETACH)


def run_tool(run, disk, preload=None, frames="150"):
    """Starts the tool on disk with its working folder run (made here)."""
    os.makedirs(run, exist_ok=True)
    return subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", frames, "--disk", disk], cwd=run,
                            env=environment(run, preload), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True)


def check_run(what, proc):
    out, err = finish(proc)
    check(proc.returncode == 0, "%s: ended with %s: %s%s" % (what, proc.returncode, out, err))
    check("write-protected" not in err, "%s: the disk did not go in writable: %s" % (what, err))


def need_root():
    if os.geteuid() != 0:
        skip("binding a file over a name and mounting a file system need root; run the tests as root")


def tool(name):
    for folder in os.environ.get("PATH", "").split(os.pathsep) + ["/usr/sbin", "/sbin"]:
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return None


def case_fat():
    need_root()
    tools = {name: tool(name) for name in ("fusefat", "fusermount", "mkfs.vfat", "mcopy")}
    missing = [name for name, path in tools.items() if path is None]
    if missing:
        skip("the FAT file system through FUSE needs %s (packages fusefat, dosfstools, mtools)" % ", ".join(missing))
    if not os.path.exists("/dev/fuse"):
        skip("no /dev/fuse here: no FUSE file system can be mounted")
    # (what, the disk, bound over a name outside the FAT file system)
    for what, (name, before, disk_of), bound in (("named on the FAT file system", RAW, False),
                                                 ("packed, growing, bound over a name elsewhere", PACKED, True)):
        work = tempfile.mkdtemp(prefix="in-place-")
        mounted = at = None
        try:
            fat, mnt, disks = (os.path.join(work, n) for n in ("fat.img", "mnt", "disks"))
            os.mkdir(mnt)
            os.mkdir(disks)
            with open(fat, "wb") as f:
                f.truncate(4 << 20)
            subprocess.run([tools["mkfs.vfat"], fat], check=True, capture_output=True)
            # Put on the FAT image before it is mounted, under a short name
            # that needs no long one: the image's own file, as mtools makes it.
            short = name.upper()
            write_file(os.path.join(work, short), before)
            subprocess.run([tools["mcopy"], "-i", fat, os.path.join(work, short), "::" + short], check=True,
                           capture_output=True)
            os.unlink(os.path.join(work, short))
            p = subprocess.run([tools["fusefat"], "-o", "rw+", fat, mnt], capture_output=True, text=True)
            if p.returncode != 0 or not os.path.ismount(mnt):
                skip("fusefat cannot mount a FAT image here: %s%s" % (p.stdout, p.stderr))
            mounted = mnt
            on_fat = os.path.join(mnt, short)
            disk = on_fat
            if bound:
                disk = os.path.join(disks, name)
                write_file(disk, b"")
                why = bind(on_fat, disk)
                if why:
                    skip(why)
                at = disk
            check_run(what, run_tool(os.path.join(work, "run"), disk))
            check(disk_of(read_file(disk)) == WRITTEN, "%s: the sector is not in the disk" % what)
            check(sorted(n.upper() for n in os.listdir(mnt)) == [short],
                  "%s: left on the FAT file system: %s" % (what, os.listdir(mnt)))
            check(os.listdir(disks) == ([name] if bound else []), "%s: left beside the name: %s"
                  % (what, os.listdir(disks)))
            if at:
                unbind(at)
                at = None
            p = subprocess.run([tools["fusermount"], "-u", mnt], capture_output=True, text=True)
            check(p.returncode == 0, "%s: fusermount -u: %s" % (what, p.stderr))
            mounted = None
            out = os.path.join(work, "out")
            p = subprocess.run([tools["mcopy"], "-n", "-i", fat, "::" + short, out], capture_output=True, text=True)
            check(p.returncode == 0 and disk_of(read_file(out)) == WRITTEN,
                  "%s: the FAT image does not hold the sector: %s" % (what, p.stderr))
        finally:
            if at:
                unbind(at)
            if mounted:
                if subprocess.run([tools["fusermount"], "-u", mounted], capture_output=True).returncode != 0:
                    subprocess.run([tools["fusermount"], "-u", "-z", mounted], capture_output=True)
            shutil.rmtree(work, ignore_errors=True)


@contextlib.contextmanager
def bound_disk(name, before):
    """A folder of the case's own, with the disk's source in work/images
    bound over work/disks/NAME: (work, source, disk); the case is skipped
    where it cannot be bound. Unbound and removed at the end."""
    work = tempfile.mkdtemp(prefix="in-place-")
    disk = None
    try:
        images, disks = os.path.join(work, "images"), os.path.join(work, "disks")
        os.mkdir(images)
        os.mkdir(disks)
        source = os.path.join(images, name)
        write_file(source, before)
        write_file(os.path.join(disks, name), b"")
        why = bind(source, os.path.join(disks, name))
        if why:
            skip(why)
        disk = os.path.join(disks, name)
        yield work, source, disk
    finally:
        if disk:
            unbind(disk)
        shutil.rmtree(work, ignore_errors=True)


def case_bound():
    need_root()
    for what, (name, before, disk_of) in (("raw", RAW), ("packed, growing", PACKED)):
        with bound_disk(name, before) as (work, source, disk):
            inode = os.stat(source).st_ino
            check_run(what, run_tool(os.path.join(work, "run"), disk))
            check(os.stat(disk).st_ino == inode, "%s: the name leads to another file" % what)
            check(disk_of(read_file(source)) == WRITTEN, "%s: the sector is not in the disk" % what)
            for folder in (os.path.dirname(source), os.path.dirname(disk)):
                check(os.listdir(folder) == [name], "%s: left beside the disk: %s" % (what, os.listdir(folder)))


def copies(folder, name):
    return sorted(n for n in os.listdir(folder) if n.startswith(name + BACKUP_TAG))


def case_killed():
    need_root()
    name, before, _ = RAW

    def copy_whole(disks):
        found = copies(disks, name)
        return bool(found) and os.path.getsize(os.path.join(disks, found[0])) == len(before)

    # (when, the condition the kill waits for, what the disk holds after)
    for what, ready, after in (
            ("once the copy of the old contents is whole", lambda disk: copy_whole(os.path.dirname(disk)), BLANK),
            ("once the disk holds its new contents", lambda disk: read_file(disk) == WRITTEN, WRITTEN)):
        with bound_disk(name, before) as (work, source, disk):
            disks = os.path.dirname(disk)
            proc = run_tool(os.path.join(work, "run"), disk, SLOW_FSYNC)
            came = poll(lambda: ready(disk), proc)
            if came:
                proc.send_signal(signal.SIGKILL)
            out, err = finish(proc)
            check(came, "%s: the write-back did not get there: %s %s%s" % (what, proc.returncode, out, err))
            if not came:
                continue
            check(proc.returncode == -signal.SIGKILL, "%s: ended with %s" % (what, proc.returncode))
            check(read_file(source) == after, "%s: the disk holds neither its old nor its new contents whole" % what)
            found = copies(disks, name)
            check(len(found) == 1, "%s: copies beside the disk: %s" % (what, os.listdir(disks)))
            for copy in found:
                check(read_file(os.path.join(disks, copy)) == before,
                      "%s: %s does not hold the old disk exactly" % (what, copy))


def kept_file(err, run):
    """The file the message names as holding the run's changes, or None."""
    tag = "The changes made to it are kept in "
    for line in err.splitlines():
        if line.startswith(tag):
            return line[len(tag):].rstrip(".")
    return None


def case_sparse():
    need_root()
    name = "g.st"
    # (what, the room left besides the disk, whether it is written)
    for what, room, written in (("no room for its holes", 64 << 10, False),
                                ("room for its holes", 720 << 10, True)):
        work = tempfile.mkdtemp(prefix="in-place-")
        disk = small = None
        try:
            small, disks, run = (os.path.join(work, n) for n in ("small", "disks", "run"))
            for folder in (small, disks, run):
                os.mkdir(folder)
            why = mount_tmpfs(small, 1 << 20)
            if why:
                small = None
                skip(why)
            source = os.path.join(small, name)
            with open(source, "wb") as f:
                f.truncate(len(BLANK))
            disk = os.path.join(disks, name)
            write_file(disk, b"")
            why = bind(source, disk)
            if why:
                disk = None
                skip(why)
            fill(small, room)
            proc = run_tool(run, disk)
            out, err = finish(proc)
            if written:
                check(proc.returncode == 0, "%s: ended with %s: %s%s" % (what, proc.returncode, out, err))
                check(read_file(source) == WRITTEN, "%s: the disk does not hold the run's sector" % what)
                check(os.listdir(run) and not [n for n in os.listdir(run) if "unsaved" in n],
                      "%s: a file of the changes was left: %s" % (what, os.listdir(run)))
            else:
                check(proc.returncode == 1, "%s: ended with %s: %s%s" % (what, proc.returncode, out, err))
                check("nothing was written into it" in err, "%s: the message does not say the disk is untouched: %s"
                      % (what, err))
                check("left partly written" not in err, "%s: the disk was written into: %s" % (what, err))
                kept = kept_file(err, run)
                check(kept is not None and os.path.dirname(kept) == disks and read_file(kept) == WRITTEN,
                      "%s: the run's disk is not in a named new file beside the name: %s" % (what, err))
                check(read_file(source) == BLANK, "%s: the disk holds neither its old nor its new contents whole"
                      % what)
                check(os.stat(source).st_blocks * 512 < len(BLANK), "%s: the disk's holes were filled" % what)
            check(sorted(os.listdir(small)) == ["fill", name], "%s: left beside the disk: %s"
                  % (what, os.listdir(small)))
            kept = [] if written else [os.path.basename(kept_file(err, run) or "")]
            check(sorted(os.listdir(disks)) == sorted([name] + kept), "%s: left beside the name: %s"
                  % (what, os.listdir(disks)))
        finally:
            if disk:
                unbind(disk)
            if small:
                unmount(small)
            shutil.rmtree(work, ignore_errors=True)


def case_outside():
    need_root()
    name, before, _ = RAW
    theirs = b"\x5a" * 512 + before[512:]
    with bound_disk(name, before) as (work, source, disk):
        disks, run = os.path.dirname(disk), os.path.join(work, "run")

        def copy_begun():
            return any(n.startswith(name + ".") for n in os.listdir(disks))

        proc = run_tool(run, disk, SLOW_FSYNC)
        came = poll(copy_begun, proc)
        if came:
            # Another program's write, into the disk itself.
            with open(source, "r+b") as f:
                f.write(theirs[:512])
        out, err = finish(proc)
        check(came, "the write-back made no copy: %s %s%s" % (proc.returncode, out, err))
        check(proc.returncode == 1, "ended with %s: %s%s" % (proc.returncode, out, err))
        check("changed by another program" in err, "the message does not tell the other write: %s" % err)
        check(read_file(source) == theirs, "the other program's write is lost")
        kept = kept_file(err, run)
        check(kept is not None and read_file(kept) == WRITTEN, "the run's disk is not in a named new file: %s" % err)
        check(sorted(os.listdir(disks)) == sorted([name, os.path.basename(kept or "")]),
              "left beside the disk: %s" % os.listdir(disks))


def main():
    {"fat": case_fat, "bound": case_bound, "killed": case_killed, "sparse": case_sparse,
     "outside": case_outside}[CASE]()
    if failures:
        sys.exit(1)
    print("ok")


main()
