#!/usr/bin/python3
"""The names users give every day still lead where they say: ostra-headless
writes a --dump of 16 bytes through each, with exit code 0, and the bytes are
where the system itself would put them, whatever the walk of a name one part
at a time and the link rule refuse elsewhere.

usage: ordinary_names_test.py OSTRA_HEADLESS ROM CASE

CASE "root": the rows run by root; skipped where the test is not root.
CASE "user": the rows that make sense for an ordinary user, run by uid 65534
(dropped to when the test runs as root, else the user who runs it).
The rows:
  - a relative name, in the working folder;
  - mylink/../out.bin, mylink a link of the runner's own to a folder
    elsewhere: ".." is the parent of the folder the link leads to, as the
    system takes it, and the file goes there;
  - a link of root's in a sticky folder all may write (as /tmp), to a file
    of the runner's own;
  - a dotfile link in the home folder (~/.out, named in full, HOME the
    test's folder) to a file beside it;
  - root only: a group member's link in the group's 2775 folder to his own
    file, which gets the bytes and stays his, with its group and mode;
  - a chain of 40 links of the runner's own is written at its end; one of 41
    is refused with "Too many levels of symbolic links", exit code 1, and
    nothing is written or made;
  - /dev/stdout while standard output is a pipe: the 16 bytes come on the
    pipe before the tool's own lines;
  - /dev/null.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import SKIP, check, failures, read_file, write_file  # noqa: E402
from group_attacker import GROUP, NOBODY, as_user, unreachable_as  # noqa: E402

HEADLESS, ROM = (os.path.abspath(p) for p in sys.argv[1:3])
CASE = sys.argv[3]
LIMIT = 60  # seconds before a run counts as hung
OLD = b"the old contents\n"
RUN = ["--frames", "2"]


def own_pipe(uid):
    """A pipe made by uid, as a user's own pipe is: the system lets no one
    but its maker open it again by a name such as /dev/stdout."""
    if uid == os.geteuid():
        return os.pipe()
    os.setegid(uid)
    os.seteuid(uid)
    try:
        return os.pipe()
    finally:
        os.seteuid(0)
        os.setegid(0)


def run(here, name, uid, home=None):
    """ostra-headless run by uid in the folder here, dumping 16 bytes to name,
    its standard output a pipe of uid's: (exit code, what came on the pipe,
    standard error)."""
    env = dict(os.environ)
    env.update({"HOME": home or here, "XDG_CONFIG_HOME": os.path.join(here, "config")})
    env.pop("LD_PRELOAD", None)
    read_end, write_end = own_pipe(uid)
    try:
        try:
            p = subprocess.run([HEADLESS, "--rom", ROM] + RUN + ["--dump", "0:16:" + name], cwd=here, env=env,
                               stdout=write_end, stderr=subprocess.PIPE, timeout=LIMIT,
                               **(as_user(uid) if uid != os.geteuid() else {}))
        except subprocess.TimeoutExpired:
            return None, b"", b"hung"
        os.close(write_end)
        write_end = None
        with os.fdopen(read_end, "rb") as f:
            read_end = None
            out = f.read()  # a few lines: the pipe held them all
        return p.returncode, out, p.stderr
    finally:
        for end in (read_end, write_end):
            if end is not None:
                os.close(end)


def give(path, uid):
    """path and all below it to uid, links themselves too."""
    os.lchown(path, uid, uid)
    for top, folders, files in os.walk(path):
        for n in folders + files:
            os.lchown(os.path.join(top, n), uid, uid)


def listing(folder):
    """Every name below folder, with what a link says."""
    seen = {}
    for top, folders, files in os.walk(folder):
        for n in folders + files:
            p = os.path.join(top, n)
            seen[os.path.relpath(p, folder)] = os.readlink(p) if os.path.islink(p) else None
    return seen


# Each row makes its files in `here` (the runner's own folder, uid its
# owner), runs the tool and checks where the bytes went; `dump` is what the
# 16 bytes are, `what` names the row in failures.

def relative_name(here, uid, dump, what):
    code, _, err = run(here, "out.bin", uid)
    check(code == 0, "%s: ended with %s: %s" % (what, code, err))
    check(os.path.exists(os.path.join(here, "out.bin")) and read_file(os.path.join(here, "out.bin")) == dump,
          "%s: out.bin does not hold the dump" % what)


def dot_dot_after_own_link(here, uid, dump, what):
    os.makedirs(os.path.join(here, "elsewhere", "inner"))
    os.symlink(os.path.join(here, "elsewhere", "inner"), os.path.join(here, "mylink"))
    give(here, uid)
    code, _, err = run(here, "mylink/../out.bin", uid)
    check(code == 0, "%s: ended with %s: %s" % (what, code, err))
    there = os.path.join(here, "elsewhere", "out.bin")
    check(os.path.exists(there) and read_file(there) == dump, "%s: the parent of the link's target holds no dump" % what)
    check(not os.path.lexists(os.path.join(here, "out.bin")), "%s: written beside the link, not as .. leads" % what)


def roots_link_in_sticky_folder(here, uid, dump, what):
    own = os.path.join(here, "own")
    os.mkdir(own)
    write_file(os.path.join(own, "target.bin"), OLD)
    give(here, uid)
    shared = os.path.join(here, "shared")
    os.mkdir(shared)
    os.chown(shared, 0, 0)
    os.chmod(shared, 0o1777)
    os.symlink(os.path.join(own, "target.bin"), os.path.join(shared, "out.bin"))
    os.lchown(os.path.join(shared, "out.bin"), 0, 0)
    code, _, err = run(here, os.path.join(shared, "out.bin"), uid)
    check(code == 0, "%s: ended with %s: %s" % (what, code, err))
    check(read_file(os.path.join(own, "target.bin")) == dump, "%s: the link's target holds no dump" % what)
    check(os.path.islink(os.path.join(shared, "out.bin")) and os.listdir(shared) == ["out.bin"],
          "%s: in the sticky folder: %s" % (what, listing(shared)))


def dotfile_link_at_home(here, uid, dump, what):
    home = os.path.join(here, "home")
    os.mkdir(home)
    write_file(os.path.join(home, "file.bin"), OLD)
    os.symlink("file.bin", os.path.join(home, ".out"))
    give(here, uid)
    code, _, err = run(here, os.path.join(home, ".out"), uid, home=home)
    check(code == 0, "%s: ended with %s: %s" % (what, code, err))
    check(read_file(os.path.join(home, "file.bin")) == dump, "%s: the file ~/.out leads to holds no dump" % what)
    check(listing(home) == {".out": "file.bin", "file.bin": None}, "%s: at home: %s" % (what, listing(home)))


def members_link_to_his_own_file(here, uid, dump, what):
    project = os.path.join(here, "project")
    os.mkdir(project)
    os.chown(project, 0, GROUP)
    os.chmod(project, 0o2775)
    his = os.path.join(project, "his.bin")
    write_file(his, OLD)
    os.chown(his, NOBODY, GROUP)
    os.chmod(his, 0o664)
    os.symlink("his.bin", os.path.join(project, "out.bin"))
    os.lchown(os.path.join(project, "out.bin"), NOBODY, GROUP)
    code, _, err = run(here, os.path.join(project, "out.bin"), uid)
    check(code == 0, "%s: ended with %s: %s" % (what, code, err))
    check(read_file(his) == dump, "%s: the member's file holds no dump" % what)
    st = os.lstat(his)
    check((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (NOBODY, GROUP, 0o664),
          "%s: the member's file is now uid %d, group %d, mode %o" % (what, st.st_uid, st.st_gid,
                                                                     stat.S_IMODE(st.st_mode)))
    check(listing(project) == {"his.bin": None, "out.bin": "his.bin"}, "%s: in the folder: %s"
          % (what, listing(project)))


def chain(here, links):
    """l1 -> l2 -> ... -> l<links> -> target.bin, in the folder chain."""
    folder = os.path.join(here, "chain")
    os.mkdir(folder)
    write_file(os.path.join(folder, "target.bin"), OLD)
    for n in range(1, links + 1):
        os.symlink("l%d" % (n + 1) if n < links else "target.bin", os.path.join(folder, "l%d" % n))
    return folder


def forty_links(here, uid, dump, what):
    folder = chain(here, 40)
    give(here, uid)
    code, _, err = run(here, "chain/l1", uid)
    check(code == 0, "%s: ended with %s: %s" % (what, code, err))
    check(read_file(os.path.join(folder, "target.bin")) == dump, "%s: the end of the chain holds no dump" % what)


def forty_one_links(here, uid, dump, what):
    folder = chain(here, 41)
    give(here, uid)
    before = listing(folder)
    code, _, err = run(here, "chain/l1", uid)
    check(code == 1, "%s: ended with %s: %s" % (what, code, err))
    told = b"ostra-headless: cannot write chain/l1: Too many levels of symbolic links"
    check(told in err, "%s: not told '%s': %s" % (what, told.decode(), err))
    check(read_file(os.path.join(folder, "target.bin")) == OLD, "%s: the end of the chain was written" % what)
    check(listing(folder) == before, "%s: the chain's folder changed: %s" % (what, listing(folder)))


def standard_output_pipe(here, uid, dump, what):
    code, out, err = run(here, "/dev/stdout", uid)
    check(code == 0 and err == b"", "%s: ended with %s: %s" % (what, code, err))
    check(out[:16] == dump, "%s: the pipe begins %r, not the dump %r" % (what, out[:16], dump))
    check(out[16:].startswith(b"frames: 2\n"), "%s: after the dump: %r" % (what, out[16:][:40]))


def null_device(here, uid, dump, what):
    code, _, err = run(here, "/dev/null", uid)
    check(code == 0 and err == b"", "%s: ended with %s: %s" % (what, code, err))


# (what, the row, whether an ordinary user runs it too, whether its files
# need root to be made: another user's)
ROWS = [
    ("a relative name", relative_name, True, False),
    ("mylink/../out.bin after a link of the runner's own", dot_dot_after_own_link, True, False),
    ("a link of root's in a sticky folder", roots_link_in_sticky_folder, True, True),
    ("a dotfile link in the home folder", dotfile_link_at_home, True, False),
    ("a group member's link to his own file in the group's folder", members_link_to_his_own_file, False, True),
    ("a chain of 40 links", forty_links, True, False),
    ("a chain of 41 links", forty_one_links, True, False),
    ("/dev/stdout into a pipe", standard_output_pipe, True, False),
    ("/dev/null", null_device, True, False),
]


def main():
    root = os.geteuid() == 0
    if CASE == "root" and not root:
        print("SKIP: the rows run by root need root; the case 'user' runs them as this user")
        sys.exit(SKIP)
    uid = os.geteuid() if CASE == "root" or not root else NOBODY
    if uid != os.geteuid():
        for path, access in ((HEADLESS, os.X_OK), (ROM, os.R_OK)):
            reason = unreachable_as(uid, path, access)
            if reason:
                print("SKIP: %s; give it search or read permission (chmod o+rx) to run this case" % reason)
                sys.exit(SKIP)
    work = tempfile.mkdtemp(prefix="ordinary-names-")
    try:
        os.chmod(work, 0o755)
        if uid != os.geteuid():
            reason = unreachable_as(uid, work)
            if reason:
                print("SKIP: %s; give it search permission (chmod o+x) to run this case" % reason)
                sys.exit(SKIP)
        # The 16 bytes, as a run of the same user writes them to a plain file
        # named in full.
        plain = tempfile.mkdtemp(dir=work)
        give(plain, uid)
        code, _, err = run(plain, os.path.join(plain, "dump.bin"), uid)
        if code != 0 or not os.path.exists(os.path.join(plain, "dump.bin")):
            check(False, "the dump into a plain file: ended with %s: %s" % (code, err))
            sys.exit(1)
        dump = read_file(os.path.join(plain, "dump.bin"))
        check(len(dump) == 16, "the dump holds %d bytes" % len(dump))
        for what, row, for_user, needs_root in ROWS:
            if uid != 0 and not for_user:
                continue
            if needs_root and not root:
                print("skipped: %s: its files are another user's, which needs root to make" % what)
                continue
            here = tempfile.mkdtemp(dir=work)
            os.chmod(here, 0o755)
            give(here, uid)
            row(here, uid, dump, "%s, run by uid %d" % (what, uid))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
