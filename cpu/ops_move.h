// MOVE and MOVEA in the three sizes (opcode lines 1, 2 and 3).
//
// MOVE is part-timed: the source part S and the destination part D are the
// exact source and destination times each rounded up to the 4-cycle grid, and
// each is charged just before the bus access that ends it, so that a register
// handler sees the bus-aligned time of its own access. A long access is seen at
// the charged time for its first word and 4 later for its second. A -(An) or
// indexed source takes back the pairing credit first.
//
// MOVEA changes no flag and uses exact-and-round timing; its source is read
// before any time is charged. MOVEA.W #imm takes its word straight from memory.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"

namespace Cpu {

// The exact time of a MOVE destination: the write and the following prefetch;
// -(An) costs what (An) does (the decrement overlaps the source's last step).
constexpr int32_t MoveDestinationTime(Ea m, int size) {
    if (m == Ea::Dn) return 4;
    if (m == Ea::PreDec) return EaTime(Ea::Ind, size) + 4;
    return EaTime(m, size) + 4;
}

constexpr bool ReadsPairingCredit(Ea source) {
    return source == Ea::PreDec || source == Ea::Index || source == Ea::PcIndex;
}

template <int Size, Ea Src, Ea Dst, int DstReg>
void Move(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr int32_t exactS = EaTime(Src, Size);
    constexpr int32_t exactD = MoveDestinationTime(Dst, Size);
    constexpr int32_t S = RoundUp4(exactS);
    constexpr int32_t D = RoundUp4(exactD);
    // The first word of a long access comes 4 cycles before its second.
    constexpr int32_t lead = Size == 4 ? 4 : 0;

    if constexpr (ReadsPairingCredit(Src))
        TakePairingCredit();
    else
        g_cpuPairingCredit = 0;

    using Source = Operand<Src, Size>;
    uint32_t value;
    int32_t charged;
    if constexpr (IsRegisterMode(Src) || Src == Ea::Imm) {
        value = Source::Read();
        charged = S;
        Charge(S);
    } else {
        Source s = Source::Locate();
        charged = S - lead;
        Charge(charged);
        value = s.Load();
        s.Commit();
    }
    SetLogicFlags<Size>(value);

    if constexpr (Dst == Ea::Dn) {
        Operand<Ea::Dn, Size, DstReg>{}.Store(value);
        FinishParts<Credit::Keep>(exactS + exactD, S + D - charged);
    } else {
        auto d = Operand<Dst, Size, DstReg>::Locate();
        Charge(S + D - 4 - lead - charged);
        d.Store(value);
        FinishParts<Credit::Keep>(exactS + exactD, 4 + lead);
    }
    EndInstruction(handlerChain);
}

template <int Size, Ea Src, int DstReg>
void Movea(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t value;
    if constexpr (Size == 2 && Src == Ea::Imm)
        value = ReadDirectExtensionWord();
    else
        value = SignExtend<Size>(Operand<Src, Size>::Read());
    AddrReg(DstReg) = value;
    FinishRounded(4 + EaTime(Src, Size));
    EndInstruction(handlerChain);
}

// Size 1, 2 or 4: the handler of a MOVE opcode (lines 1, 3, 2).
template <int Size>
constexpr OpcodeHandler DecodeMove(uint16_t op) {
    Ea src = EaOf(op);
    Ea dst = DestEaOf(op);
    int reg = (op >> 9) & 7;
    if (src == Ea::Invalid) return &IllegalInstruction;
    if (dst == Ea::An) {
        if constexpr (Size == 1) {
            return &IllegalInstruction;  // MOVEA.B
        } else {
            return WithEa(src, [&]<Ea S>() -> OpcodeHandler {
                return Select<8>(reg, [&]<int R>() -> OpcodeHandler { return &Movea<Size, S, R>; });
            });
        }
    }
    if (!IsDataAlterable(dst)) return &IllegalInstruction;
    return WithEa(src, [&]<Ea S>() -> OpcodeHandler {
        return WithEa(dst, [&]<Ea D>() -> OpcodeHandler {
            if constexpr (!IsDataAlterable(D)) {
                return &IllegalInstruction;
            } else if constexpr (D == Ea::AbsW || D == Ea::AbsL) {
                return &Move<Size, S, D, 0>;
            } else {
                return Select<8>(reg, [&]<int R>() -> OpcodeHandler { return &Move<Size, S, D, R>; });
            }
        });
    });
}

}  // namespace Cpu
