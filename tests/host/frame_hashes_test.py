#!/usr/bin/python3
"""frame-hashes: its settings in a working folder that others may write into,
and its command line.

usage: frame_hashes_test.py FRAME_HASHES ROM IDLE_ROM CASE

ROM draws a picture that changes every frame; IDLE_ROM idles, its picture
always the same. Each run's hashes are compared with those of the same run in
a private folder.
CASE "swap": the working folder is a group's (mode 2775, root's, group
65530), and a member of the group (uid 65534) renames settings of his own
(the idle TOS image, the STE, drive A write-protected) over every new name
that appears in it, as soon as it appears: each of five runs still prints the
hashes of its own settings, with exit code 0, and the folder is left with
the attacker's files and the start's folders alone.
CASE "links": another user's (uid 65533) links at the names frame-hashes
could use for its settings, in a group's folder and in one sticky and
writable for all (as /tmp), leading to a file only root may read, are not
written through: the file keeps its bytes, the link stays, and the run
prints its own hashes.
CASE "killed": while a run runs its frames, the settings it handed the
machine are a file of no name with every seal on, that no write, cut,
growth or writable mapping changes; killed with SIGKILL, the run leaves
nothing in the working folder but the folders its start makes.
CASE "arguments": --help prints the usage and exits 2; an argument it cannot
take (an unknown option, an option without its value, no --rom, a --frames
that is no whole number from 0 to 1000000, a --machine other than 0 or 1, a
--mode other than 0 to 3 or texture, a --rom path the settings text would
not keep) is refused with the reason and the usage, exit code 2; a --rom
that does not load or is no TOS image is told in one line, its name with any
control character shown escaped, exit code 1; no hash is printed for any of
them. The values it takes run.
"swap" and "links" need root (other users); they exit with 77 and the reason
where they cannot run.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    BLANK, LIMIT, check, check_killed_leaves, environment, read_file, run_case, write_file)
from group_attacker import (  # noqa: E402
    GROUP, make_group_folder, need_root, runs_under_attack)

FRAME_HASHES, ROM, IDLE_ROM = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
STRANGER = 65533  # another user, who plants the links
START_FOLDERS = {"shot", "Sound", "MemoryShot"}
RUNS = 5
FRAMES = ["--frames", "20"]
USAGE = "usage: frame-hashes"


def run(folder, args, work):
    """The run's exit code (None when it hung), output and standard error."""
    try:
        return subprocess.run([FRAME_HASHES] + args, cwd=folder, env=environment(work), capture_output=True,
                              text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(e.cmd, None, "", "(hung: killed after %d s)" % LIMIT)


def reference(work):
    """The hashes of the run in a private folder."""
    own = tempfile.mkdtemp(prefix="own-", dir=work)
    p = run(own, ["--rom", ROM] + FRAMES, work)
    check(p.returncode == 0 and p.stdout.count("\n") == 20, "the private run: ended with %s: %s%s" %
          (p.returncode, p.stdout, p.stderr))
    idle = run(own, ["--rom", IDLE_ROM] + FRAMES, work)
    check(idle.stdout != p.stdout, "the idle TOS image gives the hashes of the run's own: the test sees no swap")
    return p.stdout


def case_swap(work):
    need_root()
    os.chmod(work, 0o755)
    expected = reference(work)
    shared = os.path.join(work, "shared")
    make_group_folder(shared)
    disk = os.path.join(work, "root.st")
    write_file(disk, BLANK)
    settings = ("[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Machine]\nMachine=1\n[Disks]\nDriveA=%s\n"
                "FloppyAProtected=1\n[Graphics]\nbAskFullscreen=0\n" % (IDLE_ROM, disk))

    def run_once(n):
        p = run(shared, ["--rom", ROM] + FRAMES, work)
        what = "run %d" % (n + 1)
        check(p.returncode == 0, "%s: ended with %s: %s" % (what, p.returncode, p.stderr))
        check(p.stdout == expected, "%s: the hashes are not those of its own settings:\n%s" % (what, p.stdout))
    runs_under_attack(shared, settings, run_once, RUNS, START_FOLDERS)


def case_links(work):
    need_root()
    os.chmod(work, 0o755)
    expected = reference(work)
    secret = b"root's own file\n"
    # (the folder, its group and mode)
    for kind, group, mode in (("group", GROUP, 0o2775), ("sticky", 0, 0o1777)):
        here = tempfile.mkdtemp(prefix="case-", dir=work)
        victim, shared = os.path.join(here, "victim.txt"), os.path.join(here, "shared")
        write_file(victim, secret)
        os.chmod(victim, 0o600)
        os.mkdir(shared)
        os.chown(shared, 0, group)
        os.chmod(shared, mode)
        # The shell's PID is the tool's after the exec: the link is at the
        # settings' name of that run, made before it starts.
        p = subprocess.run(["sh", "-c", 'ln -s "$1" frame-hashes-$$.ini && chown -h %d:%d frame-hashes-$$.ini && '
                            'echo $$ >&2 && exec "$0" --rom "$2" --frames 20' % (STRANGER, group),
                            FRAME_HASHES, victim, ROM], cwd=shared, env=environment(work), capture_output=True,
                           text=True, timeout=LIMIT)
        what = "the link in the %s folder" % kind
        name = "frame-hashes-%s.ini" % p.stderr.split("\n")[0]
        link = os.path.join(shared, name)
        check(p.returncode == 0 and p.stdout == expected, "%s: ended with %s, its own hashes %s: %s" %
              (what, p.returncode, "printed" if p.stdout == expected else "not printed", p.stderr))
        check(read_file(victim) == secret, "%s: the link's target was written: %r" % (what, read_file(victim)))
        check(os.path.islink(link) and os.readlink(link) == victim and os.lstat(link).st_uid == STRANGER,
              "%s: the link was changed" % what)
        check(sorted(os.listdir(shared)) == sorted(START_FOLDERS | {name}),
              "%s: in the working folder: %s" % (what, sorted(os.listdir(shared))))


def case_killed(work):
    check_killed_leaves([FRAME_HASHES, "--rom", ROM, "--frames", "1000000"], work, START_FOLDERS)


def case_arguments(work):
    missing = os.path.join(work, "missing.img")
    text = os.path.join(work, "text.img")
    write_file(text, b"no TOS image\n" * 20000)
    folder = os.path.join(work, "folder.img")
    os.mkdir(folder)
    # A name with a control character, shown escaped.
    escaped = os.path.join(work, "missing\x1b[2J.img")
    number = ": not a number from 0 to 1000000"
    rom = ["--rom", ROM]
    # (arguments, exit code, what standard error says: the usage follows with
    # exit code 2; with 0, the frames printed)
    cases = [
        (["--bogus", "1"] + rom, 2, "unknown option --bogus"),
        (rom + ["-f", "1"], 2, "unknown option -f"),
        (["--rom"], 2, "--rom needs a value"),
        (rom + ["--frames"], 2, "--frames needs a value"),
        (rom + ["--machine"], 2, "--machine needs a value"),
        (rom + ["--mode"], 2, "--mode needs a value"),
        ([], 2, "--rom FILE is needed"),
        (["--frames", "5"], 2, "--rom FILE is needed"),
        (["--rom", ""], 2, "--rom FILE is needed"),
        (rom + ["--frames", "12x"], 2, "--frames 12x" + number),
        (rom + ["--frames", "1.5"], 2, "--frames 1.5" + number),
        (rom + ["--frames", "-1"], 2, "--frames -1" + number),
        (rom + ["--frames", ""], 2, "--frames " + number),
        (rom + ["--frames", " 5"], 2, "--frames  5" + number),
        (rom + ["--frames", "1000001"], 2, "--frames 1000001" + number),
        (rom + ["--frames", "99999999999999999999"], 2, "--frames 99999999999999999999" + number),
        (rom + ["--machine", "2"], 2, "--machine takes 0 or 1, not 2"),
        (rom + ["--machine", "ste"], 2, "--machine takes 0 or 1, not ste"),
        (rom + ["--mode", "4"], 2, "--mode takes 0 to 3 or texture, not 4"),
        (rom + ["--mode", "-1"], 2, "--mode takes 0 to 3 or texture, not -1"),
        (rom + ["--mode", "textures"], 2, "--mode takes 0 to 3 or texture, not textures"),
        (["--rom", ROM + " "], 2, "--rom: the settings text would not keep the path as it is"),
        (["--rom", missing], 1, "the TOS image %s did not load: No such file or directory" % missing),
        (["--rom", text], 1, "the TOS image %s did not load: not a TOS image" % text),
        (["--rom", folder], 1, "the TOS image %s did not load: not a regular file" % folder),
        (["--rom", escaped], 1, "the TOS image %s did not load: No such file or directory" %
         escaped.replace("\x1b", "\\x1b")),
        (rom + ["--frames", "0", "--machine", "1", "--mode", "texture"], 0, ""),
        (rom + ["--frames", "3", "--machine", "0", "--mode", "3"], 0, "1 2 3"),
        (rom + ["--frames", "2", "--mode", "0", "--machine", "1"], 0, "1 2"),
    ]
    for args, code, message in cases:
        what = " ".join(a.replace(work + "/", "") for a in args).replace("\x1b", "\\x1b") or "no arguments"
        p = run(work, args, work)
        check(p.returncode == code, "%s: ended with %s, not %d: %s" % (what, p.returncode, code, p.stderr))
        if code == 0:
            frames = [line.split()[0] for line in p.stdout.splitlines() if re.fullmatch(r"\d+ [0-9a-f]{16}", line)]
            check(" ".join(frames) == message and p.stdout.count("\n") == len(frames),
                  "%s: printed %r" % (what, p.stdout[:200]))
            continue
        # A file that does not load is told in one line, alone.
        told = "frame-hashes: " + message in p.stderr if code == 2 else p.stderr == "frame-hashes: " + message + "\n"
        check(told, "%s: not told '%s': %s" % (what, message, p.stderr))
        check((USAGE in p.stderr) == (code == 2), "%s: the usage %s: %s" %
              (what, "missing" if code == 2 else "given", p.stderr))
        check(p.stdout == "", "%s: printed %r" % (what, p.stdout[:200]))
    p = run(work, ["--help"], work)
    check(p.returncode == 2 and p.stdout.startswith(USAGE) and "0 to 1000000 frames" in p.stdout,
          "--help: ended with %s: %s%s" % (p.returncode, p.stdout, p.stderr))
    left = sorted(set(os.listdir(work)) - START_FOLDERS - {"text.img", "folder.img"})
    check(not left, "left in the working folder: %s" % left)


def main():
    cases = {"swap": case_swap, "links": case_links, "killed": case_killed, "arguments": case_arguments}
    run_case("frame-hashes-", cases[CASE])


main()
