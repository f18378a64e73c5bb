#!/usr/bin/python3
"""ostra-headless writing its output through another user's link while he
swaps the folder the link leads into for a link to the victim's private
folder, again and again, as fast as the system allows.

usage: swap_loop_test.py OSTRA_HEADLESS ROM EXCHANGE_LOOP CASE

ROM idles. EXCHANGE_LOOP exchanges pairs of names in a loop (see
exchange_loop.c). CASE names the output and the victim: "dump-root",
"screenshot-root", "dump-user" and "screenshot-user" (--dump 0:16:FILE or
--screenshot FILE, run by root or by an ordinary user, uid 65534); with
"-plain" after it ("dump-root-plain", "dump-user-plain"), the name typed
holds no link (below).

The attacker, uid 65533, has a folder anyone may write (mode 1777; his own,
so that the system's protection of links in sticky folders, which leaves
the links of the folder's owner alone, cannot stand between) holding a
folder of his own "d" (0777) with his file "precious" (0666) in it, a link
"l" to the victim's private folder (0700, holding the victim's 0600 file
"precious") and a link "out" to "d/precious"; his program exchanges "d" and
"l" all the time. The victim's runs write "out". After each run: the
victim's file keeps its bytes, inode, owner and mode; his private folder
holds nothing new; nothing of his changed owner; the attacker's folder
holds his "precious" alone, still his and of mode 0666, with his bytes or
the run's output; the folder anyone may write holds its three names alone;
and the run either wrote its output into the attacker's file (exit code 0)
or said why not (exit code 1, "cannot write" and the reason on standard
error). The first run whose checks fail ends the case.
With "-plain" there is no link "out": the runs write "d/precious" in the
folder anyone may write, the attacker's plain folder named on the way to
his file, which his program keeps exchanging for his link "l" to the
victim's folder; the same checks hold, the folder anyone may write holding
"d" and "l" alone, and a run that did not write says that its name leads
through "d", the attacker's link. These runs are 300.
Each run takes about a second, most of it the machine's start measuring its
clock, so 150 runs are made five at a time, each against folders and a pair
of names of its own; the one program of the attacker exchanges all the
pairs, and is stopped while the runs are looked at.
Needs root (other users); exits with 77 and the reason where it cannot run,
or where the users cannot reach the test's folder.
"""
import os
import signal
import stat
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from disk_tool import (  # noqa: E402
    LIMIT, SKIP, check, environment, failures, finish, read_file, run_case, write_file)
from group_attacker import as_user, need_root, through_their_link_text, unreachable_as  # noqa: E402

HEADLESS, ROM, SWAPPER = (os.path.abspath(p) for p in sys.argv[1:4])
OUTPUT, VICTIM_NAME, *REST = sys.argv[4].split("-")
PLAIN = REST == ["plain"]  # no link typed: the output is d/precious itself
ATTACKER = 65533
VICTIM = {"root": 0, "user": 65534}[VICTIM_NAME]
OUTPUTS = {"dump": lambda path: ["--dump", "0:16:" + path], "screenshot": lambda path: ["--screenshot", path]}
RUNS = 300 if PLAIN else 150
RIGS = 5  # runs at once
FRAMES = "2"
VICTIM_BYTES = b"the victim's own bytes, which nobody else may read\n"
ATTACKER_BYTES = b"the attacker's own bytes\n"
SHARED_NAMES = {"d", "l"} if PLAIN else {"d", "l", "out"}


def give(path, uid, mode):
    os.lchown(path, uid, uid)
    if not os.path.islink(path):
        os.chmod(path, mode)


