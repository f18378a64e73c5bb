// Opcode line 3: MOVE.W and MOVEA.W.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_move.h"

namespace Cpu {

// The handler of an opcode of line 3, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine3(uint16_t op) { return DecodeMove<2>(op); }

}  // namespace Cpu
