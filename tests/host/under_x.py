"""Runs a test program with SDL on a virtual X server of its own (see
xharness.py), for tests that need what only a real window system gives, such
as a window that has the keyboard's focus.

usage: under_x.py PROGRAM ARGS...

The program runs in the session's folder with DISPLAY naming the server and
SDL_VIDEODRIVER=x11; the exit code is the program's. A GoogleTest program
that skips a test fails the run: under X nothing should be left out.
"""
import subprocess
import sys

from xharness import Session

with Session(depth=24) as s:
    env = s.env({"SDL_VIDEODRIVER": "x11"})
    r = subprocess.run(sys.argv[1:], cwd=s.dir, env=env, capture_output=True, text=True, timeout=200)
    sys.stdout.write(r.stdout)
    sys.stderr.write(r.stderr)
    if r.returncode == 0 and "[  SKIPPED ]" in r.stdout:
        print("FAIL: a test was skipped on the X server")
        sys.exit(1)
    sys.exit(r.returncode)
