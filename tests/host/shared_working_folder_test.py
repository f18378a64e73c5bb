#!/usr/bin/python3
"""ostra-headless run in a working folder that others may write into.

usage: shared_working_folder_test.py OSTRA_HEADLESS WRITE_ROM IDLE_ROM DOUBLE_FAULT_ROM CASE

WRITE_ROM writes the first sector of the disk in drive A; IDLE_ROM idles;
DOUBLE_FAULT_ROM halts the processor once with a double fault, which writes
the crash log "crashLog.txt" in the working folder.
CASE "swap": the working folder is a group's (mode 2775, root's, group
65530), and a member of the group (uid 65534) renames settings of his own
(the idle TOS image, drive A write-protected) over every new name that
appears in it, as soon as it appears: each of five runs still takes its own
settings, its program writes the sector, the disk holds it and the exit code
is 0; the folder is left with the attacker's files and the start's folders
alone.
CASE "killed": a run killed with SIGKILL while it runs its frames leaves
nothing in the working folder but the folders its start makes.
CASE "crash-log": in a working folder that is shared (sticky and writable for
all, as /tmp), another user's link at the crash log's name leading to a file
of root's is not written through: the file keeps its bytes, the link stays,
and standard error says why; root's own link there is followed, and the log
reaches the file.
"swap" and "crash-log" need root (other users); they exit with 77 and the
reason where they cannot run.
"""
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    BLANK, LIMIT, SKIP, WRITTEN, check, environment, failures, finish, poll, read_file, write_file)

HEADLESS, WRITE_ROM, IDLE_ROM, DOUBLE_FAULT_ROM = (os.path.abspath(p) for p in sys.argv[1:5])
CASE = sys.argv[5]
NOBODY = 65534  # the group member
GROUP = 65530  # the group of the working folder
STRANGER = 65533  # another user, who plants the link
START_FOLDERS = {"shot", "Sound", "MemoryShot"}
RUNS = 5
SPARE = ".swap-"  # the attacker's own files, made ready before each rename
IN_MOVED_TO, IN_CREATE, IN_ISDIR = 0x80, 0x100, 0x40000000


def need_root():
    if os.geteuid() != 0:
        print("SKIP: other users' processes and files need root; run the tests as root")
        sys.exit(SKIP)


def attacker_settings(disk):
    """Settings a member of the group would want a run to take: his TOS
    image, and the run's disk write-protected, so that its changes are dropped
    with exit code 0."""
    return ("[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Disks]\nDriveA=%s\nFloppyAProtected=1\n"
            "[Graphics]\nbAskFullscreen=0\n" % (IDLE_ROM, disk))


def attack(folder, settings, report):
    """In a forked child, as uid 65534 of group 65530: renames a file of his
    own over each new name in folder the moment inotify tells of it. Writes
    "ready" to report once watching (or why it cannot), then "s" per rename."""
    libc = ctypes.CDLL(None, use_errno=True)
    try:
        # Scheduled ahead of the run, so that each rename lands the moment
        # the name appears, wherever a swap is possible at all.
        os.nice(-15)
        os.setgroups([GROUP])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
        fd = libc.inotify_init1(0)
        if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(folder), IN_CREATE | IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "uid 65534 cannot watch %s: %s" %
                          (folder, os.strerror(ctypes.get_errno())))
        made = 0

        def spare():
            path = os.path.join(folder, "%s%d" % (SPARE, made))
            with open(path, "w") as f:
                f.write(settings)
            return path
        ready = spare()
    except OSError as e:
        os.write(report, str(e).encode())
        os._exit(0)
    os.write(report, b"ready")
    swapped = set()
    while True:
        data = os.read(fd, 65536)
        at = 0
        while at + 16 <= len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
            at += 16 + length
            # His own moves come back as events too.
            if mask & IN_ISDIR or name.startswith(SPARE) or name in swapped:
                continue
            try:
                os.rename(ready, os.path.join(folder, name))
            except OSError:
                continue
            swapped.add(name)
            os.write(report, b"s")
            made += 1
            ready = spare()


