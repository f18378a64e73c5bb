#!/usr/bin/python3
"""ostra-headless given a name that leads through another user's link in
the middle of it: SHARED/x/FILE, where SHARED is a folder anyone may write
(sticky, as /tmp) and x is a link that another user (uid 65533) put there,
leading to the victim's private folder.

usage: middle_link_test.py OSTRA_HEADLESS IDLE_ROM WRITE_ROM CASE

IDLE_ROM idles; WRITE_ROM writes the first sector of the disk in drive A.
CASE is what the name is given as: "dump" (--dump 0:16:NAME), "screenshot"
(--screenshot NAME), "disk" (--disk NAME, a run whose program writes a
sector of it, to be written back at the end) or "rom" (--rom NAME, a TOS
image read). Each case is run by root and by an ordinary user (uid 65534),
the victim, whose private folder (mode 700) holds his own FILE (mode 600):
after the run the file keeps its bytes, its inode, its owner and its mode,
neither his folder nor the shared one holds anything new, the link is still
there as it was, and the tool says why it did not use the name, naming the
link and its owner: "cannot write" for an output, the TOS image not loaded
for --rom, the disk not put in the drive for --disk (refused at its read,
before its write-back), the machine then not run; exit code 1.
It needs root (other users); it exits with 77 and the reason where it
cannot run.
"""
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    BLANK, LIMIT, check, environment, made, read_file, run_case, write_file)
from group_attacker import NOBODY, as_user, need_root, through_their_link_text, unreachable_as  # noqa: E402

HEADLESS, IDLE_ROM, WRITE_ROM = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
ATTACKER = 65533
VICTIMS = (("root", 0), ("an ordinary user", NOBODY))


# Per case: the victim's file, what it holds, the arguments that name it,
# the lines that tell why it was not used and the exit code.
CASES = {
    "dump": ("secret.bin", b"the victim's own bytes\n",
             lambda name: ["--rom", IDLE_ROM, "--frames", "2", "--dump", "0:16:" + name],
             lambda name, why: "ostra-headless: cannot write %s: %s" % (name, why), 1),
    "screenshot": ("private.png", b"the victim's own picture\n",
                   lambda name: ["--rom", IDLE_ROM, "--frames", "2", "--screenshot", name],
                   lambda name, why: "ostra-headless: cannot write %s: %s" % (name, why), 1),
    "disk": ("disk.st", BLANK, lambda name: ["--rom", WRITE_ROM, "--frames", "150", "--disk", name],
             lambda name, why: "Drive A: Unable to insert %s in drive A:\nUnable to open the disk image file: %s.\n"
             "ostra-headless: the machine is not run: %s did not load" % (name, why, name), 1),
    "rom": ("tos.img", None, lambda name: ["--rom", name, "--frames", "2"],
            lambda name, why: "ostra-headless: the TOS image %s did not load: %s" % (name, why), 1),
}


def looked(path):
    st = os.lstat(path)
    return st.st_ino, st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), read_file(path)


def run_row(work, what, victim):
    file, data, args, told, code = CASES[CASE]
    if data is None:
        data = read_file(IDLE_ROM)
    here = made(os.path.join(work, "victim-%d" % victim), 0, 0o755)
    mine = made(os.path.join(here, "mine"), victim, 0o700)
    secret = made(os.path.join(mine, file), victim, 0o600, data)
    shared = made(os.path.join(here, "shared"), 0, 0o1777)
    link = os.path.join(shared, "x")
    os.symlink(mine, link)
    os.lchown(link, ATTACKER, ATTACKER)
    run = made(os.path.join(here, "run"), victim, 0o700)
    before = looked(secret)
    name = os.path.join(link, file)
    p = subprocess.run([HEADLESS] + args(name), cwd=run, env=environment(run), capture_output=True, text=True,
                       timeout=LIMIT, **as_user(victim))
    where = "--%s %s, run by %s" % (CASE, name, what)
    why = through_their_link_text(link, ATTACKER)
    line = told(name, why) + "\n"
    check(p.returncode == code, "%s: ended with %s, not %d: %s%s" % (where, p.returncode, code, p.stdout, p.stderr))
    check(line in p.stderr, "%s: not told '%s': %s" % (where, line.strip(), p.stderr.strip()))
    now = looked(secret)
    check(now == before, "%s: the victim's %s was changed: inode %d, uid %d, gid %d, mode %o, %d bytes; was inode "
          "%d, uid %d, gid %d, mode %o" % ((where, file) + now[:4] + (len(now[4]),) + before[:4]))
    check(os.listdir(mine) == [file], "%s: in the victim's folder: %s" % (where, sorted(os.listdir(mine))))
    check(os.listdir(shared) == ["x"], "%s: in the shared folder: %s" % (where, sorted(os.listdir(shared))))
    check(os.path.islink(link) and os.readlink(link) == mine and os.lstat(link).st_uid == ATTACKER,
          "%s: the other user's link was changed" % where)


def case(work):
    need_root()
    os.chmod(work, 0o755)
    # Root's row runs wherever the test does; the ordinary user's needs a way
    # to the tool and its files.
    why = None
    for path, access in ((work, os.X_OK), (HEADLESS, os.X_OK), (IDLE_ROM, os.R_OK), (WRITE_ROM, os.R_OK)):
        why = why or unreachable_as(NOBODY, path, access)
    for what, victim in VICTIMS:
        if victim != 0 and why:
            print("skipped: %s: %s; give it search permission (chmod o+x) to run this row" % (what, why))
            continue
        run_row(work, what, victim)


run_case("middle-link-", case)
