"""The real ostra program in a window on a virtual X server.

usage: window_test.py OSTRA OSTRA_HEADLESS ROM_DIR CASE

CASE "picture-24" / "picture-16": under -autorun the window, titled
"Ostra v1.99g", shows the test program's picture, the one ostra-headless
draws, on a 24-bit screen (texture path) and on a 16-bit one (back buffer);
"-software" with SDL's software renderer.
CASE "menu": without -autorun the menu opens; its Run box runs the machine,
F12 returns to the menu, the close button ends the program with exit code 0
and the settings saved. CASE "sigterm": SIGTERM while running ends it the same
way. CASE "autorun-f12": F12 under -autorun ends the program, nothing saved.
CASE "fullscreen-16" / "fullscreen-24": full screen in the screen's one
1024 x 768 mode: on 16 bits the back buffer's 800 x 600 picture centred in
it, on 24 bits the texture stretched over the whole screen.
CASE "ask-yes" / "ask-no": the full-screen question is a real box before the
window; Return answers Yes (full screen, stretched on 24 bits), Escape No.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import Session, CLIENT_X, CLIENT_Y  # noqa: E402

OSTRA, HEADLESS, ROM_DIR = (os.path.abspath(p) for p in sys.argv[1:4])
CASE = sys.argv[4]
ROM = os.path.join(ROM_DIR, "pattern_low.img")
TITLE = "Ostra v1.99g"
# Every row drawn: the picture is the emulated lines doubled on either path.
DOUBLED = "g_softwareMode=0\n"
MENU_BLUE = (200, 200, 255)


def fail(text):
    print("FAIL:", text)
    sys.exit(1)


def close(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def reference(s):
    """The test program's frame as ostra-headless draws it (800 x 600 RGB)."""
    from PIL import Image
    out = s.path("reference.png")
    s.write("headless.ini", s.settings(tos=ROM, extra_machine=DOUBLED))
    r = subprocess.run([HEADLESS, "--ini", s.path("headless.ini"), "--frames", "20", "--screenshot", out],
                       cwd=s.dir, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail("ostra-headless: " + r.stdout + r.stderr)
    return Image.open(out).convert("RGB")


def client(img):
    return img.crop((CLIENT_X, CLIENT_Y, CLIENT_X + 800, CLIENT_Y + 600))


def differences(img, ref):
    """Pixels of the client area that differ from the reference (every 3rd, for speed)."""
    a, b = client(img).load(), ref.load()
    bad = []
    for y in range(0, 600, 3):
        for x in range(0, 800, 3):
            if not close(a[x, y], b[x, y]):
                bad.append((x, y, a[x, y], b[x, y]))
    return bad


def shows(ref):
    return lambda img: not differences(img, ref)


# The tab bar's Run button: its left edge, and a point inside it.
RUN_EDGE = (CLIENT_X + 661, CLIENT_Y + 28)
RUN = (CLIENT_X + 685, CLIENT_Y + 28)


def menu_open(img):
    # The Run button's outline, and black on the page below the tree.
    return close(img.getpixel(RUN_EDGE), MENU_BLUE) and \
        img.getpixel((CLIENT_X + 300, CLIENT_Y + 575)) == (0, 0, 0)


def wait_picture(s, ref):
    img = s.wait_for(shows(ref), timeout=90)
    if img is None:
        last = s.screenshot()
        fail("the window never showed the picture; first differences: %s\n%s"
             % (differences(last, ref)[:5], s.log()))


def picture(depth, renderer=None):
    with Session(depth=depth) as s:
        ref = reference(s)
        s.write("run.ini", s.settings(tos=ROM, extra_machine=DOUBLED))
        s.start([OSTRA, "-autorun", "run.ini"], env={"SDL_RENDER_DRIVER": renderer} if renderer else None)
        wid = s.wait_window(TITLE)
        if s.window_title(wid) != TITLE:
            fail("title " + s.window_title(wid))
        wait_picture(s, ref)
        code = s.stop()
        if code != 0:
            fail("exit code %d\n%s" % (code, s.log()))


def settings_saved(s, texture):
    text = s.read("Ostra.ini")
    if "bUseTexture=%d" % texture not in text.replace(" ", ""):
        fail("Ostra.ini after the exit:\n" + text)


def menu(depth, texture, end):
    with Session(depth=depth) as s:
        ref = reference(s)
        s.write("Ostra.ini", s.settings(tos=ROM, extra_machine=DOUBLED))
        s.start([OSTRA])
        s.wait_window(TITLE)
        if s.wait_for(menu_open, timeout=20) is None:
            fail("no menu at the start\n" + s.log())
        s.click(*RUN)
        wait_picture(s, ref)
        s.key("F12")
        if s.wait_for(menu_open, timeout=20) is None:
            fail("F12 did not open the menu\n" + s.log())
        s.click(*RUN)
        wait_picture(s, ref)
        if end == "close":
            # The window the program keeps, not its first one, which the
            # renderer's start may have replaced.
            s.close_window(s.wait_window(TITLE))
            code = s.wait()
        else:
            code = s.stop()
        if code != 0:
            fail("exit code %d\n%s" % (code, s.log()))
        settings_saved(s, texture)


def autorun_f12():
    with Session(depth=24) as s:
        ref = reference(s)
        text = s.settings(tos=ROM, extra_machine=DOUBLED)
        s.write("run.ini", text)
        s.start([OSTRA, "-autorun", "run.ini"])
        s.wait_window(TITLE)
        wait_picture(s, ref)
        s.key("F12")
        code = s.wait()
        if code != 0:
            fail("exit code %d\n%s" % (code, s.log()))
        if os.path.exists(s.path("Ostra.ini")) or s.read("run.ini") != text:
            fail("settings were saved under -autorun")


def answer_question(s, key):
    """The full-screen question comes first, in a box under the same caption
    as the window. Once the box is mapped it is given the keyboard's focus
    (there is no window manager to give it) and the key; the box is gone
    when it took the answer."""
    box = s.wait_box(TITLE)
    s.x("xdotool", "windowfocus", "--sync", box)
    s.key(key, hold=0.1)
    s.wait_gone(box)


def fullscreen(depth, answer=None):
    with Session(depth=depth) as s:
        ref = reference(s)
        if answer is None:
            s.write("run.ini", s.settings(tos=ROM, graphics="bFullscreen=1\n", extra_machine=DOUBLED))
        else:
            s.write("run.ini", s.settings(tos=ROM, extra_machine=DOUBLED).replace("bAskFullscreen=0", "bAskFullscreen=1"))
        s.start([OSTRA, "-autorun", "run.ini"])
        if answer is not None:
            answer_question(s, answer)
        s.wait_window(TITLE)
        if answer is not None:
            if answer == "Escape":
                wait_picture(s, ref)
                img = s.screenshot()
                if img.getpixel((CLIENT_X - 1, CLIENT_Y)) != (0, 0, 0):
                    fail("No should keep the window")
                code = s.stop()
                if code != 0:
                    fail("exit code %d" % code)
                return
        if depth == 16:
            # Centred: 112 pixels and 84 rows in, black around it.
            wait_picture(s, ref)
            img = s.screenshot()
            for p in ((CLIENT_X - 1, CLIENT_Y), (CLIENT_X, CLIENT_Y - 1), (CLIENT_X + 800, CLIENT_Y + 599)):
                if img.getpixel(p) != (0, 0, 0):
                    fail("outside the centred picture at %s: %s" % (p, img.getpixel(p)))
        else:
            # Stretched: screen pixel (X, Y) shows the picture at (X, Y) * 800 / 1024.
            def stretched(img):
                px, rp = img.load(), ref.load()
                for y in range(1, 600, 7):
                    for x in range(1, 800, 7):
                        if not close(px[int((x + 0.5) * 1.28), int((y + 0.5) * 1.28)], rp[x, y]):
                            return False
                return True
            if s.wait_for(stretched, timeout=90) is None:
                fail("the picture is not stretched over the screen\n" + s.log())
        code = s.stop()
        if code != 0:
            fail("exit code %d\n%s" % (code, s.log()))


if CASE == "picture-24":
    picture(24)
elif CASE == "picture-16":
    picture(16)
elif CASE == "picture-24-software":
    picture(24, "software")
elif CASE == "picture-16-software":
    picture(16, "software")
elif CASE == "menu":
    menu(24, 1, "close")
elif CASE == "menu-16":
    menu(16, 0, "close")
elif CASE == "sigterm":
    menu(24, 1, "sigterm")
elif CASE == "fullscreen-16":
    fullscreen(16)
elif CASE == "fullscreen-24":
    fullscreen(24)
elif CASE == "ask-yes":
    fullscreen(24, "Return")
elif CASE == "ask-no":
    fullscreen(24, "Escape")
elif CASE == "autorun-f12":
    autorun_f12()
else:
    fail("unknown case " + CASE)
print("ok")
