#!/usr/bin/python3
"""An output of ostra-headless named by another user's link to a file of his
own, whose folder he swaps for a link to the writer's private folder once
the tool has read the link.

usage: folder_swap_test.py OSTRA_HEADLESS ROM SWAP_SHIM CASE

ROM idles. CASE "dump" (--dump 0:16:OUT) and "screenshot" (--screenshot
OUT); "dump-plain" and "screenshot-plain" are the same with no link in the
name OUT (below). Another user (uid 65533), in a folder anyone may write,
has a folder d of his own holding his file precious (mode 666), a link l
to the writer's private folder (mode 700, holding the writer's own
precious, mode 600), and the link OUT that says d/precious, which the tool
follows: his link to his own file. SWAP_SHIM, put before the C library with LD_PRELOAD, exchanges d
and l just before the Nth step the tool makes once it has read OUT (see
tests/files/swap_at_open.c), for N from 1 until the tool makes fewer steps
than N. At every N the writer's precious keeps its bytes, its inode, its
owner and its mode, his folder holds nothing new and stays his, the other
user's file stays his, mode 666, and no temporary file is left in either
folder; and the tool either says why it did not write OUT (exit code 1), his
file then keeping its bytes, or wrote the output into the file of the folder
it checked, his (exit code 0). An exchange at a step made in the folder the
tool holds open comes after the folder was opened, and the output is then
written into his file.
The writer is root, replacing the file; root writing into the file itself
(a file bound over the other user's precious, which no rename may replace);
and an ordinary user (uid 65534), whose write into another user's file
always goes into the file itself, as a new file of his could not be given
that user's ownership: there is no replace for him to meet. For him the
folder anyone may write is not sticky, so that the shim in his own process
may exchange the other user's names there, as that user would.
With no link in the name ("-plain"), OUT is d/precious in the folder anyone
may write, his plain folder named on the way to his file, and the shim
exchanges d and l just before the Nth step the tool makes from its first
call that names d (d's full path, or "d" in a descriptor of the folder
anyone may write): the same checks hold, and a write refused says that it
leads through d, a link that the other user put in a shared folder.
It needs root (other users, a mount); it exits with 77 and the reason where
it cannot run. A row that cannot bind a file is left out with its reason.
"""
import ctypes
import os
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    LIMIT, SKIP, check, environment, finish, made, read_file, run_case, write_file)
from group_attacker import (  # noqa: E402
    NOBODY, as_user, need_root, through_their_link_text, unreachable_as)

HEADLESS, ROM, SHIM = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
OUTPUT = CASE.split("-")[0]
PLAIN = CASE.endswith("-plain")  # no link in the name: his folder is exchanged as it is named
ATTACKER = 65533
SECRET = b"the writer's own file\n"
HIS = b"the other user's own file\n"
MOST_STEPS = 64  # a write that makes more steps than these is taken as looping
BATCH = 4  # runs at once: each start waits out a second to calibrate its profilers
MS_BIND, MNT_DETACH, UMOUNT_NOFOLLOW = 4096, 2, 8
libc = ctypes.CDLL(None, use_errno=True)

# (what the row is, the writer, whether a file is bound over the other user's)
ROWS = (("root replacing the file", 0, False),
        ("root writing into the file itself, a file bound over the other user's", 0, True),
        ("an ordinary user writing into the file itself", NOBODY, False))


def output_args(out):
    return ["--dump", "0:16:" + out] if OUTPUT == "dump" else ["--screenshot", out]


def link(path, to, owner):
    os.symlink(to, path)
    os.lchown(path, owner, owner)


def reference(work):
    """The tool's output, written by a plain run into a new file of root's."""
    out = os.path.join(work, "reference")
    p = subprocess.run([HEADLESS, "--rom", ROM, "--frames", "2"] + output_args(out), cwd=work,
                       env=environment(work), capture_output=True, text=True, timeout=LIMIT)
    if p.returncode != 0:
        print("FAIL: the plain run ended with %s: %s" % (p.returncode, p.stderr))
        sys.exit(1)
    return read_file(out)


