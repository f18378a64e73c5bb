"""The menu, end to end: the real ostra program in a window on a virtual X
server, driven with xdotool. Texts are read from the menu's trace file
(OSTRA_MENU_TRACE: every box's caption and text, every chosen file), pixels
from screenshots.

usage: menu_tour_test.py OSTRA ROM KIND
  KIND "rom": a test program whose picture has a green border;
  KIND "emutos": the operating system, ending on its GEM desktop.

The tour: the menu opens on the disk page; the tabs switch pages; Run is
refused without a TOS; Options -> Add puts the ROM in through the file
chooser, Set Active loads it; Run runs it; F12 comes back to the last page;
on the disk page an image is selected, inserted, and the reset question
answered Yes runs the machine again; Quit, confirmed, ends the program with
exit code 0 and the settings file rewritten.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from xharness import Session, CLIENT_X, CLIENT_Y, skip  # noqa: E402
from menu_driver import click, click_tab, greenish, lit, running_rom  # noqa: E402
from menu_trace import fail, open_chooser, trace, wait_trace  # noqa: E402

OSTRA, ROM = (os.path.abspath(p) for p in sys.argv[1:3])
KIND = sys.argv[3]
if not os.path.exists(ROM):
    skip("image missing: " + ROM)

# Page controls.
OPTIONS_ADD = (360 * 3 // 2 + 30, 63 + 225 * 13 // 8 + 8)
OPTIONS_SET_ACTIVE = (410 * 3 // 2 + 40, 63 + 225 * 13 // 8 + 8)
ROM_LIST_FIRST_ROW = (200 * 3 // 2 + 30, 63 + 245 * 13 // 8 + 28)
DISK_LIST_FIRST_ROW = (255 * 3 // 2 + 30, 63 + 25 * 13 // 8 + 28)


def only_lit(tab):
    return lambda img: all(lit(img, t) == (t == tab) for t in ("disk", "options", "snapshot"))


def answer(s, key="Return"):
    s.key(key)
    time.sleep(0.4)


def desktop(img):
    area = img.crop((CLIENT_X + 80, CLIENT_Y + 84, CLIENT_X + 720, CLIENT_Y + 484))
    px = area.load()
    green = sum(greenish(px[x, y]) for y in range(60, 380, 4) for x in range(0, 640, 4))
    total = len(range(60, 380, 4)) * len(range(0, 640, 4))
    white = sum(min(px[x, y]) > 200 for y in range(2, 16) for x in range(0, 640, 2))
    bar = len(range(2, 16)) * len(range(0, 640, 2))
    return green > total * 0.6 and bar * 0.5 < white < bar


RUNNING = desktop if KIND == "emutos" else running_rom


def wait_screen(s, predicate, what, timeout=30):
    if s.wait_for(predicate, timeout=timeout, step=0.5) is None:
        s.screenshot("last.png")
        fail(s, what)


def raw_image():
    """A 720 KB floppy image: two sides, 80 tracks, 9 sectors, with a boot sector that says so."""
    boot = bytearray(512)
    boot[0:2] = b"\x60\x38"
    boot[11:13] = (512).to_bytes(2, "little")
    boot[13] = 2
    boot[14:16] = (1).to_bytes(2, "little")
    boot[16] = 2
    boot[17:19] = (112).to_bytes(2, "little")
    boot[19:21] = (1440).to_bytes(2, "little")
    boot[21] = 0xF9
    boot[22:24] = (5).to_bytes(2, "little")
    boot[24:26] = (9).to_bytes(2, "little")
    boot[26:28] = (2).to_bytes(2, "little")
    return bytes(boot) + bytes(737280 - 512)


with Session(depth=24) as s:
    disks = s.path("disks")
    os.mkdir(disks)
    image = os.path.join(disks, "game.st")
    with open(image, "wb") as f:
        f.write(raw_image())
    with open(os.path.join(disks, "notes.txt"), "w") as f:
        f.write("not an image")
    settings = ("[Graphics]\nbAskFullscreen=0\nbConfirmQuit=1\n[Machine]\nRAMSize=2\nMachine=0\ng_softwareMode=0\n"
                "[Disks]\nDirectory=%s/\nAutoInsertDiskA=1\nAutoAskReset=1\n[ROMS]\n" % disks)
    s.write("Ostra.ini", settings)
    s.start([OSTRA], env={"OSTRA_MENU_TRACE": s.path("trace.txt")})
    s.wait_window("Ostra v1.99g")

    # The menu opens on the disk page; the tabs switch pages.
    wait_screen(s, only_lit("disk"), "the menu did not open on the disk page")
    for tab in ("options", "snapshot", "disk"):
        click_tab(s, tab)
        wait_screen(s, only_lit(tab), "the %s tab did not open its page" % tab)

    # Run without a TOS is refused with its box.
    click_tab(s, "run")
    wait_trace(s, "Can't run...|Unable to run, no TOS ROM selected!\\nPlease select a TOS ROM in the options.")
    answer(s)

    # Options: Add through the file chooser, then Set Active.
    click_tab(s, "options")
    wait_screen(s, only_lit("options"), "no options page")
    open_chooser(s, lambda: click(s, *OPTIONS_ADD))
    s.x("xdotool", "type", "--delay", "30", ROM)
    time.sleep(0.3)
    answer(s)  # Return in the name field
    wait_trace(s, "file|" + ROM)
    note = "Note|Don't forget to activate the new ROM by clicking on the Set-Active button"
    deadline = time.monotonic() + 20
    while note not in trace(s) and time.monotonic() < deadline:
        if "TOS Warning !|Ostra prefer TOS 1.00 version. If you encounter problems, please use a TOS 1.00 instead." \
                in trace(s) and trace(s).count("answer|OK") == 1:
            answer(s)
        time.sleep(0.5)
    wait_trace(s, note)
    answer(s)
    click(s, *ROM_LIST_FIRST_ROW)
    click(s, *OPTIONS_SET_ACTIVE)
    time.sleep(0.5)
    if any(line.startswith("Note|Please select") for line in trace(s)):
        fail(s, "no ROM line was selected")

    # Run: the machine runs the ROM; F12 comes back to the options page.
    click_tab(s, "run")
    wait_screen(s, RUNNING, "the ROM did not run", timeout=120 if KIND == "emutos" else 30)
    s.key("F12")
    wait_screen(s, only_lit("options"), "F12 did not come back to the options page")

    # The disk page: the image is selected, inserted, and Yes to the reset runs.
    click_tab(s, "disk")
    wait_screen(s, only_lit("disk"), "no disk page")
    click(s, *DISK_LIST_FIRST_ROW)
    wait_trace(s, image + "|Do you want to RESET and run the ST ?")
    answer(s)
    wait_screen(s, RUNNING, "Yes to the reset question did not run the machine",
                timeout=120 if KIND == "emutos" else 30)
    s.key("F12")
    wait_screen(s, only_lit("disk"), "F12 did not come back to the disk page")

    # Quit, confirmed.
    click_tab(s, "quit")
    wait_trace(s, "Quit...|Do you really want to quit Ostra?")
    answer(s)
    deadline = time.monotonic() + 30
    while s.running() and time.monotonic() < deadline:
        time.sleep(0.3)
    if s.running():
        s.screenshot("last.png")
        fail(s, "Yes to the quit question did not end the program")
    code = s.wait()
    if code != 0:
        fail(s, "exit code %d" % code)
    saved = s.read("Ostra.ini")
    for want in (ROM, "DriveA=" + image):
        if want not in saved:
            fail(s, "the settings file lacks %r:\n%s" % (want, saved))
print("ok")
