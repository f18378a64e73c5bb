// Opcode line 3: MOVE.W, MOVEA.W.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line 3, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine3(uint16_t) { return nullptr; }

}  // namespace Cpu
