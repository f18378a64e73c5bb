#!/usr/bin/python3
"""Boots the free TOS-compatible EmuTOS image with ostra-headless, as a new
user would, and checks that it reached the GEM desktop: no crash record in low
RAM, a screen base in RAM, a picture that is mostly the desktop's green, and
a cookie jar that tells of no floating-point unit (EmuTOS probes for one at
0xfffa40, above the MFP's registers, where a plain ST has no chip).

usage: emutos_boot_test.py OSTRA_HEADLESS IMAGE st|ste
Exits 77 (skipped) when the image is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SKIPPED = 77
FRAMES = 1500
CRASH_MAGIC = 0x12345678  # what EmuTOS writes at 0x380 on a fatal exception
RAM_SIZE = 2 * 1024 * 1024


def long_at(path):
    with open(path, "rb") as f:
        data = f.read()
    return int.from_bytes(data[:4], "big")


def cookies(path):
    """The cookie jar that the long at 0x5a0 points to, as {name: value}."""
    with open(path, "rb") as f:
        ram = f.read()
    jar = int.from_bytes(ram[0x5a0:0x5a4], "big")
    found = {}
    while 0 < jar and jar + 8 <= len(ram) and len(found) < 256:
        name, value = ram[jar:jar + 4], int.from_bytes(ram[jar + 4:jar + 8], "big")
        if name == b"\0\0\0\0":
            return found
        found[name.decode("latin-1")] = value
        jar += 8
    return None


def green_share(picture):
    """Share of the emulated screen (inside the border) that is green."""
    # The 640 x 400 screen sits in the 800 x 600 picture below a 100-line top
    # border and beside 80-pixel side borders.
    box = picture.convert("RGB").crop((80, 100, 720, 500))
    pixels = box.getdata()
    green = sum(1 for r, g, b in pixels if g > 150 and r < 80 and b < 80)
    return green / len(pixels)


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("st", "ste"):
        print(__doc__)
        return 2
    tool, image, machine = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    if not os.path.isfile(image):
        print("SKIPPED: the EmuTOS image %s is missing" % image)
        return SKIPPED
    work = tempfile.mkdtemp(prefix="ostra-emutos-")
    try:
        ini = os.path.join(work, "machine.ini")
        with open(ini, "w") as f:
            f.write("[Machine]\nMachine=%d\nRAMSize=2\n" % (1 if machine == "ste" else 0))
        crash = os.path.join(work, "crash.bin")
        base = os.path.join(work, "base.bin")
        shot = os.path.join(work, "desktop.png")
        ram = os.path.join(work, "ram.bin")
        run = subprocess.run(
            [tool, "--rom", os.path.abspath(image), "--ini", ini, "--frames", str(FRAMES),
             "--dump", "0x380:4:" + crash, "--dump", "0x44e:4:" + base, "--screenshot", shot,
             "--dump", "0:0x%x:%s" % (RAM_SIZE, ram)],
            cwd=work, capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            print("ostra-headless failed (%d):\n%s%s" % (run.returncode, run.stdout, run.stderr))
            return 1
        failures = []
        if long_at(crash) == CRASH_MAGIC:
            failures.append("EmuTOS wrote its crash record at 0x380")
        screen = long_at(base)
        if screen == 0 or screen >= RAM_SIZE or screen & 1:
            failures.append("no screen base in RAM at 0x44e (0x%08x)" % screen)
        jar = cookies(ram)
        if jar is None:
            failures.append("no cookie jar ending in RAM at the long at 0x5a0")
        elif jar.get("_FPU", 0) != 0:
            failures.append("the cookie jar names a floating-point unit: _FPU 0x%08x" % jar["_FPU"])
        share = green_share(Image.open(shot))
        # The desktop's dotted pattern is every other pixel green, so the
        # desktop under the menu bar shows somewhat less than half green.
        if share < 0.35:
            failures.append("the picture is not the desktop: %.0f%% green" % (100 * share))
        for f in failures:
            print("%s: %s" % (machine.upper(), f))
        if not failures:
            print("%s: desktop after %d frames, screen at 0x%06x, %.0f%% green"
                  % (machine.upper(), FRAMES, screen, 100 * share))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
