// Opcode line 0: immediate arithmetic and logic, CCR/SR immediates, bit operations, MOVEP.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_bits.h"
#include "cpu/ops_immediate.h"

namespace Cpu {

// The handler of an opcode of line 0, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLine0(uint16_t op) {
    if (op & 0x100) return DecodeBitDynamic(op);
    switch ((op >> 9) & 7) {
        case 0: return DecodeImmediate<ImmediateOp::Or>(op);
        case 1: return DecodeImmediate<ImmediateOp::And>(op);
        case 2: return DecodeImmediate<ImmediateOp::Sub>(op);
        case 3: return DecodeImmediate<ImmediateOp::Add>(op);
        case 4: return DecodeBitStatic(op);
        case 5: return DecodeImmediate<ImmediateOp::Eor>(op);
        case 6: return DecodeImmediate<ImmediateOp::Cmp>(op);
        default: return &IllegalInstruction;
    }
}

}  // namespace Cpu
