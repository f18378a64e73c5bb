// Opcode line 9: SUB, SUBA, SUBX.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// The handler of an opcode of line 9, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine9(uint16_t) { return nullptr; }

}  // namespace Cpu
