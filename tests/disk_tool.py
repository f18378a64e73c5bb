"""What the tests of ostra-headless's disk write-back share: the disk they
run it on, the checks that gather failures, the environment of a run, and
waiting for a run or for something it does, a case run in a folder of its
own, and a run killed that must leave nothing behind, its settings sealed
while it runs."""
import fcntl
import mmap
import os
import shutil
import subprocess
import sys
import tempfile
import time

LIMIT = 60  # seconds before a run counts as hung
SKIP = 77
BLANK = bytes(2 * 80 * 9 * 512)  # a 720 KB disk, read by its size
WRITTEN = b"\xa5" * 512 + BLANK[512:]  # the disk once the test program has written its first sector
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL:", text)


def environment(work, preload=None):
    env = dict(os.environ)
    env.update({"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config")})
    env.pop("LD_PRELOAD", None)
    if preload:
        env["LD_PRELOAD"] = preload
        # A sanitized build wants its runtime first; the shim only wraps fsync.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return env


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)


def made(path, owner, mode, data=None):
    """path, as a folder (data None) or a file holding data, owner's, of mode."""
    if data is None:
        os.mkdir(path)
    else:
        write_file(path, data)
    os.lchown(path, owner, owner)
    os.chmod(path, mode)
    return path


def poll(condition, proc):
    """Waits for condition while proc runs; whether it came."""
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        if condition():
            return True
        if proc.poll() is not None:
            return False
        time.sleep(0.001)
    return False


def finish(proc):
    try:
        out, err = proc.communicate(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        err += "\n(hung: killed)"
    return out, err


def run_case(prefix, case):
    """Runs case in a new folder of its own, removed afterwards; exits 1 when
    a check failed, else prints "ok"."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        case(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


# The seals the settings handed to the machine carry: no write, no cut, no
# growth, and no seal taken off or added.
SETTINGS_SEALS = {"F_SEAL_WRITE": fcntl.F_SEAL_WRITE, "F_SEAL_SHRINK": fcntl.F_SEAL_SHRINK,
                  "F_SEAL_GROW": fcntl.F_SEAL_GROW, "F_SEAL_SEAL": fcntl.F_SEAL_SEAL}


def check_settings_sealed(pid):
    """The settings a running tool handed its machine, the file of no name
    the machine opens as /proc/self/fd/N: another opening of it, as the
    machine's, finds every seal on, and no write, cut, growth or writable
    mapping of it goes through; its text stays as it was."""
    fds = "/proc/%d/fd" % pid
    links = {}
    for n in os.listdir(fds):
        try:
            links[n] = os.readlink(os.path.join(fds, n))
        except FileNotFoundError:
            pass  # closed meanwhile
    found = [n for n, link in links.items() if link.startswith("/memfd:") and " settings" in link]
    check(len(found) == 1, "the run holds %d files of settings: %s" % (len(found), sorted(links.values())))
    if len(found) != 1:
        return
    path = os.path.join(fds, found[0])
    reader = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        size = os.fstat(reader).st_size
        text = os.pread(reader, size, 0)
        check(b"[ROMS]" in text, "the settings hold no [ROMS]: %r" % text[:200])
        seals = fcntl.fcntl(reader, fcntl.F_GET_SEALS)
        missing = [name for name, bit in SETTINGS_SEALS.items() if not seals & bit]
        check(not missing, "the settings lack the seals %s (seals 0x%x)" % (", ".join(missing), seals))
        try:
            writer = os.open(path, os.O_RDWR | os.O_CLOEXEC)
        except PermissionError:
            writer = None  # not even opened for writing
        if writer is not None:
            try:
                attempts = (("written over", lambda: os.pwrite(writer, b"[ROMS]\nCount=0\n", 0)),
                            ("written after its end", lambda: os.pwrite(writer, b"\n[Disks]\nDriveA=x\n", size)),
                            ("cut", lambda: os.ftruncate(writer, 0)),
                            ("grown", lambda: os.ftruncate(writer, size + 4096)),
                            ("mapped for writing",
                             lambda: mmap.mmap(writer, size, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)))
                for what, attempt in attempts:
                    try:
                        attempt()
                        check(False, "the settings were %s" % what)
                    except PermissionError:
                        pass  # refused by a seal
                    except (OSError, ValueError) as e:
                        check(False, "the settings were not %s, but not for a seal: %s" % (what, e))
            finally:
                os.close(writer)
        check(os.fstat(reader).st_size == size and os.pread(reader, size + 1, 0) == text, "the settings changed")
    finally:
        os.close(reader)


def check_killed_leaves(command, work, folders):
    """Runs command in work and, once its start has made the folders it
    makes, checks that its settings are sealed (check_settings_sealed),
    kills it with SIGKILL, and checks that nothing else is left there."""
    proc = subprocess.Popen(command, cwd=work, env=environment(work), stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    running = poll(lambda: set(folders) <= set(os.listdir(work)), proc)
    check(running, "the run ended before it was killed: %s" % proc.returncode)
    try:
        if running:
            check_settings_sealed(proc.pid)
    finally:
        proc.kill()
    finish(proc)
    left = sorted(set(os.listdir(work)) - set(folders))
    check(not left, "left in the working folder: %s" % left)
