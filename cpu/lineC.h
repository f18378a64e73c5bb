// Opcode line C: AND, MULU, MULS, ABCD, EXG.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"
#include "cpu/ops_decimal.h"
#include "cpu/ops_muldiv.h"

namespace Cpu {

// The handler of an opcode of line C, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLineC(uint16_t op) {
    unsigned opmode = (op >> 6) & 7;
    unsigned mode = (op >> 3) & 7;
    if (opmode == 3 || opmode == 7) return DecodeMulDiv<true>(op);
    if (opmode < 3) return DecodeAluToRegister<AndOp, false>(op);
    if (mode < 2) {
        if (opmode == 4) return DecodeDecimal<DecimalAdd>(op);
        return WithRegister(op, [&]<int R>() -> OpcodeHandler {
            if (opmode == 5) return mode == 0 ? &Exchange<true, true, R> : &Exchange<false, false, R>;
            return mode == 1 ? &Exchange<true, false, R> : &IllegalInstruction;
        });
    }
    return DecodeAluToMemory<AndOp>(op);
}

}  // namespace Cpu