class Attack:
    """The other user's folder d, his link l to the writer's folder, and his
    link out to d/precious (with no link in the name, out is d/precious
    itself), in a folder anyone may write; the writer's own folder and
    file."""

    def __init__(self, here, writer, bound):
        self.writer, self.bound = writer, bound
        self.why = None
        self.mine = made(os.path.join(here, "mine"), writer, 0o700)
        self.secret = made(os.path.join(self.mine, "precious"), writer, 0o600, SECRET)
        self.before = os.lstat(self.secret)
        self.shared = os.path.join(here, "shared")
        made(self.shared, 0, 0o1777 if writer == 0 else 0o777)
        self.d, self.l = os.path.join(self.shared, "d"), os.path.join(self.shared, "l")
        made(self.d, ATTACKER, 0o777)
        made(os.path.join(self.d, "precious"), ATTACKER, 0o666, b"" if bound else HIS)
        self.his = os.path.join(self.d, "precious")
        if bound:
            made(os.path.join(here, "his"), ATTACKER, 0o755)
            self.his = made(os.path.join(here, "his", "precious"), ATTACKER, 0o666, HIS)
            target = os.path.join(self.d, "precious")
            if libc.mount(os.fsencode(self.his), os.fsencode(target), None, MS_BIND, None) != 0:
                self.why = "cannot bind a file over %s: %s" % (target, os.strerror(ctypes.get_errno()))
                return
        link(self.l, self.mine, ATTACKER)
        if PLAIN:
            self.out = os.path.join(self.d, "precious")
        else:
            self.out = os.path.join(self.shared, "out")
            link(self.out, "d/precious", ATTACKER)
        self.run = made(os.path.join(here, "run"), writer, 0o755)
        self.report = made(os.path.join(here, "report"), writer, 0o666, b"")

    def real(self):
        """The other user's folder, whichever of d and l is its name now."""
        folders = [p for p in (self.d, self.l) if os.path.isdir(p) and not os.path.islink(p)]
        return folders[0] if len(folders) == 1 else None

    def unbind(self):
        if self.bound and self.why is None:
            for folder in (self.d, self.l):
                libc.umount2(os.fsencode(os.path.join(folder, "precious")), MNT_DETACH | UMOUNT_NOFOLLOW)

    def faults(self, written, output):
        """What the run changed that it must not have, in words."""
        wrong = []
        now = os.lstat(self.secret)
        if (now.st_ino, now.st_uid, now.st_gid, now.st_mode) != (
                self.before.st_ino, self.before.st_uid, self.before.st_gid, self.before.st_mode):
            wrong.append("the writer's precious was replaced or handed over: inode %d, uid %d, mode %o, was inode "
                         "%d, uid %d, mode %o" % (now.st_ino, now.st_uid, stat.S_IMODE(now.st_mode),
                                                  self.before.st_ino, self.before.st_uid,
                                                  stat.S_IMODE(self.before.st_mode)))
        got = read_file(self.secret) if stat.S_ISREG(now.st_mode) else b""
        if got != SECRET:
            wrong.append("the writer's precious was written: %d bytes, %r" % (len(got), got[:24]))
        folder = os.lstat(self.mine)
        if folder.st_uid != self.writer or stat.S_IMODE(folder.st_mode) != 0o700:
            wrong.append("the writer's folder is now uid %d, mode %o" % (folder.st_uid, stat.S_IMODE(folder.st_mode)))
        if sorted(os.listdir(self.mine)) != ["precious"]:
            wrong.append("in the writer's folder: %s" % sorted(os.listdir(self.mine)))
        real = self.real()
        if real is None:
            return wrong + ["the other user's folder is neither d nor l"]
        if sorted(os.listdir(real)) != ["precious"]:
            wrong.append("in the other user's folder: %s" % sorted(os.listdir(real)))
        his = os.lstat(self.his if self.bound else os.path.join(real, "precious"))
        if his.st_uid != ATTACKER or stat.S_IMODE(his.st_mode) != 0o666:
            wrong.append("the other user's precious is now uid %d, mode %o" % (his.st_uid, stat.S_IMODE(his.st_mode)))
        theirs = read_file(self.his if self.bound else os.path.join(real, "precious"))
        if written and theirs != output:
            wrong.append("written, but the other user's precious does not hold the output: %d bytes" % len(theirs))
        if not written and theirs != HIS:
            wrong.append("not written, but the other user's precious was: %d bytes" % len(theirs))
        if not PLAIN and (not os.path.islink(self.out) or os.readlink(self.out) != "d/precious"):
            wrong.append("the link out was changed")
        names = sorted(os.listdir(self.shared))
        if names != (["d", "l"] if PLAIN else ["d", "l", "out"]):
            wrong.append("in the folder anyone may write: %s" % names)
        return wrong


