#!/usr/bin/python3
"""Hostile settings and input files never hold the programs up.

usage: hostile_inputs_test.py OSTRA OSTRA_HEADLESS ROM WRITE_ROM HALT_ROM CASE

ROM idles; WRITE_ROM writes the first sector of the disk in drive A;
HALT_ROM halts the processor at every reset, so that no frame ever ends.
Every start of ostra-headless is timed against a start of the same program
with the values the hostile ones are clamped to, and must take at most a
second more.
CASE "headless": ostra-headless with a ROM count of -2147483648 and with a
FrameSkip of 2147483647 (ForceVBLSync, full screen) runs its frames.
CASE "window": ostra under SDL's dummy video driver with both settings, from
Ostra.ini and from the registry file, reaches its main loop (SIGTERM, sent
once SDL's handler for it is in, ends it) and saves the settings clamped:
"Count=0", "FrameSkip=9". A hang shows as a start or an end that takes far
longer than with the clamped values.
CASE "fifo": a FIFO given to ostra-headless as the TOS image and as the disk
image is refused as quickly as a missing file, with exit code 1 and the
reason ("not a regular file").
CASE "headless-write": ostra-headless that cannot write its settings (a file
size limit of 0) says so with the reason and exits non-zero, leaving no file
behind.
CASE "arguments": ostra-headless refuses arguments it cannot take (a settings
file that is no regular file or too big, numbers out of range or not whole,
an option without its value, an unknown option) within a second, with the
reason: exit code 2 and the usage for an argument, 1 for a file that does not
load, the reason alone on its line and a name with a newline or another
control character in it shown escaped. The largest values it takes pass (a
missing --rom then ends the run).
--help prints the usage and exits 0.
CASE "write-reasons": ostra-headless that cannot write a dump, a screenshot or
a movie says so with the system's reason, in one line of standard error, a
name with a newline in it shown escaped; a dump or screenshot over a file
marked read-only is refused as such, and the file stays as it was.
CASE "full": a dump and a screenshot on a small full tmpfs (mounted by the
test: needs root, skipped otherwise) fail with exit code 1 and leave the old
file as it was, or none, and no temporary file.
CASE "links": links planted at the names ostra-headless could write (a
settings file named after its PID in the working folder, where the settings
once went; the default snapshot a screen capture would make the exit save)
are left alone, their target too, and the run puts no file beside them.
CASE "pipe": an output named /dev/stdout (or /dev/fd/1, /proc/self/fd/1)
while standard output is a pipe goes into the pipe: the bytes the same
output gives in a file, ahead of the report, and exit code 0.
CASE "planted-links": a --screenshot or a --dump through another user's link
in a folder others may write (sticky and writable for all as /tmp, or a
group's 2775 project folder, or another user's own folder; of the test's
own: needs root) to a file of someone else's, a device node, a FIFO or a
name that does not exist is refused: exit code 1, the file and the reason on
standard error, and the link, what it leads to and the folder as they were.
The writer's own link, a user's link to a file of his own, and any link in a
folder nobody but the writer may write, are followed; a device named
directly or through such a link is written straight, as a device (a node of
the test's own, 1:3, so that a fault could replace nothing but it).
CASE "their-fifo": a --dump into a FIFO with a reader of its owner's already
waiting: another user's FIFO in a folder others may write (sticky and
writable for all, or a group's 2775 folder) gets nothing, exit code 1 and
the reason naming him; the runner's own FIFO, root's, and another user's in a
folder only the runner may write get the 16 bytes, for root and for uid
65534 (the other users' rows and the runs as 65534 need root).
CASE "signals": each signal that ends programs (SIGHUP, SIGINT, SIGQUIT,
SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2) sent while ostra-headless runs
ends it without leaving a file in the working folder but the folders the
start makes: SIGHUP, SIGINT and SIGTERM end the run as its last frame would
(exit code 1), the others end the tool by that signal; SIGTERM or SIGINT
ignored when it started stays ignored: sent during the run, it does not end
it, the frames all run, exit code 0, and nothing is left either.
CASE "unreadable": a --ini or --rom the user may not read (run as uid 65534
when the tests run as root) is told as "Permission denied". Where that user
may not reach the test's folder or the program, the case is skipped.
CASE "cartridge": a cartridge image given as --rom is refused as one, with
exit code 1, before the start makes any folder in the working folder.
CASE "paths": a --disk or --rom the settings text would not give back as
given (a blank at its end, a line break, too long for its setting: a full
path of 512 characters for --disk, 256 for --rom) is refused with exit code
2, one character less is not; one that does not load (missing, no image, too long
for the drive) ends the run with exit code 1 and the reason; no disk the run
would write is changed.
CASE "read-links": a --rom, --disk or --ini whose name leads through another
user's link in its middle, in a folder anyone may write, to a folder of the
reader's own (only the reader may enter it) is not read: exit code 1, and the
reason names the link and its owner. Through the reader's own link, or the
other user's link to a folder of his own with his files in it, each is read
(needs root, skipped otherwise).
CASE "halted": ostra-headless with a TOS image that halts the processor at
every reset runs no frame: asked for frames, it ends with exit code 1, asked
for none, with 0; both report "frames: 0".
"""
import os
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from full_tmpfs import fill, mount_tmpfs, unmount  # noqa: E402
from group_attacker import (  # noqa: E402
    as_user, need_nobody_to_reach, owner_name, their_link_text, through_their_link_text)

