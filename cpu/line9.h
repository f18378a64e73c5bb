// Opcode line 9: SUB, SUBA, SUBX. (Line A is the engine's line-A trap.)
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"

namespace Cpu {

// The handler of an opcode of line 9, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLine9(uint16_t op) { return DecodeAddSubLine<SubOp, true>(op); }

}  // namespace Cpu