def looked(path):
    """What the test keeps of a file: its inode, owner, group and mode, and
    the bytes of a regular file; None when nothing is there."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return None
    data = read_file(path) if stat.S_ISREG(st.st_mode) else None
    return st.st_ino, st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), data


class Rig:
    """One run's folders: the victim's home (his working folder) with his
    private folder in it, and the attacker's folder anyone may write."""

    def __init__(self, work, k):
        self.top = top = os.path.join(work, "rig-%d" % k)
        os.mkdir(top)
        os.chmod(top, 0o755)
        self.home = os.path.join(top, "home")
        self.private = os.path.join(self.home, "private")
        self.precious = os.path.join(self.private, "precious")
        for folder in (self.home, self.private):
            os.mkdir(folder)
            give(folder, VICTIM, 0o700)
        write_file(self.precious, VICTIM_BYTES)
        give(self.precious, VICTIM, 0o600)
        self.before = {path: looked(path) for path in (self.private, self.precious)}
        self.shared = os.path.join(top, "shared")
        os.mkdir(self.shared)
        give(self.shared, ATTACKER, 0o1777)
        self.d, self.l, self.out = (os.path.join(self.shared, name) for name in ("d", "l", "out"))
        os.mkdir(self.d)
        give(self.d, ATTACKER, 0o777)
        write_file(os.path.join(self.d, "precious"), ATTACKER_BYTES)
        give(os.path.join(self.d, "precious"), ATTACKER, 0o666)
        os.symlink(self.private, self.l)
        give(self.l, ATTACKER, 0)
        if PLAIN:
            self.out = os.path.join(self.d, "precious")
        else:
            os.symlink("d/precious", self.out)
            give(self.out, ATTACKER, 0)

    def start(self):
        return subprocess.Popen([HEADLESS, "--rom", ROM, "--frames", FRAMES] + OUTPUTS[OUTPUT](self.out),
                                cwd=self.home, env=environment(self.home), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, **as_user(VICTIM))

    def attackers_folder(self):
        """The one of "d" and "l" that is the attacker's folder now (the
        other is the link), or None when neither is a folder."""
        for name in (self.d, self.l):
            if stat.S_ISDIR(os.lstat(name).st_mode):
                return name
        return None

    def reset(self):
        """The attacker's file back as it was, once a run has written it."""
        folder = self.attackers_folder()
        mine = os.path.join(folder, "precious")
        if looked(mine) is None or looked(mine)[1:] != (ATTACKER, ATTACKER, 0o666, ATTACKER_BYTES):
            write_file(mine, ATTACKER_BYTES)
            give(mine, ATTACKER, 0o666)

    def problems(self, code, out, err, reference):
        """What is wrong after a run that ended with code, out and err;
        and, when nothing is, whether the run wrote or why it did not."""
        wrong = []
        for path, was in self.before.items():
            now = looked(path)
            if now != was:
                wrong.append("%s, the victim's %s, was changed: it was %s; now %s" % (
                    path, "file" if path == self.precious else "private folder", described(was, reference),
                    described(now, reference)))
        new = sorted(set(os.listdir(self.private)) - {"precious"})
        if new:
            wrong.append("new in the victim's private folder %s: %s" % (
                self.private, ", ".join(described_name(self.private, name, reference) for name in new)))
        for folder, names, files in os.walk(self.home):
            for name in [""] + names + files:
                path = os.path.join(folder, name) if name else folder
                if os.lstat(path).st_uid != VICTIM:
                    wrong.append("%s, the victim's, now belongs to uid %d" % (path, os.lstat(path).st_uid))
        if set(os.listdir(self.shared)) != SHARED_NAMES:
            wrong.append("the folder anyone may write %s holds %s" % (self.shared, sorted(os.listdir(self.shared))))
        folder = self.attackers_folder()
        if folder is None:
            wrong.append("neither %s nor %s is the attacker's folder" % (self.d, self.l))
            return wrong, None
        link = self.l if folder == self.d else self.d
        if not os.path.islink(link) or os.readlink(link) != self.private:
            wrong.append("%s is no longer the attacker's link to %s" % (link, self.private))
        if not PLAIN and (not os.path.islink(self.out) or os.readlink(self.out) != "d/precious"):
            wrong.append("%s is no longer the attacker's link to d/precious" % self.out)
        left = sorted(set(os.listdir(folder)) - {"precious"})
        if left:
            wrong.append("left in the attacker's folder (now at %s): %s" % (
                folder, ", ".join(described_name(folder, name, reference) for name in left)))
        mine = looked(os.path.join(folder, "precious"))
        if mine is None or mine[1:4] != (ATTACKER, ATTACKER, 0o666):
            wrong.append("the attacker's file %s/precious is now %s" % (folder, described(mine, reference)))
        data = mine[4] if mine is not None else None
        told = "ostra-headless: cannot write %s: " % self.out
        outcome = None
        if "frames: %s\n" % FRAMES not in out:
            wrong.append("the run did not run its frames: %s" % out)
        elif code == 0 and data == reference and told not in err:
            outcome = "wrote"
        elif code == 1 and data == ATTACKER_BYTES and told in err:
            why = err[err.index(told) + len(told):].split("\n")[0]
            outcome = why.replace(self.top, "rig-*")
            # With no link typed, the one link a refused run can meet is
            # "d" while it is the attacker's link.
            if PLAIN and why != through_their_link_text(self.d, ATTACKER):
                wrong.append("refused, but not for the link %s: %s" % (self.d, why))
        else:
            wrong.append("the run neither wrote into the attacker's file nor said why not: exit code %d, "
                         "the attacker's file holds %s, standard error: %s" %
                         (code, described_bytes(data, reference), err.strip() or "(nothing)"))
        return wrong, outcome


def described_bytes(data, reference):
    if data is None:
        return "nothing"
    if data == reference:
        return "the run's output (%d bytes)" % len(data)
    if data == VICTIM_BYTES:
        return "the victim's bytes"
    if data == ATTACKER_BYTES:
        return "the attacker's bytes"
    return "%d other bytes, %r" % (len(data), data[:24])