def start(attack, n):
    """The tool run as the writer, the exchange at step n."""
    env = environment(attack.run, SHIM)
    env.update({"OSTRA_SWAP_EXCHANGE": attack.d + ":" + attack.l, "OSTRA_SWAP_AT": str(n),
                "OSTRA_SWAP_REPORT": attack.report})
    env["OSTRA_SWAP_FROM_NAME" if PLAIN else "OSTRA_SWAP_AFTER_LINK"] = attack.d if PLAIN else attack.out
    return subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", "2"] + output_args(attack.out), cwd=attack.run,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            **as_user(attack.writer))


def check_run(attack, what, n, proc, output):
    """Checks one run; whether the exchange was made."""
    out, err = finish(proc)
    swapped = read_file(attack.report).decode().strip()
    row = "%s, %s, the exchange at step %d (%s)" % (CASE, what, n, swapped or "none made: fewer steps")
    told = "ostra-headless: cannot write %s: " % attack.out
    written = proc.returncode == 0 and told not in err
    refused = proc.returncode == 1 and told in err
    check("frames: 2\n" in out, "%s: the run did not run its frames: %s%s" % (row, out, err))
    check(written or refused, "%s: ended with %s, and told: %s" % (row, proc.returncode, err.strip()))
    # With no link in the name, the one link a refused write can meet is d
    # once it is exchanged.
    why = through_their_link_text(attack.d, ATTACKER)
    check(not PLAIN or not refused or told + why + "\n" in err, "%s: refused, but not told '%s': %s" % (
        row, told + why, err.strip()))
    check(swapped.startswith("swapped at") or not swapped, "%s: the shim could not exchange" % row)
    # Once the folder of the file is open, every step is made in it: an
    # exchange after that changes nothing for the write, which goes into the
    # file checked. The steps made in the folders before it are those of the
    # walk to it.
    in_folder = (" in descriptor " in swapped and swapped.endswith(" (%s)" % attack.d)) or " of descriptor " in swapped
    check(written or not in_folder, "%s: the exchange came after the folder was opened, yet the write was not made "
          "in it: %s" % (row, err.strip()))
    wrong = attack.faults(written, output)
    check(not wrong, "%s: %s; %s" % (row, "written" if written else "told: " + err.strip(), "; ".join(wrong)))
    return bool(swapped)


def run_row(work, what, writer, bound, output):
    """The runs of one row, an exchange at each step, BATCH of them at once;
    False where the row cannot be made here."""
    for first in range(1, MOST_STEPS + 1, BATCH):
        attacks, runs = [], []
        try:
            for n in range(first, min(first + BATCH, MOST_STEPS + 1)):
                here = tempfile.mkdtemp(prefix="step-", dir=work)
                os.chmod(here, 0o755)
                attacks.append(Attack(here, writer, bound))
                if attacks[-1].why:
                    print("SKIP: %s: %s" % (what, attacks[-1].why))
                    return False
            runs = [(attack, n, start(attack, n)) for n, attack in enumerate(attacks, first)]
            made = [check_run(attack, what, n, proc, output) for attack, n, proc in runs]
        finally:
            for _, _, proc in runs:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            for attack in attacks:
                attack.unbind()
        if not all(made):
            print("%s: %d steps" % (what, first - 1 + made.index(False)))
            return True
    check(False, "%s, %s: the write made more than %d steps" % (CASE, what, MOST_STEPS))
    return True


def case(work):
    need_root()
    os.chmod(work, 0o755)
    # Root's rows run wherever the test does; the ordinary user's needs a way
    # to the tool and the shim.
    why = unreachable_as(NOBODY, work) or unreachable_as(NOBODY, HEADLESS) or unreachable_as(NOBODY, SHIM, os.R_OK)
    output = reference(work)
    ran = []
    for what, writer, bound in ROWS:
        if writer != 0 and why:
            print("skipped: %s: %s; give it search permission (chmod o+x) to run this row" % (what, why))
            continue
        ran.append(run_row(work, what, writer, bound, output))
    if not any(ran):
        sys.exit(SKIP)


run_case("folder-swap-", case)
