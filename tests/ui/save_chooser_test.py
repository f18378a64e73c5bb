"""The file choosers of the real program, typed into as a person does: the real
ostra program in a window on a virtual X server, driven with xdotool; the
chosen paths are read from the menu's trace file (OSTRA_MENU_TRACE).

usage: save_chooser_test.py OSTRA

The movie chooser names one type ("*.avi"): "movie1" is chosen as
movie1.avi. The ROM chooser takes every type ("*.*"): "notes", a file
without an extension, is chosen as it is (and refused as a ROM, silently).
"""
import os
import sys
import time

from menu_driver import click_tab, lit
from menu_trace import fail, open_chooser, wait_trace
from xharness import Session, CLIENT_X, CLIENT_Y

OSTRA = os.path.abspath(sys.argv[1])

# Client pixels: dialog units x 1.5 across and x 1.625 down, below the 63
# pixels of the tab bar.
OPTIONS_ADD = (360 * 3 // 2 + 30, 63 + 225 * 13 // 8 + 8)
MOVIE_RECORD = (400 * 3 // 2 + 40, 63 + 90 * 13 // 8 + 12)


def click(s, point):
    s.click(CLIENT_X + point[0], CLIENT_Y + point[1])
    time.sleep(0.5)


def show_page(s, tab):
    """Clicks a tab once the menu is up and waits until its page is shown: a
    click made before the menu is drawn, on a slow host, goes nowhere."""
    if s.wait_for(lambda img: any(lit(img, t) for t in ("disk", "options", "snapshot"))) is None:
        fail(s, "the menu never showed")
    click_tab(s, tab)
    if s.wait_for(lambda img: lit(img, tab)) is None:
        fail(s, "the %s page never showed" % tab)


def type_name(s, name):
    s.x("xdotool", "type", "--delay", "30", name)
    time.sleep(0.3)
    s.key("Return")
    time.sleep(0.4)


with Session(depth=24) as s:
    s.write("notes", "not a ROM image")
    s.write("Ostra.ini", "[Graphics]\nbAskFullscreen=0\n[Machine]\nRAMSize=2\nMachine=0\n[ROMS]\n")
    s.start([OSTRA], env={"OSTRA_MENU_TRACE": s.path("trace.txt")})
    s.wait_window("Ostra v1.99g")

    show_page(s, "options")
    open_chooser(s, lambda: click(s, OPTIONS_ADD))
    type_name(s, "notes")
    wait_trace(s, "file|" + s.path("notes"))

    show_page(s, "snapshot")
    open_chooser(s, lambda: click(s, MOVIE_RECORD))
    type_name(s, "movie1")
    wait_trace(s, "file|" + s.path("movie1.avi"))
    if os.path.exists(s.path("movie1")):
        fail(s, "a file movie1 without the extension was made")
    s.stop()
print("ok")
