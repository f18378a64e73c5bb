// Opcode line C: AND, MULU, MULS, ABCD, EXG.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line C, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLineC(uint16_t) { return nullptr; }

}  // namespace Cpu
