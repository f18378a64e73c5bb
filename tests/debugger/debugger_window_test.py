"""The debugger page in the real program's window: "-debug" gives the menu
its debugger tab and page; F6 steps the processor (the PC's highlighted row
moves down), a click in the disassembly's margin sets a breakpoint (a red
disc on the row), and F5 runs the machine until it stops there; G moves the disassembly to a
typed address.

Arguments: the ostra program, the blank_count test program.
"""
import sys
import time

from xharness import Session, CLIENT_X, CLIENT_Y

OSTRA, ROM = sys.argv[1], sys.argv[2]
TITLE = "Ostra v1.99g"
DEBUGGER_TAB = (CLIENT_X + 220, CLIENT_Y + 29)
PANE_X, PANE_Y = CLIENT_X + 7, CLIENT_Y + 314  # the disassembly pane's top left
PC_BACK = (50, 50, 127)
DISC = (255, 0, 0)
# The vertical blank handler's second instruction (its rte): a debug run
# takes an interrupt and runs the handler's first instruction in one step.
VBL_ROW = 8


def fail(why):
    print("FAIL:", why)
    sys.exit(1)


def close(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a[:3], b[:3]))


def row_lit(img, row):
    return close(img.getpixel((PANE_X + 300, PANE_Y + row * 16 + 2)), PC_BACK)


def pc_on(row):
    return lambda img: row_lit(img, row) and all(not row_lit(img, r) for r in range(16) if r != row)


def disc_on(row):
    return lambda img: close(img.getpixel((PANE_X + 56, PANE_Y + row * 16 + 7)), DISC)


def expect(s, predicate, what):
    img = s.wait_for(predicate, timeout=30)
    if img is None:
        img = s.screenshot()
        fail("rows lit: %s; " % [r for r in range(16) if row_lit(img, r)] +
             "pixel %s; " % (img.getpixel((PANE_X + 300, PANE_Y + 2)),) + what + "\n" + s.log())
    return img


with Session(depth=24) as s:
    s.write("Ostra.ini", s.settings(tos=ROM))
    s.start([OSTRA, "-debug"])
    s.wait_window(TITLE)
    # The menu opens on the disk page; the debugger tab shows the page.
    for attempt in range(10):
        time.sleep(1.0)
        s.click(*DEBUGGER_TAB)
        if s.wait_for(pc_on(0), timeout=3) is not None:
            break
    expect(s, pc_on(0), "the debugger page never showed the PC on the first row")

    s.key("F6", hold=0.1)
    expect(s, pc_on(1), "F6 did not move the PC to the next row")

    s.click(PANE_X + 20, PANE_Y + VBL_ROW * 16 + 8)
    img = expect(s, disc_on(VBL_ROW), "a click in the margin set no breakpoint")
    if not pc_on(1)(img):
        fail("setting a breakpoint moved the PC")

    s.key("F5", hold=0.1)
    img = expect(s, pc_on(VBL_ROW), "F5 did not run to the breakpoint")
    if not disc_on(VBL_ROW)(img):
        fail("the breakpoint's disc is gone after the run")

    # G asks for the disassembly's first address: typed in lower case, taken
    # with Enter. From FC004C the PC (FC0052) is on the third row.
    s.key("g", hold=0.1)
    time.sleep(1.0)
    s.x("xdotool", "type", "--delay", "80", "fc004c")
    s.key("Return", hold=0.1)
    expect(s, pc_on(2), "G with an address did not move the disassembly")
    code = s.stop()
    if code != 0:
        fail("exit code %d\n%s" % (code, s.log()))
print("ok")
