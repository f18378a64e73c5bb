// The quick forms: ADDQ and SUBQ (line 5, sizes 0-2) and MOVEQ (line 7).
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"
#include "cpu/ops_alu.h"

namespace Cpu {

// Q is the value 1-8 (field 0 means 8).
template <int Q, bool Subtract, int Size, Ea M>
void AddSubQuick(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if constexpr (M == Ea::An) {
        // The whole address register, whatever the size; no flag changes.
        uint32_t& a = AddrReg(OpcodeLowReg());
        a = Subtract ? a - Q : a + Q;
        FinishRounded(8);
    } else if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        // Q is the source operand, so a subtraction gives d - Q. Bits above the operand size
        // survive: ADDQ.B #1 on 0x123456FF leaves 0x12345600.
        d = MergeLow<Size>(d, AddOrSubtract<Subtract, Size>(Q, Truncate<Size>(d)));
        FinishRounded(Size == 4 ? 8 : 4);
    } else {
        // One located operand serves both the read and the write, so a postincrement or
        // predecrement register steps once.
        auto o = Operand<M, Size>::Locate();
        o.Store(AddOrSubtract<Subtract, Size>(Q, o.Load()));
        FinishRounded((Size == 4 ? 12 : 8) + EaTime(M, Size));
    }
    EndInstruction(handlerChain);
}

constexpr OpcodeHandler DecodeAddSubQuick(uint16_t op) {
    // Size field 3 has no quick form, so the caller must have sorted it out already.
    int size = SizeFromField((op >> 6) & 3);
    bool subtract = op & 0x100;
    int field = (op >> 9) & 7;
    return Select<8>(field, [&]<int F>() -> OpcodeHandler {
        constexpr int Q = F == 0 ? 8 : F;
        return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
            if constexpr (!IsAlterable(M)) {
                return &IllegalInstruction;
            } else {
                // Halving the byte count turns 1, 2 and 4 into the indices 0, 1 and 2, and the
                // shift below turns them back.
                return Select<3>(size >> 1, [&]<int SizeIndex>() -> OpcodeHandler {
                    constexpr int Size = 1 << SizeIndex;
                    // An address register counts as alterable, yet it has no byte form, so this
                    // pair needs its own test.
                    if constexpr (M == Ea::An && Size == 1)
                        return &IllegalInstruction;
                    else if (subtract)
                        return &AddSubQuick<Q, true, Size, M>;
                    else
                        return &AddSubQuick<Q, false, Size, M>;
                });
            }
        });
    });
}

template <int R>
void Moveq(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    // The low opcode byte is sign-extended to the whole register: 0x7F gives 0x0000007F and 0x80
    // gives 0xFFFFFF80. N and Z follow from the 32-bit value.
    uint32_t value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g_cpuOpcode & 0xFF)));
    DataReg(R) = value;
    SetLogicFlags<4>(value);
    FinishRounded(4);
    EndInstruction(handlerChain);
}

constexpr OpcodeHandler DecodeMoveq(uint16_t op) {
    // Bit 8 must be clear in a MOVEQ opcode.
    if (op & 0x100) return &IllegalInstruction;
    return Select<8>((op >> 9) & 7, []<int R>() -> OpcodeHandler { return &Moveq<R>; });
}

}  // namespace Cpu
