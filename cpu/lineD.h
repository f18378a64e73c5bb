// Opcode line D: ADD, ADDA, ADDX.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line D, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLineD(uint16_t) { return nullptr; }

}  // namespace Cpu
