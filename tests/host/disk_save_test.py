"""Drive A's disk at the exit of the real program in a window, with a test
program that writes a sector of it and then turns the picture green.

usage: disk_save_test.py OSTRA WRITE_SECTOR_ROM CASE

CASE "full": the disk lies on a small tmpfs that the test mounts and fills
(needs root; skipped otherwise): at the exit a box titled "Disk image not
saved" is shown, OK ends the program with exit code 1, and the image keeps
its old contents, byte for byte; the run's changes are in a new file in the
working folder, as the full disk takes none.
CASE "sighup": SIGHUP (the terminal closed) ends the program as quitting
does: exit code 0, the disk written back, the settings saved.
CASE "missing": a DriveA setting naming no file is told in a box titled
"Drive A" before the window opens, and stays in the settings saved at the exit.
"""
import os
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..")]
from xharness import Session, CLIENT_X, CLIENT_Y, menu_open, skip  # noqa: E402
from full_tmpfs import fill, mount_tmpfs, unmount  # noqa: E402

OSTRA, ROM = (os.path.abspath(p) for p in sys.argv[1:3])
CASE = sys.argv[3]
TITLE = "Ostra v1.99g"
BLANK = bytes(80 * 9 * 512)  # 360 KB, read by its size
RUN = (CLIENT_X + 685, CLIENT_Y + 28)  # the tab bar's Run button


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def green(img):
    r, g, b = img.getpixel((CLIENT_X + 400, CLIENT_Y + 300))
    return g > 200 and r < 60 and b < 60


def written(path):
    data = open(path, "rb").read()
    return len(data) == len(BLANK) and data[:512] == b"\xa5" * 512 and data[512:] == BLANK[512:]


def answer_box(s, title):
    """Clicks the OK button of the box, in the middle of its bottom row (the
    box need not have the keyboard's focus)."""
    box = s.wait_box(title)
    geometry = s.x("xdotool", "getwindowgeometry", box).stdout
    width, height = (int(v) for v in geometry.split("Geometry:")[1].split()[0].split("x"))
    s.x("xdotool", "mousemove", "--window", box, str(width // 2), str(height - 28), "click", "1")


def full():
    if os.geteuid() != 0:
        skip("mounting a small full tmpfs needs root; run the tests as root to check a full disk")
    with Session() as s:
        disks = s.path("disks")
        os.mkdir(disks)
        why = mount_tmpfs(disks, len(BLANK) + 65536)
        if why:
            skip(why)
        try:
            disk = os.path.join(disks, "disk.st")
            with open(disk, "wb") as f:
                f.write(BLANK)
            fill(disks)
            s.write("run.ini", s.settings(tos=ROM) + "[Disks]\nDriveA=%s\n" % disk)
            s.start([OSTRA, "-autorun", "run.ini"])
            s.wait_window(TITLE)
            if s.wait_for(green, timeout=30) is None:
                fail("the test program never wrote its sector\n" + s.log())
            s.proc.send_signal(signal.SIGTERM)
            answer_box(s, "Disk image not saved")
            code = s.wait()
            if code != 1:
                fail("exit code %d\n%s" % (code, s.log()))
            if open(disk, "rb").read() != BLANK:
                fail("the image on the full disk changed")
            if sorted(os.listdir(disks)) != ["disk.st", "fill"]:
                fail("files left beside the image: %s" % os.listdir(disks))
            kept = [n for n in os.listdir(s.path(".")) if n.startswith("disk.unsaved-") and n.endswith(".st")]
            if len(kept) != 1:
                fail("the changes are not in one new file in the working folder: %s" % os.listdir(s.path(".")))
            if not written(s.path(kept[0])):
                fail("the new file %s holds other bytes than the run's" % kept[0])
        finally:
            unmount(disks)


def sighup():
    with Session() as s:
        disk = s.path("disk.st")
        with open(disk, "wb") as f:
            f.write(BLANK)
        s.write("Ostra.ini", s.settings(tos=ROM) + "[Disks]\nDriveA=%s\n" % disk)
        s.start([OSTRA])
        s.wait_window(TITLE)
        if s.wait_for(menu_open, timeout=20) is None:
            fail("no menu at the start\n" + s.log())
        s.click(*RUN)
        if s.wait_for(green, timeout=30) is None:
            fail("the test program never wrote its sector\n" + s.log())
        code = s.stop(signal.SIGHUP)
        if code != 0:
            fail("exit code %d\n%s" % (code, s.log()))
        if not written(disk):
            fail("the disk was not written back")
        if "bUseTexture=" not in s.read("Ostra.ini").replace(" ", ""):
            fail("the settings were not saved:\n" + s.read("Ostra.ini"))


def missing():
    with Session() as s:
        absent = s.path("usb/mygame.st")
        s.write("Ostra.ini", s.settings(tos=ROM) + "[Disks]\nDriveA=%s\n" % absent)
        s.start([OSTRA])
        answer_box(s, "Drive A")
        s.wait_window(TITLE)
        if s.wait_for(menu_open, timeout=20) is None:
            fail("no menu after the box\n" + s.log())
        # The window found once the menu shows is the one the program keeps.
        s.close_window(s.wait_window(TITLE))
        code = s.wait()
        if code != 0:
            fail("exit code %d\n%s" % (code, s.log()))
        saved = s.read("Ostra.ini").replace(" ", "")
        if "DriveA=%s\n" % absent not in saved or "bUseTexture=" not in saved:
            fail("the setting did not stay:\n" + saved)


{"full": full, "sighup": sighup, "missing": missing}[CASE]()
print("ok")
