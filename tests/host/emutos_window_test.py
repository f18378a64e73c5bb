"""EmuTOS in the real ostra window: its GEM desktop, the menu bar over the
green desktop, shows on an ST and on an STE.

usage: emutos_window_test.py OSTRA EMUTOS_IMAGE MACHINE (0 ST, 1 STE)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import Session, CLIENT_X, CLIENT_Y, skip  # noqa: E402

OSTRA, IMAGE = (os.path.abspath(p) for p in sys.argv[1:3])
MACHINE = int(sys.argv[3])
if not os.path.exists(IMAGE):
    skip("EmuTOS image missing: " + IMAGE)


def greenish(p):
    r, g, b = p
    return g > r + 40 and g > b + 40


def white(p):
    return min(p) > 200


def desktop(img):
    # The 640 x 400 picture sits 80 pixels and 84 rows into the client area.
    area = img.crop((CLIENT_X + 80, CLIENT_Y + 84, CLIENT_X + 720, CLIENT_Y + 484))
    px = area.load()
    green = sum(greenish(px[x, y]) for y in range(60, 380, 4) for x in range(0, 640, 4))
    total = len(range(60, 380, 4)) * len(range(0, 640, 4))
    bar_white = sum(white(px[x, y]) for y in range(2, 16) for x in range(0, 640, 2))
    bar_total = len(range(2, 16)) * len(range(0, 640, 2))
    return green > total * 0.6 and bar_total * 0.5 < bar_white < bar_total


with Session(depth=24) as s:
    s.write("run.ini", s.settings(tos=IMAGE, machine=MACHINE, extra_machine="g_softwareMode=0\n"))
    s.start([OSTRA, "-autorun", "run.ini"])
    s.wait_window("Ostra v1.99g")
    img = s.wait_for(desktop, timeout=120, step=1)
    if img is None:
        s.screenshot().save("/dev/null", "PNG")
        print("FAIL: no GEM desktop in the window\n" + s.log())
        sys.exit(1)
    code = s.stop()
    if code != 0:
        print("FAIL: exit code %d" % code)
        sys.exit(1)
print("ok")
