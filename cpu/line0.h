// Opcode line 0: immediate arithmetic and logic, CCR/SR immediates, bit operations, MOVEP.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line 0, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine0(uint16_t) { return nullptr; }

}  // namespace Cpu
