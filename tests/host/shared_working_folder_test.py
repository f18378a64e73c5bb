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
CASE "killed": while a run runs its frames, the settings it handed the
machine are a file of no name with every seal on, that no write, cut,
growth or writable mapping changes; killed with SIGKILL, the run leaves
nothing in the working folder but the folders its start makes.
CASE "crash-log": in a working folder that anyone may write (sticky, as
/tmp), another user's link at the crash log's name leading to a file of
root's is not used, and standard error names it and its owner; in a group's
folder (2775), a member's link there is not written through, and standard
error says why; either way the file keeps its bytes and the link stays.
Root's own link, and a member's link to a file of his own, are followed, and
the log reaches the file.
CASE "not-own": in a working folder anyone may write (sticky, as /tmp),
another user's default TOS image (one that writes the disk) is named on
standard error and not run: the machine is not run, the exit code is 1, and
root's disk keeps its bytes. Another user's default disk is named too, and
not put in the drive; the run goes on without it. The same files of root's
are used: the TOS runs and writes the disk, exit code 0. With no default
TOS image at all the run goes on without an operating system, exit code 0.
In "crash-log" and "not-own" every line of the tool's own begins with its
name, "ostra-headless:", never with another program's ("ostra:").
"swap", "crash-log" and "not-own" need root (other users); they exit with 77 and the
reason where they cannot run.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    BLANK, LIMIT, WRITTEN, check, check_killed_leaves, environment, read_file, run_case, write_file)
from group_attacker import (  # noqa: E402
    GROUP, NOBODY, make_group_folder, need_root, owner_name, runs_under_attack)

HEADLESS, WRITE_ROM, IDLE_ROM, DOUBLE_FAULT_ROM = (os.path.abspath(p) for p in sys.argv[1:5])
CASE = sys.argv[5]
STRANGER = 65533  # another user, who plants the link
START_FOLDERS = {"shot", "Sound", "MemoryShot"}
RUNS = 5


def attacker_settings(disk):
    """Settings a member of the group would want a run to take: his TOS
    image, and the run's disk write-protected, so that its changes are dropped
    with exit code 0."""
    return ("[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Disks]\nDriveA=%s\nFloppyAProtected=1\n"
            "[Graphics]\nbAskFullscreen=0\n" % (IDLE_ROM, disk))


def case_swap(work):
    need_root()
    own, shared = os.path.join(work, "own"), os.path.join(work, "shared")
    os.mkdir(own)
    make_group_folder(shared)
    os.chmod(work, 0o755)
    disk = os.path.join(own, "g.st")

    def run(n):
        write_file(disk, BLANK)
        p = subprocess.run([HEADLESS, "--rom", WRITE_ROM, "--disk", disk, "--frames", "150"], cwd=shared,
                           env=environment(work), capture_output=True, text=True, timeout=LIMIT)
        what = "run %d" % (n + 1)
        check(p.returncode == 0, "%s: ended with %s: %s%s" % (what, p.returncode, p.stdout, p.stderr))
        check(read_file(disk) == WRITTEN, "%s: the disk does not hold the run's sector: the run took "
              "settings other than its own" % what)
    runs_under_attack(shared, attacker_settings(disk), run, RUNS, START_FOLDERS)


def case_killed(work):
    # The start makes its folders once it has read the settings.
    check_killed_leaves([HEADLESS, "--rom", IDLE_ROM, "--frames", "1000000"], work, START_FOLDERS)


def check_own_lines(what, err):
    """No line on standard error is another program's: the tool's own begin
    with its name."""
    other = [line for line in err.splitlines() if line.startswith("ostra:")]
    check(not other, "%s: lines not of ostra-headless's own name: %s" % (what, other))