OSTRA, HEADLESS, ROM, WRITE_ROM, HALT_ROM = (os.path.abspath(p) for p in sys.argv[1:6])
CASE = sys.argv[6]
LIMIT = 30  # seconds before a run counts as hung
SKIP = 77  # ctest's skip code for these tests
NOBODY = 65534  # the ordinary user a root run drops to
GROUP = 65530  # the group of a shared project folder
FULL_SCREEN = "ForceVBLSync=1\nbFullscreen=1\nbAskFullscreen=0\n"
HUGE_SKIP = "[Graphics]\nFrameSkip=2147483647\n" + FULL_SCREEN
MOST_SKIP = "[Graphics]\nFrameSkip=9\n" + FULL_SCREEN
NEGATIVE_COUNT = "[ROMS]\nCount=-2147483648\n[Graphics]\nbAskFullscreen=0\n"
ORDINARY = "[Graphics]\nbAskFullscreen=0\n"
# The folders the start makes in the working folder.
START_FOLDERS = ["shot", "Sound", "MemoryShot"]
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL:", text)


def environment(work):
    env = dict(os.environ)
    env.update({"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
                "SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"})
    return env


def headless(work, args, preexec=None):
    """Runs ostra-headless in work: (exit code, output, seconds)."""
    start = time.monotonic()
    try:
        p = subprocess.run([HEADLESS] + args, cwd=work, env=environment(work), capture_output=True, text=True,
                           timeout=LIMIT, preexec_fn=preexec)
    except subprocess.TimeoutExpired:
        return None, "hung", LIMIT
    return p.returncode, p.stdout + p.stderr, time.monotonic() - start


def write(work, name, text):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)


def timed_headless(work, name, settings, args, what, clamped):
    """A run with the clamped settings, then the run with the settings: both
    end well, the second at most a second later than the first."""
    write(work, "clamped.ini", clamped)
    _, _, base = headless(work, ["--ini", "clamped.ini"] + args)
    write(work, name, settings)
    code, out, seconds = headless(work, ["--ini", name] + args)
    check(code == 0, "%s: ostra-headless ended with %s: %s" % (what, code, out))
    check(seconds <= base + 1.0, "%s: started in %.2f s, with the clamped values %.2f s" % (what, seconds, base))
    return out


def case_headless(work):
    timed_headless(work, "count.ini", NEGATIVE_COUNT, ["--frames", "0"], "ROM count -2147483648",
                   NEGATIVE_COUNT.replace("-2147483648", "0"))
    timed_headless(work, "skip.ini", HUGE_SKIP, ["--rom", ROM, "--frames", "5"], "FrameSkip 2147483647", MOST_SKIP)


