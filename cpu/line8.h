// Opcode line 8: OR, DIVU, DIVS, SBCD.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"
#include "cpu/ops_decimal.h"
#include "cpu/ops_muldiv.h"

namespace Cpu {

// The handler of an opcode of line 8, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLine8(uint16_t op) {
    unsigned opmode = (op >> 6) & 7;
    unsigned mode = (op >> 3) & 7;
    if (opmode == 3 || opmode == 7) return DecodeMulDiv<false>(op);
    if (opmode < 3) return DecodeAluToRegister<OrOp, false>(op);
    if (mode < 2) return opmode == 4 ? DecodeDecimal<DecimalSubtract>(op) : &IllegalInstruction;
    return DecodeAluToMemory<OrOp>(op);
}

}  // namespace Cpu