def case_crash_log(work):
    need_root()
    secret = b"root's own file\n"
    not_own = ("ostra-headless: crashLog.txt is not used: it belongs to %s, not to this user, in a folder anyone "
               "may write\n" % owner_name(STRANGER))
    refused = ("ostra-headless: cannot write crashLog.txt: it is a link that another user, %s, put in a shared "
               "folder\n" % owner_name(NOBODY))
    # (the working folder's mode, the link's owner, the owner of the file it
    # leads to, what standard error says: None where the log is written)
    rows = ((0o1777, STRANGER, 0, not_own), (0o1777, 0, 0, None), (0o2775, NOBODY, 0, refused),
            (0o2775, NOBODY, NOBODY, None))
    for mode, owner, victim_owner, told in rows:
        what = "the link of uid %d to a file of uid %d in a folder of mode %o" % (owner, victim_owner, mode)
        here = tempfile.mkdtemp(prefix="case-", dir=work)
        victim, shared = os.path.join(here, "victim.txt"), os.path.join(here, "shared")
        write_file(victim, secret)
        os.chmod(victim, 0o600)
        os.chown(victim, victim_owner, victim_owner)
        os.chmod(here, 0o755)
        os.mkdir(shared)
        os.chown(shared, 0, GROUP)
        os.chmod(shared, mode)
        link = os.path.join(shared, "crashLog.txt")
        os.symlink(victim, link)
        os.lchown(link, owner, owner)
        p = subprocess.run([HEADLESS, "--rom", DOUBLE_FAULT_ROM, "--frames", "5"], cwd=shared,
                           env=environment(work), capture_output=True, text=True, timeout=LIMIT)
        check("frames: 5\n" in p.stdout, "%s: the run did not run its frames: %s %s%s" %
              (what, p.returncode, p.stdout, p.stderr))
        check_own_lines(what, p.stderr)
        check(os.path.islink(link) and os.readlink(link) == victim and os.lstat(link).st_uid == owner,
              "%s: the link was changed" % what)
        written = read_file(victim)
        if told:
            check(written == secret, "%s: the link's target was written: %r" % (what, written))
            check(told in p.stderr, "%s: not told '%s': %s" % (what, told.strip(), p.stderr))
        else:
            check(written.startswith(b"PC: $") and written.count(b"\r\n") == 12,
                  "%s: the log did not reach the link's target: %r" % (what, written))
            check("cannot write" not in p.stderr and "not used" not in p.stderr, "%s: told %s" % (what, p.stderr))
        check(sorted(os.listdir(shared)) == sorted(START_FOLDERS | {"crashLog.txt"}),
              "%s: in the working folder: %s" % (what, sorted(os.listdir(shared))))


def case_not_own(work):
    need_root()
    no_os = "ostra-headless: the TOS image OstraDefault.ROM did not load; the machine has no operating system\n"
    not_run = "ostra-headless: the machine is not run: OstraDefault.ROM did not load\n"
    # (the owner of the default TOS image, which writes the disk's first
    # sector, None for no image; the owner of the default disk, None when the
    # run is given a disk of root's; the name standard error names as not
    # used; the exit code; what else standard error says)
    rows = ((STRANGER, None, "OstraDefault.ROM", 1, not_run), (0, None, None, 0, None),
            (0, STRANGER, "OstraDefault.ST", 0, None), (0, 0, None, 0, None), (None, None, None, 0, no_os))
    for rom_owner, disk_owner, not_used, code, also in rows:
        what = "%s, %s" % (
            "no TOS image" if rom_owner is None else "the TOS image of uid %d" % rom_owner,
            "a disk given" if disk_owner is None else "the default disk of uid %d" % disk_owner)
        here = tempfile.mkdtemp(prefix="case-", dir=work)
        os.chmod(here, 0o755)
        shared = os.path.join(here, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        rom = os.path.join(shared, "OstraDefault.ROM")
        if rom_owner is not None:
            write_file(rom, read_file(WRITE_ROM))
            os.chown(rom, rom_owner, rom_owner)
        args = [HEADLESS, "--frames", "150"]
        if disk_owner is None:
            disk = os.path.join(here, "disk.st")
            args += ["--disk", disk]
        else:
            disk = os.path.join(shared, "OstraDefault.ST")
        write_file(disk, BLANK)
        if disk_owner is not None:
            os.chmod(disk, 0o666)
            os.chown(disk, disk_owner, disk_owner)
        p = subprocess.run(args, cwd=shared, env=environment(work), capture_output=True, text=True, timeout=LIMIT)
        written = read_file(disk)
        check(p.returncode == code, "%s: ended with %s, not %d: %s%s" % (what, p.returncode, code, p.stdout, p.stderr))
        check(("frames: 150\n" in p.stdout) == (code == 0), "%s: the frames %s: %s" %
              (what, "did not run" if code == 0 else "ran", p.stdout))
        if also:
            check(also in p.stderr, "%s: not told '%s': %s" % (what, also.strip(), p.stderr))
        check_own_lines(what, p.stderr)
        if not_used:
            told = ("ostra-headless: %s is not used: it belongs to %s, not to this user, in a folder anyone may "
                    "write\n" % (not_used, owner_name(STRANGER)))
            check(told in p.stderr, "%s: not told '%s': %s" % (what, told.strip(), p.stderr))
            check(written == BLANK, "%s: the disk was written: another user's file was used" % what)
        elif rom_owner is None:
            check(written == BLANK, "%s: the disk was written" % what)
        else:
            check(written == WRITTEN, "%s: the disk does not hold the sector its TOS writes" % what)
            check("not used" not in p.stderr, "%s: told %s" % (what, p.stderr))
        if rom_owner is not None:
            check(read_file(rom) == read_file(WRITE_ROM), "%s: the TOS image was changed" % what)


def main():
    run_case("shared-working-", {"swap": case_swap, "killed": case_killed, "crash-log": case_crash_log,
                                  "not-own": case_not_own}[CASE])


main()