def start_attacker(folder, settings):
    """The attacker's pid and the end of the pipe he reports on; the case is
    skipped when he cannot watch the folder."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            attack(folder, settings, write_end)
        finally:
            os._exit(0)
    os.close(write_end)
    said = os.read(read_end, 4096).decode()
    if not said.startswith("ready"):
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        print("SKIP:", said or "the attacker ended before watching the folder")
        sys.exit(SKIP)
    os.set_blocking(read_end, False)
    return pid, read_end, said.count("s")


def renames(report):
    try:
        return os.read(report, 65536).count(b"s")
    except BlockingIOError:
        return 0


def case_swap(work):
    need_root()
    own, shared = os.path.join(work, "own"), os.path.join(work, "shared")
    os.mkdir(own)
    os.mkdir(shared)
    os.chown(shared, 0, GROUP)
    os.chmod(shared, 0o2775)
    os.chmod(work, 0o755)
    disk = os.path.join(own, "g.st")
    pid, report, swapped = start_attacker(shared, attacker_settings(disk))
    try:
        # The attacker is quick enough: a new file of root's there becomes his.
        canary = os.path.join(shared, "canary.ini")
        write_file(canary, b"root's own\n")
        deadline = time.monotonic() + 5
        while os.stat(canary).st_uid != NOBODY and time.monotonic() < deadline:
            time.sleep(0.001)
        check(os.stat(canary).st_uid == NOBODY, "the attacker did not rename his file over a new one")
        for run in range(RUNS):
            write_file(disk, BLANK)
            p = subprocess.run([HEADLESS, "--rom", WRITE_ROM, "--disk", disk, "--frames", "150"], cwd=shared,
                               env=environment(work), capture_output=True, text=True, timeout=LIMIT)
            what = "run %d" % (run + 1)
            check(p.returncode == 0, "%s: ended with %s: %s%s" % (what, p.returncode, p.stdout, p.stderr))
            check(read_file(disk) == WRITTEN, "%s: the disk does not hold the run's sector: the run took "
                  "settings other than its own" % what)
        swapped += renames(report)
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    left = sorted(n for n in os.listdir(shared) if not n.startswith(SPARE) and n not in START_FOLDERS | {"canary.ini"})
    check(not left, "left in the working folder: %s" % left)
    print("the attacker renamed his file over %d names" % swapped)


def case_killed(work):
    proc = subprocess.Popen([HEADLESS, "--rom", IDLE_ROM, "--frames", "1000000"], cwd=work, env=environment(work),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # The start makes its folders once it has read the settings.
    running = poll(lambda: START_FOLDERS <= set(os.listdir(work)), proc)
    check(running, "the run ended before it was killed: %s" % proc.returncode)
    proc.kill()
    finish(proc)
    left = sorted(set(os.listdir(work)) - START_FOLDERS)
    check(not left, "left in the working folder: %s" % left)


def case_crash_log(work):
    need_root()
    secret = b"root's own file\n"
    # (the link's owner, whether it is refused)
    for owner, refused in ((STRANGER, True), (0, False)):
        what = "the link of uid %d" % owner
        here = tempfile.mkdtemp(prefix="case-", dir=work)
        victim, shared = os.path.join(here, "victim.txt"), os.path.join(here, "shared")
        write_file(victim, secret)
        os.chmod(victim, 0o600)
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        link = os.path.join(shared, "crashLog.txt")
        os.symlink(victim, link)
        os.lchown(link, owner, owner)
        p = subprocess.run([HEADLESS, "--rom", DOUBLE_FAULT_ROM, "--frames", "5"], cwd=shared,
                           env=environment(work), capture_output=True, text=True, timeout=LIMIT)
        check("frames: 5\n" in p.stdout, "%s: the run did not run its frames: %s %s%s" %
              (what, p.returncode, p.stdout, p.stderr))
        check(os.path.islink(link) and os.readlink(link) == victim and os.lstat(link).st_uid == owner,
              "%s: the link was changed" % what)
        told = "ostra: cannot write crashLog.txt: it is a link that another user put in a shared folder\n"
        written = read_file(victim)
        if refused:
            check(written == secret, "%s: the link's target was written: %r" % (what, written))
            check(told in p.stderr, "%s: not told '%s': %s" % (what, told.strip(), p.stderr))
        else:
            check(written.startswith(b"PC: $") and written.count(b"\r\n") == 12,
                  "%s: the log did not reach the link's target: %r" % (what, written))
            check("cannot write" not in p.stderr, "%s: told %s" % (what, p.stderr))
        check(sorted(os.listdir(shared)) == sorted(START_FOLDERS | {"crashLog.txt"}),
              "%s: in the working folder: %s" % (what, sorted(os.listdir(shared))))


def main():
    work = tempfile.mkdtemp(prefix="shared-working-")
    try:
        {"swap": case_swap, "killed": case_killed, "crash-log": case_crash_log}[CASE](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
