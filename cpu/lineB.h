// Opcode line B: CMP, CMPA, CMPM, EOR.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line B, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLineB(uint16_t) { return nullptr; }

}  // namespace Cpu
