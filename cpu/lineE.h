// Opcode line E: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL, ROR of a data register or a
// memory word. (Line F is the engine's line-F trap.)
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_shift.h"

namespace Cpu {

// The handler of an opcode of line E, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLineE(uint16_t op) { return DecodeShiftLine(op); }

}  // namespace Cpu
