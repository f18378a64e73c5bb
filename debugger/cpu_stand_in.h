// Stand-in for the processor's debug read until the processor engine is in
// the tree: the one call the disassembler makes of it. Remove this file (and
// cpu_stand_in.cpp) when cpu/cpu.h arrives.
#pragma once

#include <cstdint>

namespace Cpu {
// The word at the low 24 bits of a 68000 address, or 0xffffffff when nothing
// is mapped there. The stand-in maps nothing.
uint32_t DebugReadWord(uint32_t address);
}  // namespace Cpu
