"""Host keyboard and mouse into the machine, end to end: the real ostra
window on a virtual X server, driven with xdotool.

usage: x_input_test.py OSTRA record ACIA_RECORD_ROM
       x_input_test.py OSTRA taps ACIA_RECORD_ROM
       x_input_test.py OSTRA emutos EMUTOS_IMAGE
       x_input_test.py OSTRA emutos-click EMUTOS_IMAGE

record: the test program that records what the keyboard ACIA receives shows
the bytes on its screen; typed keys arrive as their make and break codes,
mouse motion as relative packets that add up to the motion, the buttons in
the packets' headers; while another window has the focus, nothing arrives.
taps: keys and clicks shorter than a frame, as xdotool makes them, still
arrive: eight letters typed 30 ms apart, and a click of each button.
emutos: on EmuTOS's desktop, the pointer moved onto the "Desk" title and
clicked drops the Desk menu down.
emutos-click: with the Desk menu dropped (GEM drops it while the pointer
rests on the title), one quick click on "Desktop info..." opens the box.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from xharness import Session, CLIENT_X, CLIENT_Y, skip  # noqa: E402

OSTRA, MODE, IMAGE = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
if not os.path.exists(IMAGE):
    skip("image missing: " + IMAGE)

# The picture's first line is 84 rows and its first pixel 80 columns into
# the client area; a low-resolution pixel is 2 x 2 window pixels.
PICTURE_X, PICTURE_Y = CLIENT_X + 80, CLIENT_Y + 84


def fail(s, why):
    print("FAIL: " + why)
    print(s.log())
    sys.exit(1)


def hold_button(s, button):
    # A click held across frames (the taps test makes short ones).
    s.x("xdotool", "mousedown", str(button))
    time.sleep(0.2)
    s.x("xdotool", "mouseup", str(button))
    time.sleep(0.2)


def type_keys(s, text):
    # Each key held across frames (the taps test makes short ones).
    for c in text:
        s.key(c, hold=0.3)
        time.sleep(0.1)


def move(s, dx, dy):
    s.x("xdotool", "mousemove_relative", "--", str(dx), str(dy))
    time.sleep(0.4)


# ---- the recording program ----------------------------------------------------

def recorded(img):
    """The bytes the program shows: byte i on two lines at 2 (i % 100), in the
    column of i / 100; eight 16-pixel groups for its bits, then a red marker."""
    out = []
    for i in range(200):
        y = PICTURE_Y + 4 * (i % 100) + 1
        x0 = PICTURE_X + 256 * (i // 100)
        r, g, b = img.getpixel((x0 + 8 * 32 + 16, y))
        if not (r > 150 and g < 80):
            break
        value = 0
        for bit in range(8):
            value = (value << 1) | (1 if min(img.getpixel((x0 + 32 * bit + 16, y))) > 150 else 0)
        out.append(value)
    return out


def split(data):
    """Key codes, and the mouse packets (header and two deltas)."""
    keys, packets, i = [], [], 0
    while i < len(data):
        if 0xF8 <= data[i] <= 0xFB:
            packets.append(data[i:i + 3])
            i += 3
        else:
            keys.append(data[i])
            i += 1
    return keys, packets


def finish(s):
    if not s.running():
        fail(s, "the program ended")
    s.stop()


def check_keys(keys, want, failures):
    if keys != want:
        failures.append("typed keys: %s, not %s" % ([hex(k) for k in keys], [hex(k) for k in want]))


def report(failures, data):
    for f in failures:
        print("FAIL: " + f)
    print("received:", " ".join("%02x" % b for b in data))
    return 1 if failures else 0


def signed(b):
    return b - 256 if b > 127 else b


def record_test():
    with Session(depth=24) as s:
        start_recorder(s)

        type_keys(s, "hello")
        time.sleep(0.3)
        move(s, 30, 20)
        move(s, -50, 10)
        hold_button(s, 1)
        hold_button(s, 3)
        time.sleep(0.5)
        data = recorded(s.screenshot())

        # Another window takes the focus: the keyboard and the mouse are not
        # the machine's until the focus comes back.
        wid = s.wait_window("Ostra v1.99g")
        info = s.x("xwininfo", "-root").stdout
        root = [line.split()[3] for line in info.splitlines() if "Window id:" in line][0]
        s.x("xdotool", "windowfocus", "--sync", root)
        time.sleep(0.3)
        move(s, 25, 25)
        type_keys(s, "x")
        time.sleep(0.3)
        unfocused = recorded(s.screenshot())
        s.x("xdotool", "windowfocus", "--sync", wid)
        time.sleep(0.3)
        type_keys(s, "z")
        time.sleep(0.5)
        refocused = recorded(s.screenshot())
        finish(s)

    keys, packets = split(data[1:])
    failures = []
    check_keys(keys, [0x23, 0xA3, 0x12, 0x92, 0x26, 0xA6, 0x26, 0xA6, 0x18, 0x98], failures)  # h e l l o
    dx = sum(signed(p[1]) for p in packets if len(p) == 3)
    dy = sum(signed(p[2]) for p in packets if len(p) == 3)
    if (dx, dy) != (-20, 30):
        failures.append("mouse motion adds up to (%d, %d), not (-20, 30)" % (dx, dy))
    # Left down, up, right down, up: the headers after the motion.
    buttons = [p[0] for p in packets if p[0] != 0xF8 or p[1:] == [0, 0]]
    if buttons[-4:] != [0xFA, 0xF8, 0xF9, 0xF8]:
        failures.append("button packets: %s" % [hex(b) for b in buttons])
    if unfocused != data:
        failures.append("input reached the machine without the focus: %s" % [hex(b) for b in unfocused[len(data):]])
    if refocused[len(unfocused):] != [0x2C, 0xAC]:
        failures.append("after the focus came back, z gave %s" % [hex(b) for b in refocused[len(unfocused):]])
    return report(failures, refocused)


def start_recorder(s):
    s.write("run.ini", s.settings(tos=IMAGE))
    s.start([OSTRA, "-autorun", "run.ini"])
    s.wait_window("Ostra v1.99g")
    if s.wait_for(lambda img: recorded(img)[:1] == [0xF1], timeout=30) is None:
        fail(s, "the keyboard's self-test byte never arrived")


def taps_test():
    with Session(depth=24) as s:
        start_recorder(s)
        # xdotool lets each key go right after pressing it.
        s.x("xdotool", "key", "--delay", "30", "a", "s", "d", "f", "g", "h", "j", "k")
        time.sleep(0.5)
        s.x("xdotool", "click", "1")
        time.sleep(0.3)
        s.x("xdotool", "click", "3")
        time.sleep(0.5)
        data = recorded(s.screenshot())
        finish(s)
    keys, packets = split(data[1:])
    failures = []
    letters = [0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25]  # a s d f g h j k
    # Taps 30 ms apart can fall two into one frame when the host is busy:
    # both keys are then down together for that read and go up at the next,
    # so makes and breaks may interleave. Each key still comes down once, in
    # the order typed, and goes up after it came down.
    makes = [k for k in keys if k < 0x80]
    breaks = [k & 0x7F for k in keys if k >= 0x80]
    late = [hex(k) for k in letters if k in keys and k | 0x80 in keys and keys.index(k | 0x80) < keys.index(k)]
    if makes != letters or breaks != letters or late:
        check_keys(keys, [code for k in letters for code in (k, k | 0x80)], failures)
    buttons = [p[0] for p in packets]
    if buttons != [0xFA, 0xF8, 0xF9, 0xF8]:
        failures.append("button packets: %s, not fa f8 f9 f8" % [hex(b) for b in buttons])
    return report(failures, data)


# ---- EmuTOS -------------------------------------------------------------------

def greenish(p):
    r, g, b = p
    return g > r + 40 and g > b + 40


def green_share(img, box):
    x0, y0, x1, y1 = box
    n = green = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            n += 1
            green += greenish(img.getpixel((x, y)))
    return green / n


# The medium-resolution desktop: 640 x 200, each line two window rows.
MENU_BAR = (PICTURE_X, PICTURE_Y + 2, PICTURE_X + 640, PICTURE_Y + 16)
# Where the Desk menu drops down, just below the bar.
DROP_DOWN = (PICTURE_X + 40, PICTURE_Y + 24, PICTURE_X + 340, PICTURE_Y + 36)


def desktop(img):
    bar = img.crop(MENU_BAR)
    dark = sum(1 for p in bar.getdata() if max(p) < 80)
    return green_share(img, (PICTURE_X, PICTURE_Y + 60, PICTURE_X + 640, PICTURE_Y + 380)) > 0.35 and dark > 200


def boot_to_desk_title(s):
    """EmuTOS's desktop with the pointer resting on the Desk title; the
    screenshot taken before, with the pointer away from the bar."""
    # FullSpeed: the boot takes seconds instead of half a minute.
    s.write("run.ini", s.settings(tos=IMAGE, extra_machine="FullSpeed=1\n"))
    s.start([OSTRA, "-autorun", "run.ini"])
    s.wait_window("Ostra v1.99g")
    if s.wait_for(desktop, timeout=120, step=1) is None:
        fail(s, "no GEM desktop")
    time.sleep(1)
    # To the bottom right, away from the menu bar.
    move(s, 700, 300)
    before = s.screenshot()
    if green_share(before, DROP_DOWN) < 0.3:
        fail(s, "the desktop under the Desk title is not green before the click")
    # Along the bottom to the left edge and up into the corner, then
    # slowly right onto the Desk title (pixels 34 to 126 of the bar; in
    # this resolution the pointer goes about two pixels a step across).
    move(s, -700, 0)
    move(s, 0, -300)
    for _ in range(5):
        s.x("xdotool", "mousemove_relative", "--", "8", "0")
        time.sleep(0.1)
    time.sleep(0.3)
    return before


def emutos_test():
    with Session(depth=24) as s:
        boot_to_desk_title(s)
        hold_button(s, 1)
        time.sleep(0.5)
        after = s.screenshot()
        finish(s)
    share = green_share(after, DROP_DOWN)
    if share > 0.05:
        print("FAIL: the Desk menu did not drop down (%.0f%% green where it drops)" % (100 * share))
        return 1
    print("ok: the Desk menu dropped down")
    return 0


# Where the "Desktop info" box stands over the desktop, and a strip of the
# desktop below it.
ABOUT_BOX = (PICTURE_X + 20, PICTURE_Y + 80, PICTURE_X + 620, PICTURE_Y + 300)
BELOW_BOX = (PICTURE_X, PICTURE_Y + 390, PICTURE_X + 640, PICTURE_Y + 398)


def about_box(img):
    return green_share(img, ABOUT_BOX) < 0.05 and green_share(img, BELOW_BOX) > 0.3


def emutos_click_test():
    with Session(depth=24) as s:
        before = boot_to_desk_title(s)
        if about_box(before):
            fail(s, "the box shows before the click")
        # Down onto "Desktop info...", the menu's first line (a line is a
        # step down in this resolution).
        for _ in range(4):
            s.x("xdotool", "mousemove_relative", "--", "0", "4")
            time.sleep(0.1)
        time.sleep(0.5)
        if green_share(s.screenshot(), DROP_DOWN) > 0.05:
            fail(s, "the Desk menu did not drop down under the pointer")
        # A click as xdotool makes it: the button let go at once.
        s.x("xdotool", "click", "1")
        shown = s.wait_for(about_box, timeout=5, step=0.5)
        finish(s)
    if shown is None:
        print("FAIL: one click on \"Desktop info...\" did not open the box")
        return 1
    print("ok: the click opened the box")
    return 0


TESTS = {"record": record_test, "taps": taps_test, "emutos": emutos_test, "emutos-click": emutos_click_test}
sys.exit(TESTS[MODE]())
