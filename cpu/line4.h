// Opcode line 4: the data and address instructions (NEGX CLR NEG NOT NBCD SWAP PEA EXT MOVEM TST TAS CHK LEA); the control part is cpu/line4_control.h.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_address.h"
#include "cpu/ops_single.h"

namespace Cpu {

// Turns a line-4 data or address opcode into a handler pointer, with &IllegalInstruction for
// addressing modes the instruction does not take. DecodeLine4 sorts by bit 8, then by bits 11-8
// and the size field; WithEa and Select turn the mode, register and size into template arguments,
// and the if constexpr tests keep handlers from being instantiated for refused modes.
// DecodeLine4Control has to be asked first: the SR moves and the jumps would come out as illegal
// here.
template <Unary U>
constexpr OpcodeHandler DecodeUnary(uint16_t op) {
    return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
        if constexpr (!IsDataAlterable(M)) {
            return &IllegalInstruction;
        } else {
            // Size field 0, 1, 2 becomes 1, 2, 4 bytes: 0x4680 has field 2, so it is NOT.L D0. The
            // caller must keep field 3 out, since Select<3> covers 0 to 2 only.
            return Select<3>((op >> 6) & 3, []<int S>() -> OpcodeHandler { return &UnaryOperation<U, 1 << S, M>; });
        }
    });
}

template <bool ToMemory>
constexpr OpcodeHandler DecodeMovem(uint16_t op) {
    bool isLong = op & 0x40;
    return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
        // Only a store takes -(An), only a load takes (An)+, and only a load may be PC-relative.
        // 0x48E7 is a long store to -(A7).
        constexpr bool accepted =
            ToMemory ? (IsControl(M) && IsAlterable(M)) || M == Ea::PreDec : IsControl(M) || M == Ea::PostInc;
        if constexpr (!accepted)
            return &IllegalInstruction;
        else
            return isLong ? &Movem<ToMemory, 4, M> : &Movem<ToMemory, 2, M>;
    });
}

// The handler of an opcode of line 4 that the control decoder left: every
// word here is an instruction of this header or illegal.
constexpr OpcodeHandler DecodeLine4(uint16_t op) {
    Ea ea = EaOf(op);
    unsigned mode = (op >> 3) & 7;
    // Bit 8 set leaves CHK and LEA, with the register in bits 11-9: 0x43D0 is LEA (A0),A1.
    if (op & 0x100) {
        int reg = (op >> 9) & 7;
        if ((op & 0x1C0) == 0x180)
            return Select<8>(reg, [&]<int R>() -> OpcodeHandler {
                return WithEa(ea, []<Ea M>() -> OpcodeHandler {
                    if constexpr (IsData(M))
                        return &Chk<R, M>;
                    else
                        return &IllegalInstruction;
                });
            });
        if ((op & 0x1C0) == 0x1C0)
            return Select<8>(reg, [&]<int R>() -> OpcodeHandler {
                return WithEa(ea, []<Ea M>() -> OpcodeHandler {
                    if constexpr (IsControl(M))
                        return &Lea<R, M>;
                    else
                        return &IllegalInstruction;
                });
            });
        return &IllegalInstruction;
    }
    unsigned size = (op >> 6) & 3;
    switch ((op >> 8) & 0xF) {
        case 0x0:
            // Size 3 in groups 0, 2, 4 and 6 is 0x40C0, 0x42C0, 0x44C0 and 0x46C0, which the
            // control decoder answers.
            if (size < 3) return DecodeUnary<Unary::Negx>(op);
            break;
        case 0x2:
            if (size < 3) return DecodeUnary<Unary::Clr>(op);
            break;
        case 0x4:
            if (size < 3) return DecodeUnary<Unary::Neg>(op);
            break;
        case 0x6:
            if (size < 3) return DecodeUnary<Unary::Not>(op);
            break;
        case 0x8:
            switch (size) {
                case 0:
                    return WithEa(ea, []<Ea M>() -> OpcodeHandler {
                        if constexpr (IsDataAlterable(M))
                            return &Nbcd<M>;
                        else
                            return &IllegalInstruction;
                    });
                case 1:
                    // PEA has no use for a data register, so mode 0 encodes SWAP: 0x4841 is SWAP
                    // D1, 0x4850 is PEA (A0). EXT shares the MOVEM words below in the same way.
                    if (mode == 0) return &Swap;
                    return WithEa(ea, []<Ea M>() -> OpcodeHandler {
                        if constexpr (IsControl(M))
                            return &Pea<M>;
                        else
                            return &IllegalInstruction;
                    });
                case 2: return mode == 0 ? &ExtWord : DecodeMovem<true>(op);
                default: return mode == 0 ? &ExtLong : DecodeMovem<true>(op);
            }
        case 0xA:
            return WithEa(ea, [&]<Ea M>() -> OpcodeHandler {
                if constexpr (!IsDataAlterable(M)) {
                    return &IllegalInstruction;
                } else {
                    return Select<4>(size, []<int S>() -> OpcodeHandler {
                        if constexpr (S == 3)
                            return &Tas<M>;
                        else
                            return &Tst<1 << S, M>;
                    });
                }
            });
        case 0xC:
            if (size >= 2) return DecodeMovem<false>(op);
            break;
        // Group 0xE, 0x4E00 to 0x4EFF, is answered in full by the control decoder.
        default: break;
    }
    return &IllegalInstruction;
}

}  // namespace Cpu
