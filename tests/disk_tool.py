"""What the tests of ostra-headless's disk write-back share: the disk they
run it on, the checks that gather failures, the environment of a run, and
waiting for a run or for something it does, a case run in a folder of its
own, and a run killed that must leave nothing behind."""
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


def check_killed_leaves(command, work, folders):
    """Runs command in work, kills it with SIGKILL once its start has made
    the folders it makes, and checks that nothing else is left there."""
    proc = subprocess.Popen(command, cwd=work, env=environment(work), stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    running = poll(lambda: set(folders) <= set(os.listdir(work)), proc)
    check(running, "the run ended before it was killed: %s" % proc.returncode)
    proc.kill()
    finish(proc)
    left = sorted(set(os.listdir(work)) - set(folders))
    check(not left, "left in the working folder: %s" % left)
