// Opcode line D: ADD, ADDA, ADDX.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"

namespace Cpu {

// The handler of an opcode of line D, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLineD(uint16_t op) { return DecodeAddSubLine<AddOp, false>(op); }

}  // namespace Cpu
