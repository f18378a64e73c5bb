// Opcode line B: CMP, CMPA, CMPM, EOR.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"

namespace Cpu {

// The handler of an opcode of line B, &IllegalInstruction for words that are no
// 68000 instruction.
constexpr OpcodeHandler DecodeLineB(uint16_t op) {
    unsigned opmode = (op >> 6) & 7;
    unsigned mode = (op >> 3) & 7;
    return WithRegister(op, [&]<int R>() -> OpcodeHandler {
        // CMPA, word for opmode 3 and long for 7. It has to leave here, because opmode & 3 would
        // be 3, outside Select<3> below.
        if (opmode == 3 || opmode == 7)
            return Select<2>(opmode >> 2, [&]<int L>() {
                return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler { return &CompareAddress < L ? 4 : 2, M, R > ; });
            });
        // Opmodes 0-2 and 4-6 share the size field: 5 & 3 = 1, a word.
        return Select<3>(opmode & 3, [&]<int S>() -> OpcodeHandler {
            constexpr int size = SizeFromField(S);
            if (opmode < 3)
                return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
                    // An address register has no byte form as a source.
                    if constexpr (M == Ea::An && size == 1)
                        return &IllegalInstruction;
                    else
                        return &CompareRegister<size, M, R>;
                });
            // Mode 1 in the EOR half means CMPM, so it is taken before the mode is decoded: 0xB509
            // is CMPM.B (A1)+,(A2)+.
            if (mode == 1) return &CompareMemory<size, R>;
            return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
                if constexpr (M == Ea::Dn)
                    return &EorToRegister<size, R>;
                else if constexpr (IsMemoryAlterable(M))
                    return &AluToMemory<EorOp, size, M, R>;
                else
                    return &IllegalInstruction;
            });
        });
    });
}

}  // namespace Cpu
