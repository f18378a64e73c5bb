"""Driving the menu of the real program in a Session (xharness.py): the tab
buttons and a few pixels of the window, clicks at client coordinates, and
the picture of a test program running. What the menu said is in
menu_trace.py."""
import time

from xharness import CLIENT_X, CLIENT_Y

LIGHT = (200, 200, 255)
# Tab buttons in client pixels (dialog units x 1.5 and x 1.625): a point
# inside each, and its top-left corner.
TABS = {"disk": (277, 16, 133), "options": (430, 16, 97), "snapshot": (550, 16, 91), "run": (661, 16, 49),
        "quit": (733, 16, 51)}


def close(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def at(img, x, y):
    return img.getpixel((CLIENT_X + x, CLIENT_Y + y))


def lit(img, tab):
    x, y, w = TABS[tab]
    return close(at(img, x + 4, y + 4), LIGHT)


def click(s, x, y):
    s.click(CLIENT_X + x, CLIENT_Y + y)
    time.sleep(0.4)


def click_tab(s, tab):
    x, y, w = TABS[tab]
    click(s, x + w // 2, y + 10)


def greenish(p):
    r, g, b = p
    return g > r + 40 and g > b + 40


def running_rom(img):
    """The test program's green border all around the picture."""
    return all(greenish(at(img, x, y)) for x, y in ((10, 10), (790, 10), (10, 590), (790, 590)))
