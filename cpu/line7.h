// Opcode line 7: MOVEQ.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_quick.h"

namespace Cpu {

// The handler of an opcode of line 7, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine7(uint16_t op) { return DecodeMoveq(op); }

}  // namespace Cpu
