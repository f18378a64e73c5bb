#!/usr/bin/env python3
"""Lists the distinct opcode words of a test program's code, one per line in
hexadecimal, from its disassembly, so that a test can tell whether the
processor core already implements every instruction the program uses."""
import re
import subprocess
import sys

objdump, elf, out = sys.argv[1:4]
text = subprocess.run([objdump, "-d", "-j", ".text", elf], check=True, capture_output=True, text=True).stdout
opcodes = set()
for line in text.splitlines():
    m = re.match(r"\s*[0-9a-f]+:\s+([0-9a-f]{4})\b", line)
    if m:
        opcodes.add(m.group(1))
with open(out, "w") as f:
    for op in sorted(opcodes):
        f.write(op + "\n")
