"""What the window tests of movies share: the real program opened on the
menu's snapshot page, and that page's movie button and compression dialog."""
from xharness import Session
from menu_driver import click_tab, lit
from menu_trace import fail, wait_screen

# The snapshot page's movie button (dialog units 400, 90, 105 x 13).
MOVIE_BUTTON = (400 * 3 // 2 + 78, 63 + 90 * 13 // 8 + 10)
# The compression dialog's line in the menu's trace.
DIALOG = "Video Compression|"


def on_snapshot_page(ostra, rom, run):
    """Starts ostra with the TOS image rom in a window of its own, opens the
    menu on its snapshot page and gives what run(s) gives; a failure prints
    the menu's trace and the program's log and ends the test."""
    with Session(depth=24) as s:
        try:
            s.write("Ostra.ini", s.settings(tos=rom))
            s.start([ostra], env={"OSTRA_MENU_TRACE": s.path("trace.txt")})
            s.wait_window("Ostra v1.99g")
            wait_screen(s, lambda img: lit(img, "disk"), "the menu did not open")
            click_tab(s, "snapshot")
            wait_screen(s, lambda img: lit(img, "snapshot"), "no snapshot page")
            return run(s)
        except Exception as e:
            fail(s, str(e))