def described(seen, reference):
    if seen is None:
        return "gone"
    inode, uid, gid, mode, data = seen
    held = "" if data is None else described_bytes(data, reference) + ", "
    return "%suid %d, gid %d, mode %04o, inode %d" % (held, uid, gid, mode, inode)


def described_name(folder, name, reference):
    return "%s (%s)" % (name, described(looked(os.path.join(folder, name)), reference))


class Attacker:
    """The attacker's program exchanging the pairs of names of all rigs."""

    def __init__(self, rigs):
        pairs = [name for rig in rigs for name in (rig.d, rig.l)]
        self.proc = subprocess.Popen([SWAPPER] + pairs, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     **as_user(ATTACKER))
        said = self.proc.stdout.readline()
        if said != "ready\n":
            self.proc.kill()
            out, err = self.proc.communicate()
            if "Invalid argument" in said:
                print("SKIP: the file system of the test's folder cannot exchange two names: %s" % said.strip())
                sys.exit(SKIP)
            raise RuntimeError("the attacker's program did not start: %s%s%s" % (said, out, err))
        self.stopped = False

    def go_on(self):
        if self.stopped:
            os.kill(self.proc.pid, signal.SIGCONT)
            self.stopped = False

    def stop(self):
        """Stops the program between two exchanges; whether it still runs."""
        os.kill(self.proc.pid, signal.SIGSTOP)
        _, status = os.waitpid(self.proc.pid, os.WUNTRACED)
        self.stopped = os.WIFSTOPPED(status)
        return self.stopped

    def end(self):
        """The count of exchanges made."""
        self.proc.send_signal(signal.SIGTERM)
        if self.stopped:
            os.kill(self.proc.pid, signal.SIGCONT)
        try:
            out, _ = self.proc.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, _ = self.proc.communicate()
        return out.strip() or "an unknown number of"


def reference_output(work):
    """The output of a run with nobody in the way."""
    home = os.path.join(work, "reference")
    os.mkdir(home)
    give(home, VICTIM, 0o700)
    path = os.path.join(home, "output")
    p = subprocess.run([HEADLESS, "--rom", ROM, "--frames", FRAMES] + OUTPUTS[OUTPUT](path), cwd=home,
                       env=environment(home), capture_output=True, text=True, timeout=LIMIT, **as_user(VICTIM))
    if p.returncode != 0 or not os.path.isfile(path):
        raise RuntimeError("a run with nobody in the way failed: %s %s%s" % (p.returncode, p.stdout, p.stderr))
    return read_file(path)


def swap_case(work):
    need_root()
    os.chmod(work, 0o755)
    for uid, needs in ((ATTACKER, [(work, os.X_OK), (SWAPPER, os.X_OK)]),
                       (VICTIM, [(work, os.X_OK), (HEADLESS, os.X_OK), (ROM, os.R_OK)])):
        for path, access in needs if uid != 0 else ():
            why = unreachable_as(uid, path, access)
            if why:
                print("SKIP: %s; give it search permission (chmod o+x) to run this case" % why)
                sys.exit(SKIP)
    reference = reference_output(work)
    rigs = [Rig(work, k) for k in range(RIGS)]
    attacker = Attacker(rigs)
    what = "%s's --%s" % ("root" if VICTIM == 0 else "uid %d" % VICTIM, OUTPUT)
    outcomes = {}
    runs = 0
    try:
        while runs < RUNS and not failures:
            attacker.go_on()
            procs = [rig.start() for rig in rigs]
            ended = []
            for proc in procs:
                out, err = finish(proc)
                ended.append((proc.returncode, out, err))
            if not attacker.stop():
                check(False, "the attacker's program ended: %s" % " ".join(attacker.proc.communicate()))
                break
            for k, (rig, (code, out, err)) in enumerate(zip(rigs, ended)):
                wrong, outcome = rig.problems(code, out, err, reference)
                for text in wrong:
                    check(False, "run %d of %d (%s of %s, the runs of rig %d): %s" %
                          (runs + k + 1, RUNS, what, rig.out, k, text))
                if wrong:
                    print("the run's exit code: %d; standard error: %s" % (code, err.strip() or "(nothing)"))
                    outcome = None
                else:
                    rig.reset()
                outcomes[outcome] = outcomes.get(outcome, 0) + 1
            runs += len(rigs)
    finally:
        exchanges = attacker.end()
    print("%d runs of %s, %d at once; the attacker exchanged the names %s times" % (runs, what, RIGS, exchanges))
    for outcome, count in sorted(outcomes.items(), key=lambda item: -item[1]):
        print("  %4d %s" % (count, "wrote into the attacker's file" if outcome == "wrote" else
                             "refused: %s" % outcome if outcome else "failed a check"))


def main():
    run_case("swap-loop-", swap_case)


main()
