"""A member of a group who renames files of his own over every new name in
the group's working folder the moment it appears, as the tests of the tools
run in such a folder meet him; and what the tests that run the tools as
other users need: root, a way for uid 65534 to their files, and the words
the tools name another user's link with."""
import ctypes
import os
import pwd
import signal
import struct
import sys
import time

from disk_tool import SKIP, check

NOBODY = 65534  # the group member
GROUP = 65530  # the group of the working folder
SPARE = ".swap-"  # the attacker's own files, made ready before each rename
CANARY = "canary.ini"  # the file of root's that quick_enough makes
IN_MOVED_TO, IN_CREATE, IN_ISDIR = 0x80, 0x100, 0x40000000


def owner_name(uid):
    """A user as the programs name him: "NAME (uid N)", or "uid N"."""
    try:
        return "%s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)
    except KeyError:
        return "uid %d" % uid


def their_link_text(owner):
    """Why a name that is owner's link in a shared folder is not followed, as
    the programs say it."""
    return "it is a link that another user, %s, put in a shared folder" % owner_name(owner)


def through_their_link_text(link, owner):
    """Why a name that leads through link, owner's link in a shared folder,
    is not followed, as the programs say it."""
    return "it leads through %s, a link that another user, %s, put in a shared folder" % (link, owner_name(owner))


def need_root():
    if os.geteuid() != 0:
        print("SKIP: other users' processes and files need root; run the tests as root")
        sys.exit(SKIP)


def as_user(uid):
    """What makes a child process (subprocess) run as uid, in its own group
    alone; nothing for root."""
    return {} if uid == 0 else {"user": uid, "group": uid, "extra_groups": []}


def unreachable_as(uid, path, access=os.X_OK):
    """Why uid cannot reach path: a folder on the way that it may not pass
    through, or path itself that it may not use with access (os.X_OK: enter a
    folder or run a program; os.R_OK: read). None when it can. A child
    dropped to that user asks the system, so that whatever decides it (the
    modes, an ACL) counts."""
    path = os.path.abspath(path)
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        reason = "cannot drop to uid %d" % uid
        try:
            os.close(read_end)
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
            folders = []
            at = os.path.dirname(path)
            while True:
                folders.insert(0, at)
                if at == os.path.dirname(at):
                    break
                at = os.path.dirname(at)
            blocked = [at for at in folders if not os.access(at, os.X_OK)]
            use = "read" if access == os.R_OK else "enter" if os.path.isdir(path) else "run"
            if blocked:
                reason = "uid %d may not pass through %s to %s" % (uid, blocked[0], path)
            elif not os.access(path, access):
                reason = "uid %d may not %s %s" % (uid, use, path)
            else:
                reason = ""
        finally:
            os.write(write_end, reason.encode() or b"\n")
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as f:
        reason = f.read().decode()
    os.waitpid(child, 0)
    return reason.strip() or None


def unreachable_as_nobody(path):
    """unreachable_as for uid 65534."""
    return unreachable_as(NOBODY, path)


def need_nobody_to_reach(*paths):
    """Skips the test, with the reason, where uid 65534 cannot reach one of
    paths."""
    for path in paths:
        reason = unreachable_as_nobody(path)
        if reason:
            print("SKIP: %s; give it search or execute permission (chmod o+x) to run this case" % reason)
            sys.exit(SKIP)


def make_group_folder(folder):
    """folder as the group's working folder: root's, group 65530, mode 2775."""
    os.mkdir(folder)
    os.chown(folder, 0, GROUP)
    os.chmod(folder, 0o2775)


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


def stop_attacker(pid):
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)


def renames(report):
    try:
        return os.read(report, 65536).count(b"s")
    except BlockingIOError:
        return 0


def quick_enough(folder):
    """Whether the attacker renames his file over a new file of root's there
    within 5 s: the check that each run meets him at his best."""
    canary = os.path.join(folder, CANARY)
    with open(canary, "wb") as f:
        f.write(b"root's own\n")
    deadline = time.monotonic() + 5
    while os.stat(canary).st_uid != NOBODY and time.monotonic() < deadline:
        time.sleep(0.001)
    return os.stat(canary).st_uid == NOBODY


def runs_under_attack(folder, settings, run, runs, kept):
    """Runs run(n) for n from 0 to runs - 1 while the attacker renames files
    with settings over every new name in folder, once he is seen quick
    enough; then checks that folder holds nothing but his files, the canary
    and the names in kept."""
    pid, report, swapped = start_attacker(folder, settings)
    try:
        check(quick_enough(folder), "the attacker did not rename his file over a new one")
        for n in range(runs):
            run(n)
        swapped += renames(report)
    finally:
        stop_attacker(pid)
    left = sorted(n for n in os.listdir(folder) if not n.startswith(SPARE) and n not in set(kept) | {CANARY})
    check(not left, "left in the working folder: %s" % left)
    print("the attacker renamed his file over %d names" % swapped)
