"""A small file system of a test's own that runs full, for the python tests:
a tmpfs mounted on a folder of the test's and filled, as tests/full_tmpfs.h
makes one for the C++ tests. Mounting needs root."""
import errno
import os
import subprocess


def mount_tmpfs(at, size):
    """Mounts a tmpfs of size bytes on the folder at; None, or why not."""
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0777" % size, "ostra-test", at],
                       capture_output=True, text=True)
    return None if r.returncode == 0 else "cannot mount a tmpfs: " + r.stderr.strip()


def unmount(at):
    """Lazily, so that a file a failed test left open cannot keep it."""
    subprocess.run(["umount", "-l", at], capture_output=True)


def fill(folder, keep=0):
    """Takes the room left in folder's file system, less keep bytes, with a
    file named "fill"; None, or the error other than a full disk that
    stopped it."""
    st = os.statvfs(folder)
    left = max(st.f_bavail * st.f_frsize - keep, 0) if keep else None
    with open(os.path.join(folder, "fill"), "ab", buffering=0) as f:
        while left is None or left > 0:
            n = 4096 if left is None else min(left, 4096)
            try:
                if f.write(bytes(n)) == 0:
                    break
            except OSError as e:
                return None if e.errno == errno.ENOSPC else e
            if left is not None:
                left -= n
    return None
