#!/usr/bin/env python3
"""Assembles the keyboard firmware with crasm and writes the 4096-byte
KeyboardRomImage table as C++. Fails when the assembler reports an error,
when code lands outside 0xF000-0xFFFF or on a byte already written (code
running into the vectors), or when a vector is missing."""
import argparse
import os
import re
import subprocess
import sys

ROM_BASE = 0xF000
ROM_SIZE = 0x1000
VECTORS = 0xFFEE  # trap, serial, timer overflow, compare, capture, IRQ1, SWI, NMI, reset


def fail(message):
    sys.stderr.write("keyboard firmware: %s\n" % message)
    sys.exit(1)


def assemble(crasm, source, work):
    s19 = os.path.join(work, "keyboard_firmware.s19")
    listing = os.path.join(work, "keyboard_firmware.lst")
    if os.path.exists(s19):
        os.remove(s19)  # crasm writes nothing on errors: never use a stale image
    with open(listing, "w") as out:
        result = subprocess.run([crasm, "-o", s19, source], stdout=out, stderr=subprocess.DEVNULL)
    text = open(listing, errors="replace").read()
    errors = re.search(r"ERRORS:\s+(\d+)", text)
    if result.returncode != 0 or errors is None or int(errors.group(1)) != 0 or not os.path.exists(s19):
        for line in text.splitlines():
            if "ERROR" in line or "FAIL" in line.upper():
                sys.stderr.write(line + "\n")
        fail("assembly failed (listing in %s)" % listing)
    return s19


def load_srecords(path):
    image = [0xFF] * ROM_SIZE
    written = [False] * ROM_SIZE
    for number, line in enumerate(open(path), 1):
        line = line.strip()
        if not line.startswith("S1"):
            continue
        count = int(line[2:4], 16)
        address = int(line[4:8], 16)
        data = bytes.fromhex(line[8:8 + 2 * (count - 3)])
        for i, byte in enumerate(data):
            a = address + i
            if a < ROM_BASE or a > 0xFFFF:
                fail("byte at 0x%04X is outside the ROM (line %d)" % (a, number))
            if written[a - ROM_BASE]:
                fail("0x%04X is written twice: the code runs into the vectors" % a)
            written[a - ROM_BASE] = True
            image[a - ROM_BASE] = byte
    for a in range(VECTORS, 0x10000):
        if not written[a - ROM_BASE]:
            fail("vector byte 0x%04X is missing" % a)
    return image, written


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--crasm", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    image, written = load_srecords(assemble(args.crasm, args.source, args.work))
    used = sum(written)
    lines = [
        "// Generated from keyboard_firmware.asm by make_keyboard_rom.py. Do not edit.",
        "// %d of 4096 bytes used." % used,
        '#include "input/keyboard_rom.h"',
        "",
        "const uint8_t KeyboardRomImage[4096] = {",
    ]
    for row in range(0, ROM_SIZE, 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in image[row:row + 16]) + ",")
    lines.append("};")
    text = "\n".join(lines) + "\n"
    if not os.path.exists(args.output) or open(args.output).read() != text:
        with open(args.output, "w") as out:
            out.write(text)
    print("keyboard firmware: %d bytes used, %d free" % (used, ROM_SIZE - used))


if __name__ == "__main__":
    main()
