#!/usr/bin/python3
"""ostra-headless writing drive A's disk back keeps the disk's access list
and extended attributes.

usage: disk_attributes_test.py OSTRA_HEADLESS WRITE_ROM

WRITE_ROM writes the first sector of the disk in drive A. A disk with an
access list that names a user (user 1234 may read, the group may read, the
mask lets both read and write) and an attribute of the user space is written
back with both byte for byte. Run in a user namespace that does not map user
1234, the list cannot be copied: the run ends with exit code 1 and says so,
and the disk keeps its bytes, its list and its attribute, with no temporary
file beside it.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HEADLESS, ROM = (os.path.abspath(p) for p in sys.argv[1:3])
LIMIT = 60  # seconds before a run counts as hung
SKIP = 77  # ctest's skip code
BLANK = bytes(2 * 80 * 9 * 512)  # a 720 KB disk, read by its size
ACCESS_LIST = "system.posix_acl_access"
# Version 2, then entries of tag, permissions and id, in order of tag and id.
NAMED_USER_LIST = struct.pack("<I", 2) + b"".join(
    struct.pack("<HHI", tag, perm, uid) for tag, perm, uid in (
        (0x01, 6, 0xFFFFFFFF), (0x02, 4, 1234), (0x04, 4, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF),
        (0x20, 4, 0xFFFFFFFF)))
failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL:", text)


def attributes(path):
    return {name: os.getxattr(path, name) for name in sorted(os.listxattr(path))}


def run(work, prefix):
    env = dict(os.environ)
    env.update({"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config")})
    try:
        p = subprocess.run(prefix + [HEADLESS, "--rom", ROM, "--frames", "150", "--disk", "g.st"], cwd=work,
                           env=env, capture_output=True, text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return None, "hung"
    return p.returncode, p.stdout + p.stderr


def main():
    if subprocess.run(["unshare", "--user", "--map-root-user", "true"], capture_output=True).returncode != 0:
        namespace = None
        print("SKIP: the case of a user namespace: no user namespace here")
    else:
        namespace = ["unshare", "--user", "--map-root-user"]
    for what, prefix in (("written back", []), ("in a user namespace", namespace)):
        if prefix is None:
            continue
        work = tempfile.mkdtemp(prefix="disk-attributes-")
        try:
            disk = os.path.join(work, "g.st")
            with open(disk, "wb") as f:
                f.write(BLANK)
            os.chmod(disk, 0o664)
            try:
                os.setxattr(disk, ACCESS_LIST, NAMED_USER_LIST)
            except OSError as e:
                print("SKIP: no access lists on this file system:", e)
                sys.exit(SKIP)
            os.setxattr(disk, "user.label", b"GAME DISK 1")
            before = attributes(disk)
            code, out = run(work, prefix)
            with open(disk, "rb") as f:
                data = f.read()
            if prefix:
                check(code == 1, "%s: ended with %s: %s" % (what, code, out))
                told = ("The disk image %s could not be written back:\nits access list cannot be copied: Invalid argument"
                        % disk)
                check(told in out, "%s: not told '%s': %s" % (what, told, out))
                check(data == BLANK, "%s: the disk was written" % what)
            else:
                check(code == 0, "%s: ended with %s: %s" % (what, code, out))
                check(data[:512] == b"\xa5" * 512 and data[512:] == BLANK[512:], "%s: the sector is not in the disk"
                      % what)
            check(attributes(disk) == before, "%s: the attributes were %s, now %s" % (what, before, attributes(disk)))
            check(os.stat(disk).st_mode & 0o7777 == 0o664, "%s: mode %o" % (what, os.stat(disk).st_mode & 0o7777))
            left = [n for n in os.listdir(work) if n.startswith("g.st.")]
            check(not left, "%s: left behind: %s" % (what, left))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
