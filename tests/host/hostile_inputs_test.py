#!/usr/bin/python3
"""Hostile settings and input files never hold the programs up.

usage: hostile_inputs_test.py OSTRA OSTRA_HEADLESS ROM CASE

Every start is timed against a start of the same program (which calibrates
its clock for a second) with the values the hostile ones are clamped to, and
must take at most a second more.
CASE "headless": ostra-headless with a ROM count of -2147483648 and with a
FrameSkip of 2147483647 (ForceVBLSync, full screen) runs its frames.
CASE "window": ostra under SDL's dummy video driver with both settings, from
Ostra.ini and from the registry file, reaches its main loop (SIGTERM half a
second after the start ends it) and saves the settings clamped: "Count=0",
"FrameSkip=9".
CASE "fifo": a FIFO given to ostra-headless as the TOS image and as the disk
image is refused at once, the TOS with the missing-file message, the disk
with the missing file's message but for its reason ("Not a regular file").
CASE "headless-write": ostra-headless that cannot write its settings file (a
file size limit of 0) says so and exits non-zero, leaving no file behind.
CASE "arguments": ostra-headless refuses arguments it cannot take (a settings
file that is no regular file or too big, numbers out of range or not whole,
an option without its value, an unknown option) within a second, non-zero,
with the reason; --help prints the usage and exits 0.
CASE "write-reasons": ostra-headless that cannot write a dump, a screenshot or
a movie says so with the system's reason.
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

OSTRA, HEADLESS, ROM = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
LIMIT = 30  # seconds before a run counts as hung
FULL_SCREEN = "ForceVBLSync=1\nbFullscreen=1\nbAskFullscreen=0\n"
HUGE_SKIP = "[Graphics]\nFrameSkip=2147483647\n" + FULL_SCREEN
MOST_SKIP = "[Graphics]\nFrameSkip=9\n" + FULL_SCREEN
NEGATIVE_COUNT = "[ROMS]\nCount=-2147483648\n[Graphics]\nbAskFullscreen=0\n"
ORDINARY = "[Graphics]\nbAskFullscreen=0\n"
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


def window_run(work):
    """ostra in work, ended by SIGTERM half a second after its start:
    (exit code, output, seconds to its end)."""
    start = time.monotonic()
    proc = subprocess.Popen([OSTRA], cwd=work, env=environment(work), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    try:
        time.sleep(0.5)
        proc.send_signal(signal.SIGTERM)
        out, _ = proc.communicate(timeout=LIMIT)
        return proc.returncode, out, time.monotonic() - start
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return None, "hung", LIMIT


def case_window(work):
    write(work, "Ostra.ini", "[ROMS]\nCount=0\n" + MOST_SKIP)
    code, out, base = window_run(work)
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
        code, out, seconds = window_run(work)
        check(code == 0, "%s: ostra ended with %s: %s" % (where, code, out))
        check(seconds <= base + 1.0, "%s: ended %.2f s after its start, one with the clamped values %.2f s"
              % (where, seconds, base))
        saved = open(os.path.join(work, "Ostra.ini")).read() if os.path.exists(os.path.join(work, "Ostra.ini")) else ""
        check("[ROMS]\nCount=0\n" in saved and "\nFrameSkip=9\n" in saved,
              "%s: the clamped values are not what was saved:\n%s" % (where, saved))


def case_fifo(work):
    """Each run is timed against the same run with a missing file."""
    fifo = os.path.join(work, "image.fifo")
    os.mkfifo(fifo)
    missing = os.path.join(work, "missing.img")
    write(work, "ordinary.ini", ORDINARY)
    for what, args in (("TOS", ["--rom", None, "--frames", "0"]),
                       ("disk", ["--rom", ROM, "--disk", None, "--frames", "1"])):
        def run(path):
            return headless(work, ["--ini", "ordinary.ini"] + [path if a is None else a for a in args])
        _, expected, base = run(missing)
        code, out, seconds = run(fifo)
        check(code == 0, "FIFO as %s: ostra-headless ended with %s: %s" % (what, code, out))
        check(seconds <= base + 1.0, "FIFO as %s: ended in %.2f s, with a missing file %.2f s" % (what, seconds, base))
        def outcome(text):
            return [l for l in text.splitlines() if not l.startswith(("host seconds", "speed"))]
        if what == "disk":
            # The same message, with the reason the file did not open.
            check("Not a regular file" in out, "FIFO as disk: no reason given: %s" % out)
            out = out.replace("Not a regular file", "No such file or directory")
        check(outcome(out.replace(fifo, missing)) == outcome(expected),
              "FIFO as %s: not the missing file's outcome:\n%s\n%s" % (what, out, expected))
        if what == "TOS":
            check("the TOS image %s did not load" % fifo in out, "FIFO as TOS: no missing-file message: %s" % out)


def no_file_writes():
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def case_headless_write(work):
    write(work, "ordinary.ini", ORDINARY)
    code, out, _ = headless(work, ["--ini", "ordinary.ini", "--rom", ROM, "--frames", "0"], no_file_writes)
    check(code not in (0, None), "ostra-headless ended with %s although its settings file was not written" % code)
    check("cannot write ostra-headless-" in out, "no word of the failed write: %s" % out)
    left = [n for n in os.listdir(work) if n.startswith("ostra-headless-")]
    check(not left, "left behind: %s" % left)


USAGE = "usage: ostra-headless"


def case_arguments(work):
    fifo = os.path.join(work, "settings.fifo")
    os.mkfifo(fifo)
    folder = os.path.join(work, "settings.d")
    os.mkdir(folder)
    big = os.path.join(work, "big.ini")
    write(work, "big.ini", ORDINARY + "; " + "x" * (1024 * 1024) + "\n")
    missing = os.path.join(work, "missing.ini")
    not_number = ": not a number from 0 to 1000000"
    bad_address = ": the address is not a number from 0 to 0xFFFFFF"
    bad_length = ": the length is not a number from 1 to 0x1000000"
    # (arguments, what the message says, whether the usage follows)
    cases = [
        (["--ini", "/dev/zero"], "cannot read /dev/zero: not a regular file", False),
        (["--ini", fifo], "cannot read %s: not a regular file" % fifo, False),
        (["--ini", folder], "cannot read %s: not a regular file" % folder, False),
        (["--ini", big], "cannot read %s: larger than 1 MB" % big, False),
        (["--ini", missing], "cannot read %s: No such file or directory" % missing, False),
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
        (["--dump", "0:4"], "--dump takes ADDR:LEN:FILE", True),
        (["--frames", "0", "--ini"], "--ini needs a value", True),
        (["--frames"], "--frames needs a value", True),
        (["--bogus", "1"], "unknown option --bogus", True),
    ]
    for args, message, usage in cases:
        what = " ".join(a.replace(work + "/", "") for a in args)
        start = time.monotonic()
        try:
            p = subprocess.run([HEADLESS] + args, cwd=work, env=environment(work), capture_output=True, text=True,
                               timeout=2)
        except subprocess.TimeoutExpired:
            check(False, "%s: not refused within 2 s" % what)
            continue
        seconds = time.monotonic() - start
        check(p.returncode != 0, "%s: ended with %s" % (what, p.returncode))
        check(seconds <= 1.0, "%s: refused after %.2f s" % (what, seconds))
        check("ostra-headless: " + message in p.stderr, "%s: not told '%s': %s" % (what, message, p.stderr))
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
    cases = [
        (["--dump", "0:4:/dev/full"], "cannot write /dev/full: No space left on device"),
        (["--dump", "0:4:" + nowhere], "cannot write %s: No such file or directory" % nowhere),
        (["--screenshot", "/dev/full"], "cannot write /dev/full: No space left on device"),
        (["--screenshot", nowhere], "cannot write %s: No such file or directory" % nowhere),
        (["--avi", nowhere], "cannot create %s: No such file or directory" % nowhere),
    ]
    for args, message in cases:
        code, out, _ = headless(work, ["--rom", ROM, "--frames", "1"] + args)
        check(code not in (0, None), "%s: ended with %s" % (" ".join(args), code))
        check("ostra-headless: " + message in out, "%s: not told '%s': %s" % (" ".join(args), message, out))


def main():
    work = tempfile.mkdtemp(prefix="hostile-")
    try:
        {"headless": case_headless, "window": case_window, "fifo": case_fifo,
         "headless-write": case_headless_write, "arguments": case_arguments,
         "write-reasons": case_write_reasons}[CASE](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