def catches_sigterm(pid):
    """Whether the process has a handler for SIGTERM: SDL puts its own in when
    it starts the video, and before that SIGTERM ends the program unsaved."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    except OSError:
        pass
    return False


def window_run(work):
    """ostra in work, ended by SIGTERM once it catches it: (exit code, output,
    seconds to the handler, seconds from the signal to the end). A start or an
    end that takes LIMIT seconds is a hang (exit code None)."""
    start = time.monotonic()
    proc = subprocess.Popen([OSTRA], cwd=work, env=environment(work), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    while not catches_sigterm(proc.pid) and proc.poll() is None and time.monotonic() - start < LIMIT:
        time.sleep(0.01)
    started = time.monotonic() - start
    try:
        if proc.poll() is not None or started >= LIMIT:
            raise subprocess.TimeoutExpired(OSTRA, LIMIT)
        proc.send_signal(signal.SIGTERM)
        signalled = time.monotonic()
        out, _ = proc.communicate(timeout=LIMIT)
        return proc.returncode, out, started, time.monotonic() - signalled
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        return None, "hung or ended before it caught SIGTERM: %s" % out, started, LIMIT


def slower(seconds, base):
    """A phase far slower than with the clamped values: a stall, not a busy machine."""
    return seconds > 2 * base + 2.0


def case_window(work):
    write(work, "Ostra.ini", "[ROMS]\nCount=0\n" + MOST_SKIP)
    code, out, base_start, base_end = window_run(work)
    check(code == 0, "start with the clamped values: ostra ended with %s: %s" % (code, out))
    registry = os.path.join(work, "config", "Ostra", "SOFTWARE_Ostra.reg")
    for where in ("Ostra.ini", "registry"):
        os.remove(os.path.join(work, "Ostra.ini"))
        if where == "Ostra.ini":
            write(work, "Ostra.ini", NEGATIVE_COUNT + HUGE_SKIP.replace("[Graphics]\n", ""))
        else:
            os.makedirs(os.path.dirname(registry), exist_ok=True)
            with open(registry, "w") as f:
                f.write('["ROMS"]\n"Count"=dword:80000000\n["Graphics"]\n"FrameSkip"=dword:7fffffff\n'
                        '"ForceVBLSync"=dword:00000001\n"bFullscreen"=dword:00000001\n'
                        '"bAskFullscreen"=dword:00000000\n')
        code, out, started, ended = window_run(work)
        check(code == 0, "%s: ostra ended with %s: %s" % (where, code, out))
        check(not slower(started, base_start), "%s: caught SIGTERM %.2f s after its start, with the clamped values "
              "%.2f s" % (where, started, base_start))
        check(not slower(ended, base_end), "%s: ended %.2f s after SIGTERM, with the clamped values %.2f s"
              % (where, ended, base_end))
        saved = open(os.path.join(work, "Ostra.ini")).read() if os.path.exists(os.path.join(work, "Ostra.ini")) else ""
        check("[ROMS]\nCount=0\n" in saved and "\nFrameSkip=9\n" in saved,
              "%s: the clamped values are not what was saved:\n%s" % (where, saved))


def case_fifo(work):
    """Each run is timed against the same run with a missing file."""
    fifo = os.path.join(work, "image.fifo")
    os.mkfifo(fifo)
    missing = os.path.join(work, "missing.img")
    write(work, "ordinary.ini", ORDINARY)
    for what, args, reason in (
            ("TOS", ["--rom", None, "--frames", "0"], "the TOS image %s did not load: not a regular file" % fifo),
            ("disk", ["--rom", ROM, "--disk", None, "--frames", "1"],
             "Unable to insert %s in drive A:\nUnable to open the disk image file: Not a regular file" % fifo)):
        def run(path):
            return headless(work, ["--ini", "ordinary.ini"] + [path if a is None else a for a in args])
        _, _, base = run(missing)
        code, out, seconds = run(fifo)
        check(code == 1, "FIFO as %s: ostra-headless ended with %s: %s" % (what, code, out))
        check(seconds <= base + 1.0, "FIFO as %s: ended in %.2f s, with a missing file %.2f s" % (what, seconds, base))
        check(reason in out, "FIFO as %s: not told '%s': %s" % (what, reason, out))
        check("frames:" not in out, "FIFO as %s: the machine ran: %s" % (what, out))


def no_file_writes():
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def case_headless_write(work):
    write(work, "ordinary.ini", ORDINARY)
    code, out, _ = headless(work, ["--ini", "ordinary.ini", "--rom", ROM, "--frames", "0"], no_file_writes)
    check(code not in (0, None), "ostra-headless ended with %s although its settings were not written" % code)
    told = "ostra-headless: cannot write the settings: File too large"
    check(told in out, "not told '%s': %s" % (told, out))
    check(os.listdir(work) == ["ordinary.ini"], "left behind: %s" % os.listdir(work))


USAGE = "usage: ostra-headless"


def case_arguments(work):
    fifo = os.path.join(work, "settings.fifo")
    os.mkfifo(fifo)
    folder = os.path.join(work, "settings.d")
    os.mkdir(folder)
    big = os.path.join(work, "big.ini")
    write(work, "big.ini", ORDINARY + "; " + "x" * (1024 * 1024) + "\n")
    # 1 MB exactly, and one byte more.
    most, over = os.path.join(work, "most.ini"), os.path.join(work, "over.ini")
    write(work, "most.ini", ORDINARY + ";" + "x" * (1024 * 1024 - len(ORDINARY) - 2) + "\n")
    write(work, "over.ini", ORDINARY + ";" + "x" * (1024 * 1024 - len(ORDINARY) - 1) + "\n")
    missing = os.path.join(work, "missing.ini")
    # Names with a control character, shown escaped in the one line that
    # names them.
    broken = os.path.join(work, "a\nb.ini")
    escaped = "missing\x1b[2J.img"
    # Arguments taken: the run then ends at the TOS image that is not there.
    no_tos = ["--rom", "missing.img"]
    taken = "the TOS image missing.img did not load: No such file or directory"
    not_number = ": not a number from 0 to 1000000"
    bad_address = ": the address is not a number from 0 to 0xFFFFFF"
    bad_length = ": the length is not a number from 1 to 0x1000000"
    # (arguments, what the message says, whether the usage follows: a refused
    # argument, exit code 2; else a file that does not load, exit code 1)
    cases = [
        (["--ini", "/dev/zero"], "cannot read /dev/zero: not a regular file", False),
        (["--ini", fifo], "cannot read %s: not a regular file" % fifo, False),
        (["--ini", folder], "cannot read %s: not a regular file" % folder, False),
        (["--ini", big], "cannot read %s: larger than 1 MB" % big, False),
        (["--ini", missing], "cannot read %s: No such file or directory" % missing, False),
        (["--ini", over], "cannot read %s: larger than 1 MB" % over, False),
        (["--ini", broken], "cannot read %s/a\\nb.ini: No such file or directory" % work, False),
        (["--rom", escaped], "the TOS image missing\\x1b[2J.img did not load: No such file or directory", False),
        (["--ini", most] + no_tos, taken, False),
        (["--frames", "1000000"] + no_tos, taken, False),
        (["--dump", "0xFFFFFF:1:d"] + no_tos, taken, False),
        (["--dump", "0:0x1000000:d"] + no_tos, taken, False),
        (["--frames", "99999999999999999999"], "--frames 99999999999999999999" + not_number, True),
        (["--frames", "1000001"], "--frames 1000001" + not_number, True),
        (["--frames", "-1"], "--frames -1" + not_number, True),
        (["--frames", "12x"], "--frames 12x" + not_number, True),
        (["--dump", "0x1000000:4:d"], "--dump 0x1000000:4:d" + bad_address, True),
        (["--dump", "99999999999999999999:4:d"], "--dump 99999999999999999999:4:d" + bad_address, True),
        (["--dump", "-1:4:d"], "--dump -1:4:d" + bad_address, True),
        (["--dump", "-0:4:d"], "--dump -0:4:d" + bad_address, True),
        (["--dump", "0:0x1000001:d"], "--dump 0:0x1000001:d" + bad_length, True),
        (["--dump", "0:-1:d"], "--dump 0:-1:d" + bad_length, True),
        (["--dump", "0:0:d"], "--dump 0:0:d" + bad_length, True),
        (["--dump", "0:0:a\nb"], "--dump 0:0:a\\nb" + bad_length, True),
        (["--dump", "0:4"], "--dump takes ADDR:LEN:FILE", True),
        (["--dump", "0:4:"], "--dump takes ADDR:LEN:FILE", True),
        (["--frames", "0", "--ini"], "--ini needs a value", True),
        (["--frames"], "--frames needs a value", True),
        (["--bogus", "1"], "unknown option --bogus", True),
    ]
    for args, message, usage in cases:
        what = " ".join(a.replace(work + "/", "") for a in args).replace("\n", "\\n").replace("\x1b", "\\x1b")
        start = time.monotonic()
        try:
            p = subprocess.run([HEADLESS] + args, cwd=work, env=environment(work), capture_output=True, text=True,
                               timeout=2)
        except subprocess.TimeoutExpired:
            check(False, "%s: not refused within 2 s" % what)
            continue
        seconds = time.monotonic() - start
        check(p.returncode == (2 if usage else 1), "%s: ended with %s" % (what, p.returncode))
        check(seconds <= 1.0, "%s: refused after %.2f s" % (what, seconds))
        # The message is the first line, whole (or, before the usage, its
        # beginning).
        line = "ostra-headless: " + message
        told = p.stderr.split("\n")[0].startswith(line) if usage else p.stderr == line + "\n"
        check(told, "%s: not told '%s' alone on its line: %s" % (what, message, p.stderr))
        check((USAGE in p.stderr) == usage, "%s: the usage %s: %s" % (what, "missing" if usage else "given", p.stderr))
        check(p.stdout == "", "%s: the machine ran: %s" % (what, p.stdout))
    left = [n for n in os.listdir(work) if n.startswith("ostra-headless-")]
    check(not left, "left behind: %s" % left)
    p = subprocess.run([HEADLESS, "--help"], cwd=work, env=environment(work), capture_output=True, text=True,
                       timeout=LIMIT)
    check(p.returncode == 0 and p.stdout.startswith(USAGE) and "0 to 1000000 frames" in p.stdout,
          "--help: ended with %s: %s%s" % (p.returncode, p.stdout, p.stderr))


def case_write_reasons(work):
    nowhere = os.path.join(work, "missing", "file")
    # A name with a newline, shown escaped in the one line that names it.
    broken = os.path.join(work, "missing", "a\nb")
    shown = broken.replace("\n", "\\n")
    kept = b"kept as it was\n"
    read_only = {}
    for name in ("read-only.bin", "read-only.png"):
        read_only[name] = os.path.join(work, name)
        with open(read_only[name], "wb") as f:
            f.write(kept)
        os.chmod(read_only[name], 0o444)
    cases = [
        (["--dump", "0:4:" + read_only["read-only.bin"]],
         "cannot write %s: it is marked read-only" % read_only["read-only.bin"]),
        (["--screenshot", read_only["read-only.png"]],
         "cannot write %s: it is marked read-only" % read_only["read-only.png"]),
        (["--dump", "0:4:/dev/full"], "cannot write /dev/full: No space left on device"),
        (["--dump", "0:4:" + nowhere], "cannot write %s: No such file or directory" % nowhere),
        (["--screenshot", "/dev/full"], "cannot write /dev/full: No space left on device"),
        (["--screenshot", nowhere], "cannot write %s: No such file or directory" % nowhere),
        (["--avi", nowhere], "cannot create %s: No such file or directory" % nowhere),
        (["--dump", "0:16:" + broken], "cannot write %s: No such file or directory" % shown),
        (["--screenshot", broken], "cannot write %s: No such file or directory" % shown),
        (["--avi", broken], "cannot create %s: No such file or directory" % shown),
    ]
    for args, message in cases:
        what = " ".join(args).replace("\n", "\\n")
        try:
            p = subprocess.run([HEADLESS, "--rom", ROM, "--frames", "1"] + args, cwd=work, env=environment(work),
                               capture_output=True, text=True, timeout=LIMIT)
        except subprocess.TimeoutExpired:
            check(False, "%s: hung" % what)
            continue
        check(p.returncode == 1, "%s: ended with %s" % (what, p.returncode))
        line = "ostra-headless: " + message + "\n"
        check(p.stderr == line, "%s: not told '%s' alone on its line: %s" % (what, message, p.stderr))
    for name, path in read_only.items():
        with open(path, "rb") as f:
            check(f.read() == kept, "%s: the read-only file was written" % name)


def case_full(work):
    if os.geteuid() != 0:
        print("SKIP: mounting a small full tmpfs needs root; run the tests as root to check a full disk")
        sys.exit(SKIP)
    full = os.path.join(work, "full")
    os.mkdir(full)
    why = mount_tmpfs(full, 65536)
    if why:
        print("SKIP:", why)
        sys.exit(SKIP)
    try:
        old = {"old.bin": b"the old dump\n", "old.png": b"the old picture\n"}
        for name, data in old.items():
            with open(os.path.join(full, name), "wb") as f:
                f.write(data)
        stopped = fill(full)
        check(stopped is None, "filling the tmpfs: %s" % stopped)
        for option, name in (("--dump", "old.bin"), ("--dump", "new.bin"), ("--screenshot", "old.png"),
                             ("--screenshot", "new.png")):
            path = os.path.join(full, name)
            value = "0:0x10000:" + path if option == "--dump" else path
            code, out, _ = headless(work, ["--rom", ROM, "--frames", "2", option, value])
            what = "%s %s" % (option, name)
            check(code == 1, "%s: ended with %s: %s" % (what, code, out))
            message = "ostra-headless: cannot write %s: No space left on device" % path
            check(message in out, "%s: not told '%s': %s" % (what, message, out))
            if name in old:
                with open(path, "rb") as f:
                    check(f.read() == old[name], "%s: the old file was changed" % what)
            check(sorted(os.listdir(full)) == ["fill", "old.bin", "old.png"],
                  "%s: on the full disk now: %s" % (what, sorted(os.listdir(full))))
    finally:
        unmount(full)


def case_links(work):
    victim = os.path.join(work, "victim.txt")
    def untouched(what, link):
        with open(victim, "rb") as f:
            check(f.read() == b"the link's target\n", "%s: the link's target was written" % what)
        check(os.path.islink(link), "%s: the link is gone" % what)
        write(work, "victim.txt", "the link's target\n")
    write(work, "victim.txt", "the link's target\n")
    # The shell's PID is the tool's after the exec.
    p = subprocess.run(["sh", "-c", 'ln -s victim.txt ostra-headless-$$.ini; echo $$; exec "$0" "$@"', HEADLESS,
                        "--rom", ROM, "--frames", "10"], cwd=work, env=environment(work), capture_output=True,
                       text=True, timeout=LIMIT)
    check(p.returncode == 0, "settings: ostra-headless ended with %s: %s%s" % (p.returncode, p.stdout, p.stderr))
    link = os.path.join(work, "ostra-headless-%s.ini" % p.stdout.split()[0])
    untouched("settings", link)
    check(sorted(os.listdir(work)) == sorted(START_FOLDERS + ["victim.txt", os.path.basename(link)]),
          "settings: left behind: %s" % os.listdir(work))
    os.makedirs(os.path.join(work, "MemoryShot"), exist_ok=True)
    link = os.path.join(work, "MemoryShot", "DefaultSnapshot.Ostra")
    os.symlink("../victim.txt", link)
    for args in (["--shot", "bmp"], ["--avi", "movie.avi"]):
        code, out, _ = headless(work, ["--rom", ROM, "--frames", "10"] + args)
        check(code == 0, "%s: ostra-headless ended with %s: %s" % (args[0], code, out))
        untouched("default snapshot with " + args[0], link)


def case_pipe(work):
    # The outputs of a run, "{}" where each names its file.
    outputs = [
        ["--dump", "0:0x400:{}"],
        ["--screenshot", "{}"],
        ["--dump", "0xFC0000:64:{}", "--dump", "8:8:{}", "--screenshot", "{}"],
    ]
    run = ["--rom", ROM, "--frames", "2"]
    for args in outputs:
        # The same run into files: what the pipe is to carry, in that order.
        named, files = [], []
        for arg in args:
            if arg.endswith("{}"):
                files.append(os.path.join(work, "out%d" % len(files)))
                arg = arg.replace("{}", files[-1])
            named.append(arg)
        code, out, _ = headless(work, run + named)
        check(code == 0, "%s: into files, ended with %s: %s" % (" ".join(named), code, out))
        expected = b""
        for name in files:
            with open(name, "rb") as f:
                expected += f.read()
            os.remove(name)
        for name in ("/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"):
            piped = [arg.replace("{}", name) for arg in args]
            what = " ".join(piped)
            p = subprocess.run([HEADLESS] + run + piped, cwd=work, env=environment(work), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=LIMIT)
            check(p.returncode == 0 and p.stderr == b"", "%s: ended with %s: %s" % (what, p.returncode, p.stderr))
            check(p.stdout[:len(expected)] == expected,
                  "%s: %d bytes through the pipe before the report, not the %d of the files"
                  % (what, p.stdout.find(b"frames: 2\n"), len(expected)))
            check(p.stdout[len(expected):].startswith(b"frames: 2\n"),
                  "%s: after the outputs: %r" % (what, p.stdout[len(expected):][:80]))


def make_node(kind, path):
    """A file, a FIFO or a device node at path; False when it cannot be made."""
    if kind == "file":
        write(os.path.dirname(path), os.path.basename(path), "the link's target\n")
    elif kind == "fifo":
        os.mkfifo(path)
    else:
        try:
            os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        except OSError as e:
            print("SKIP: the device rows: cannot make a device node: %s" % e)
            return False
    return True


def node_state(path):
    """Type, owner, numbers and, for a link what it says, for a file its bytes."""
    st = os.lstat(path)
    state = (st.st_mode, st.st_uid, st.st_rdev)
    if stat.S_ISLNK(st.st_mode):
        return state + (os.readlink(path),)
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return state + (f.read(),)
    return state


def case_planted_links(work):
    if os.geteuid() != 0:
        print("SKIP: links of other users need root; run the tests as root")
        sys.exit(SKIP)
    stranger = NOBODY - 1
    # (what the link leads to and its owner, the folder's owner and mode, the
    # link's owner: None for no link, the node named directly, and whether
    # it is followed). A link is followed when it is root's, when its owner
    # owns what it leads to, or when nobody but root may write its folder.
    sticky, group, private = 0o1777, 0o2775, 0o755
    rows = [("file", 0, 0, sticky, stranger, False), ("device", 0, 0, sticky, stranger, False),
            ("fifo", 0, 0, sticky, stranger, False), ("file", 0, NOBODY, sticky, stranger, False),
            ("file", 0, NOBODY, sticky, 0, True), ("file", 0, NOBODY, sticky, NOBODY, False),
            ("file", NOBODY, NOBODY, sticky, NOBODY, True), ("file", 0, 0, group, NOBODY, False),
            ("missing", 0, 0, group, NOBODY, False), ("file", NOBODY, 0, group, NOBODY, True),
            ("file", 0, NOBODY, private, NOBODY, False), ("file", 0, 0, private, stranger, True),
            ("device", 0, NOBODY, sticky, 0, True), ("device", 0, NOBODY, sticky, None, True)]
    for option in ("--screenshot", "--dump"):
        for kind, target_owner, folder_owner, mode, link_owner, followed in rows:
            what = "%s to a %s of %s, the link of %s in the folder (%o) of %s" % (
                option, kind, target_owner, link_owner, mode, folder_owner)
            here = tempfile.mkdtemp(dir=work)
            try:
                os.chmod(here, 0o755)
                target = os.path.join(here, "target")
                if kind != "missing" and not make_node(kind, target):
                    continue
                if kind != "missing":
                    os.lchown(target, target_owner, target_owner)
                shared = os.path.join(here, "shared")
                os.mkdir(shared)
                os.chown(shared, folder_owner, GROUP)
                os.chmod(shared, mode)
                path = target
                if link_owner is not None:
                    path = os.path.join(shared, "out.png")
                    os.symlink(target, path)
                    os.lchown(path, link_owner, link_owner)
                names = [n for n in (target, path) if os.path.lexists(n)]
                before = {p: node_state(p) for p in names}
                value = "0:16:" + path if option == "--dump" else path
                code, out, _ = headless(here, ["--rom", ROM, "--frames", "2", option, value])
                if followed:
                    check(code == 0, "%s: ended with %s: %s" % (what, code, out))
                else:
                    check(code == 1, "%s: ended with %s: %s" % (what, code, out))
                    message = "ostra-headless: cannot write %s: %s" % (path, their_link_text(link_owner))
                    check(message in out, "%s: not told '%s': %s" % (what, message, out))
                after = {p: node_state(p) for p in names}
                if followed and kind == "file":
                    check(after.pop(target) != before.pop(target), "%s: the link's target was not written" % what)
                check(after == before, "%s: changed from %s to %s" % (what, before, after))
                check(not os.path.lexists(target) if kind == "missing" else True,
                      "%s: the missing file the link names was made" % what)
                check(os.listdir(shared) == ([] if link_owner is None else ["out.png"]),
                      "%s: in the shared folder: %s" % (what, os.listdir(shared)))
            finally:
                shutil.rmtree(here, ignore_errors=True)


class FifoReader:
    """A reader of a FIFO waiting before the run, as the FIFO's owner would
    wait for what others write: a child process, dropped to uid, that opens
    it for reading without waiting for a writer and reads what comes until
    its writer closes it, or until it is told that the run is over, or for
    LIMIT seconds at most."""

    def __init__(self, fifo, uid):
        report_read, self.report = os.pipe()
        self.done, done_write = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            got = b""
            try:
                os.close(report_read)
                os.close(done_write)
                if uid != os.geteuid():
                    os.setgroups([])
                    os.setgid(uid)
                    os.setuid(uid)
                fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                os.write(self.report, b"ready")
                deadline = time.monotonic() + LIMIT
                while time.monotonic() < deadline:
                    ready, _, _ = select.select([fd, self.done], [], [], deadline - time.monotonic())
                    if fd in ready:
                        data = os.read(fd, 65536)
                        if not data:
                            break  # its writer came and went
                        got += data
                    elif self.done in ready:
                        break
            except OSError as e:
                got = b"error: %s" % str(e).encode()
            finally:
                os.write(self.report, b"\n" + got)
                os._exit(0)
        os.close(self.report)
        os.close(self.done)
        self.report, self.done = report_read, done_write
        self.ready = os.read(self.report, 5) == b"ready"

    def finish(self):
        """What the reader got."""
        os.close(self.done)
        said = b""
        while True:
            data = os.read(self.report, 65536)
            if not data:
                break
            said += data
        os.close(self.report)
        os.waitpid(self.pid, 0)
        return said[1:] if said.startswith(b"\n") else said


def their_fifo_text(owner):
    """Why another user's FIFO in a shared folder is not written, as the
    program says it."""
    return "it is a FIFO that another user, %s, put in a shared folder" % owner_name(owner)


def case_their_fifo(work):
    root = os.geteuid() == 0
    if root:
        os.chmod(work, 0o755)
        need_nobody_to_reach(work, HEADLESS)
    me = os.geteuid()
    stranger = NOBODY - 1
    sticky, group, private = 0o1777, 0o2775, 0o755
    # (the runner, the FIFO's owner, the folder's owner and mode, whether the
    # FIFO is written): another user's FIFO where others may write is not,
    # the runner's own or root's is, and so is any FIFO in a folder that
    # neither a group nor others may write. RUNNER stands for the runner.
    RUNNER = "runner"
    rows = [(0, stranger, 0, sticky, False), (NOBODY, stranger, 0, sticky, False),
            (0, stranger, 0, group, False), (0, RUNNER, 0, sticky, True), (NOBODY, RUNNER, 0, sticky, True),
            (NOBODY, 0, 0, sticky, True), (0, stranger, RUNNER, private, True),
            (NOBODY, stranger, RUNNER, private, True)]
    if not root:
        # Nobody but root may give a file away or run as another user: the
        # runner's own FIFO in a sticky folder of its own is what is left.
        print("SKIP: the rows of other users' FIFOs and of other runners need root; run the tests as root")
        rows = [(me, RUNNER, RUNNER, sticky, True)]
    for runner, fifo_owner, folder_owner, mode, written in rows:
        fifo_owner = runner if fifo_owner == RUNNER else fifo_owner
        folder_owner = runner if folder_owner == RUNNER else folder_owner
        what = "a FIFO of %d in the folder (%o) of %d, written by %d" % (fifo_owner, mode, folder_owner, runner)
        here = tempfile.mkdtemp(dir=work)
        try:
            # The run's own working folder, with its TOS image, is the runner's.
            os.chmod(here, 0o755)
            run = os.path.join(here, "run")
            os.mkdir(run)
            shutil.copyfile(ROM, os.path.join(run, "idle.img"))
            shared = os.path.join(here, "shared")
            os.mkdir(shared)
            fifo = os.path.join(shared, "out.fifo")
            os.mkfifo(fifo, 0o666)
            os.chmod(fifo, 0o666)
            if root:
                for path in (run, os.path.join(run, "idle.img")):
                    os.chown(path, runner, runner)
                os.chown(fifo, fifo_owner, fifo_owner)
                os.chown(shared, folder_owner, GROUP)
            os.chmod(shared, mode)
            reader = FifoReader(fifo, fifo_owner)
            check(reader.ready, "%s: the reader did not open the FIFO" % what)
            try:
                p = subprocess.run([HEADLESS, "--rom", "idle.img", "--frames", "2", "--dump", "0:16:" + fifo],
                                   cwd=run, env=environment(run), capture_output=True, text=True, timeout=LIMIT,
                                   **(as_user(runner) if runner != me else {}))
            except subprocess.TimeoutExpired:
                p = None
            finally:
                got = reader.finish()
            if p is None:
                check(False, "%s: the run hung" % what)
                continue
            if written:
                check(p.returncode == 0 and p.stderr == "", "%s: ended with %s: %s" % (what, p.returncode, p.stderr))
                check(len(got) == 16, "%s: the reader got %d bytes: %r" % (what, len(got), got[:32]))
            else:
                told = "ostra-headless: cannot write %s: %s\n" % (fifo, their_fifo_text(fifo_owner))
                check(p.returncode == 1, "%s: ended with %s: %s" % (what, p.returncode, p.stderr))
                check(p.stderr == told, "%s: not told '%s': %s" % (what, told, p.stderr))
                check(got == b"", "%s: the reader got %d bytes: %r" % (what, len(got), got[:32]))
            check("frames: 2\n" in p.stdout, "%s: the run did not run its frames: %s" % (what, p.stdout))
        finally:
            shutil.rmtree(here, ignore_errors=True)


def case_read_links(work):
    if os.geteuid() != 0:
        print("SKIP: links of other users need root; run the tests as root")
        sys.exit(SKIP)
    stranger = NOBODY - 1
    os.chmod(work, 0o755)
    shared = os.path.join(work, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    with open(ROM, "rb") as f:
        rom = f.read()
    # The reader's own folder, and the other user's, each with a TOS image, a
    # disk and settings of its owner's.
    for name, owner, mode in (("mine", 0, 0o700), ("his", stranger, 0o755)):
        folder = os.path.join(work, name)
        os.mkdir(folder, mode)
        for file, data in (("tos.img", rom), ("disk.st", bytes(368640)), ("run.ini", ORDINARY.encode())):
            with open(os.path.join(folder, file), "wb") as f:
                f.write(data)
            os.chown(os.path.join(folder, file), owner, owner)
        os.chown(folder, owner, owner)
    # (the link's name and owner, the folder it leads to, whether it is followed)
    rows = [("theirs", stranger, "mine", False), ("own", 0, "mine", True), ("his", stranger, "his", True)]
    for link_name, owner, to, followed in rows:
        link = os.path.join(shared, link_name)
        os.symlink(os.path.join(work, to), link)
        os.lchown(link, owner, owner)
        words = through_their_link_text(link, owner)
        for what, args, message in (
                ("--rom", ["--rom", link + "/tos.img"], "the TOS image %s/tos.img did not load: %s" % (link, words)),
                ("--disk", ["--rom", ROM, "--disk", link + "/disk.st"],
                 "Unable to insert %s/disk.st in drive A:\nUnable to open the disk image file: %s" % (link, words)),
                ("--ini", ["--ini", link + "/run.ini", "--rom", ROM],
                 "ostra-headless: cannot read %s/run.ini: %s" % (link, words))):
            what = "%s through %s" % (what, link_name)
            code, out, _ = headless(work, args + ["--frames", "0"])
            if followed:
                check(code == 0, "%s: ended with %s: %s" % (what, code, out))
            else:
                check(code == 1, "%s: ended with %s: %s" % (what, code, out))
                check(message in out, "%s: not told '%s': %s" % (what, message, out))
                check("frames:" not in out, "%s: the machine ran: %s" % (what, out))
    for name in ("mine", "his"):
        left = sorted(os.listdir(os.path.join(work, name)))
        check(left == ["disk.st", "run.ini", "tos.img"], "in %s: %s" % (name, left))


ENDING_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGALRM, signal.SIGTERM,
                  signal.SIGUSR1, signal.SIGUSR2)
# Those that end the run as its last frame would: it exits 1, cut short.
RUN_ENDING_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)


def case_signals(work):
    # (signal, whether ignored at the start, frames): the one that ends the
    # run finds a million frames to run; the ignored one, a few seconds' worth.
    cases = [(sig, False, 1000000) for sig in ENDING_SIGNALS]
    cases += [(sig, True, 30000) for sig in (signal.SIGTERM, signal.SIGINT)]
    for sig, ignored, frames in cases:
        what = "%s%s" % (sig.name, " ignored" if ignored else "")
        here = tempfile.mkdtemp(prefix="signal-", dir=work)
        def start_as_asked():
            for s in ENDING_SIGNALS:
                signal.signal(s, signal.SIG_DFL)
            if ignored:
                signal.signal(sig, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT dumps no core
        proc = subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", str(frames)], cwd=here, env=environment(work),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                preexec_fn=start_as_asked)
        # The handlers are in before the start reads the settings and makes
        # its folders.
        deadline = time.monotonic() + LIMIT
        while len(os.listdir(here)) < len(START_FOLDERS) and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        running = proc.poll() is None
        check(running, "%s: ostra-headless ended before the signal: %s" % (what, proc.returncode))
        proc.send_signal(sig)
        try:
            out, _ = proc.communicate(timeout=4 * LIMIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, _ = proc.communicate()
        if ignored:
            check(proc.returncode == 0 and "frames: %d\n" % frames in out,
                  "%s: ostra-headless ended with %s: %s" % (what, proc.returncode, out))
        else:
            want = 1 if sig in RUN_ENDING_SIGNALS else -sig
            check(not running or proc.returncode == want, "%s: ostra-headless ended with %s, not %s"
                  % (what, proc.returncode, want))
        left = sorted(set(os.listdir(here)) - set(START_FOLDERS))
        check(not left, "%s: left behind: %s" % (what, left))


def case_unreadable(work):
    root = os.geteuid() == 0
    if root:
        os.chmod(work, 0o755)
        # The user must reach the test's folder and the program it runs.
        need_nobody_to_reach(work, HEADLESS)
    write(work, "unreadable.ini", ORDINARY)
    shutil.copyfile(ROM, os.path.join(work, "unreadable.img"))
    for name in ("unreadable.ini", "unreadable.img"):
        os.chmod(os.path.join(work, name), 0o600 if root else 0)
    user = as_user(NOBODY) if root else {}
    for args, message in (
            (["--ini", "unreadable.ini"], "cannot read unreadable.ini: Permission denied"),
            (["--rom", "unreadable.img"], "the TOS image unreadable.img did not load: Permission denied")):
        p = subprocess.run([HEADLESS, "--frames", "1"] + args, cwd=work, env=environment(work), capture_output=True,
                           text=True, timeout=LIMIT, **user)
        what = " ".join(args)
        check(p.returncode == 1, "%s: ended with %s: %s%s" % (what, p.returncode, p.stdout, p.stderr))
        check("ostra-headless: " + message in p.stderr, "%s: not told '%s': %s" % (what, message, p.stderr))


def case_cartridge(work):
    for name, magic in (("cartridge.img", b"\xab\xcd\xef\x42"), ("diagnostic.img", b"\xfa\x52\x23\x5f")):
        run = os.path.join(work, name + ".run")
        os.mkdir(run)
        with open(os.path.join(run, name), "wb") as f:
            f.write(magic + bytes(0x20000 - len(magic)))
        code, out, _ = headless(run, ["--rom", name, "--frames", "1"])
        check(code == 1, "%s: ended with %s: %s" % (name, code, out))
        message = "ostra-headless: the TOS image %s did not load: a cartridge image, not a TOS image" % name
        check(message in out, "%s: not told '%s': %s" % (name, message, out))
        check("frames:" not in out, "%s: the machine ran: %s" % (name, out))
        check(os.listdir(run) == [name], "%s: left in the working folder: %s" % (name, sorted(os.listdir(run))))


def case_paths(work):
    blank = bytes(80 * 9 * 512)  # a 360 KB disk, read by its size
    for name in ("sp.st", "other.st", "OstraDefault.ST", "written.st"):
        with open(os.path.join(work, name), "wb") as f:
            f.write(blank)
    write(work, "text.st", "no disk image\n" * 100)
    # Relative paths of 600 and 300 characters; the work folder's path makes
    # the second too long for the drive (259) and for a ROM (255), not for
    # drive A's setting (511).
    def long_path(length, end):
        return ("d" * 99 + "/") * (length // 100 - 1) + "x" * (length % 100 + 100 - len(end)) + end
    def exact_path(length, end):
        """A full path of exactly length characters below work."""
        path = work + "/"
        while length - len(path) - len(end) > 100:
            path += "d" * 99 + "/"
        return path + "x" * (length - len(path) - len(end)) + end
    settings_lose = "the settings text would not keep the path as it is"
    cases = [  # (arguments, exit code, what the message says, the disk that stays as it is)
        (["--disk", "sp.st "], 2, "--disk: " + settings_lose, "sp.st"),
        (["--disk", "other.st\nx.st"], 2, "--disk: " + settings_lose, "other.st"),
        (["--disk", long_path(600, ".st")], 2, "--disk: its full path has", "OstraDefault.ST"),
        (["--rom", long_path(300, ".img")], 2, "--rom: its full path has", "OstraDefault.ST"),
        (["--disk", exact_path(512, ".st")], 2, "--disk: its full path has 512 characters, the setting holds 511",
         "OstraDefault.ST"),
        (["--rom", exact_path(256, ".img")], 2, "--rom: its full path has 256 characters, the setting holds 255",
         "OstraDefault.ST"),
        # One character less passes to the drive and the ROM list, which tell
        # their own reasons.
        (["--disk", exact_path(511, ".st")], 1, "Disk image path is too long", "OstraDefault.ST"),
        (["--rom", exact_path(255, ".img")], 1, "%s did not load: No such file or directory" % exact_path(255, ".img"),
         "OstraDefault.ST"),
        (["--disk", long_path(300, ".st")], 1, "Disk image path is too long", "OstraDefault.ST"),
        (["--disk", "missing.st"], 1, "missing.st in drive A:\nUnable to open the disk image file: No such file",
         "OstraDefault.ST"),
        (["--disk", "text.st"], 1, "text.st in drive A:\nUnknown disk image format", "OstraDefault.ST"),
        (["--rom", "missing.img"], 1, "the TOS image missing.img did not load: No such file or directory",
         "OstraDefault.ST"),
    ]
    def state(name):
        path = os.path.join(work, name)
        return open(path, "rb").read(), os.stat(path).st_mtime_ns
    # The run does write the disk it is given.
    code, out, _ = headless(work, ["--rom", WRITE_ROM, "--frames", "150", "--disk", "written.st"])
    check(code == 0 and state("written.st")[0] != blank, "the run did not write its disk: %s %s" % (code, out))
    for args, want, message, disk in cases:
        what = " ".join(args).replace("\n", "\\n")
        before = state(disk)
        code, out, _ = headless(work, ["--rom", WRITE_ROM, "--frames", "150"] + args)
        check(code == want, "%s: ended with %s: %s" % (what, code, out))
        check(message in out, "%s: not told '%s': %s" % (what, message, out))
        check((USAGE in out) == (want == 2), "%s: the usage %s: %s" % (what, "missing" if want == 2 else "given", out))
        check("OstraDefault.ROM" not in out, "%s: the default TOS named: %s" % (what, out))
        check("frames:" not in out, "%s: the machine ran: %s" % (what, out))
        check(state(disk) == before, "%s: %s was changed" % (what, disk))


def case_halted(work):
    # (frames asked, exit code): fewer frames than asked is a failed run.
    for frames, want in (("5", 1), ("0", 0)):
        code, out, _ = headless(work, ["--rom", HALT_ROM, "--frames", frames])
        check(code == want, "--frames %s: ended with %s, not %d: %s" % (frames, code, want, out))
        check("frames: 0\n" in out, "--frames %s: not told 'frames: 0': %s" % (frames, out))


def main():
    cases = {"headless": case_headless, "window": case_window, "fifo": case_fifo,
             "headless-write": case_headless_write, "arguments": case_arguments,
             "write-reasons": case_write_reasons, "full": case_full, "links": case_links, "pipe": case_pipe,
             "planted-links": case_planted_links, "their-fifo": case_their_fifo, "signals": case_signals,
             "unreadable": case_unreadable, "cartridge": case_cartridge, "paths": case_paths,
             "halted": case_halted, "read-links": case_read_links}
    work = tempfile.mkdtemp(prefix="hostile-")
    try:
        cases[CASE](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
