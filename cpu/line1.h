// Opcode line 1: MOVE.B.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_move.h"

namespace Cpu {

// The handler of an opcode of line 1, &IllegalInstruction for words that are no
// 68000 instruction, nullptr while the handler is not built.
constexpr OpcodeHandler DecodeLine1(uint16_t op) { return DecodeMove<1>(op); }

}  // namespace Cpu
