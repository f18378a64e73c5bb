// Opcode line 2: MOVE.L and MOVEA.L.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_move.h"

namespace Cpu {

// The handler of an opcode of line 2, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine2(uint16_t op) { return DecodeMove<4>(op); }

}  // namespace Cpu
