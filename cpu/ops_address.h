// The line-4 instructions that work with effective addresses: LEA, PEA, CHK and
// MOVEM. All use exact-and-round timing; MOVEM charges each register's transfer
// inside its loop and its base time last.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"

namespace Cpu {

// LEA d8(An,Xn) takes 16 cycles here, 4 more than LEA d8(PC,Xn).
constexpr int32_t LeaCycles(Ea m) {
    switch (m) {
        case Ea::Ind: return 4;
        case Ea::Disp16:
        case Ea::AbsW:
        case Ea::PcDisp16: return 8;
        case Ea::Index: return 16;
        case Ea::AbsL:
        case Ea::PcIndex: return 12;
        default: return 0;
    }
}

constexpr int32_t PeaCycles(Ea m) {
    switch (m) {
        case Ea::Ind: return 12;
        case Ea::Disp16:
        case Ea::AbsW:
        case Ea::PcDisp16: return 16;
        default: return 20;  // d8(An,Xn), abs.L, d8(PC,Xn)
    }
}

template <int R, Ea M>
void Lea(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    AddrReg(R) = Operand<M, 4>::Locate().address;
    FinishRounded(LeaCycles(M));
    EndInstruction(handlerChain);
}

template <Ea M>
void Pea(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t address = Operand<M, 4>::Locate().address;
    uint32_t sp = g_cpu.a[7] - 4;
    WriteLong(sp, address);
    g_cpu.a[7] = sp;
    FinishRounded(PeaCycles(M));
    EndInstruction(handlerChain);
}

// CHK <ea>,Dn: trap 6 when the low word of Dn is below 0 or above the bound.
template <int R, Ea M>
void Chk(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    int16_t bound = static_cast<int16_t>(Operand<M, 2>::Read());
    int16_t value = static_cast<int16_t>(DataReg(R));
    constexpr int32_t ea = EaTime(M, 2);
    if (value < 0) {
        SetNzvc(FlagN);
        RaiseException(6, 40 + ea);
    } else if (value > bound) {
        SetNzvc(0);
        RaiseException(6, 40 + ea);
    } else {
        SetNzvc(0);
        FinishRounded(10 + ea);
    }
    EndInstruction(handlerChain);
}

// The base time of MOVEM, before 4 (word) or 8 (long) per register.
constexpr int32_t MovemBaseCycles(bool toMemory, Ea m) {
    if (m == Ea::PreDec) return 8;
    return (toMemory ? 4 : 8) + EaTime(m, 2);
}

// Register index 0-15: D0-D7, A0-A7.
inline uint32_t& IndexedRegister(unsigned i) { return i < 8 ? g_cpu.d[i] : g_cpu.a[i - 8]; }

// MOVEM's transfers register by register (all but the long stores).
template <bool ToMemory, int Size, Ea M>
CPU_HOT void MovemLoop(uint32_t& address, uint32_t mask) {
    static_assert(!ToMemory || Size == 2);
    constexpr int32_t perRegister = Size == 4 ? 8 : 4;
    for (; mask; mask &= mask - 1) {
        unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if constexpr (ToMemory && M == Ea::PreDec) {
            // Bit 0 is A7, bit 15 D0; An itself goes out with its old value.
            address -= Size;
            Charge(perRegister);
            WriteWord(address, IndexedRegister(15 - bit));
        } else if constexpr (ToMemory) {
            WriteWord(address, IndexedRegister(bit));
            address += Size;
            Charge(perRegister);
        } else {
            uint32_t v = Size == 4 ? ReadLong(address) : SignExtend<2>(ReadWord(address));
            IndexedRegister(bit) = v;
            address += Size;
            Charge(perRegister);
        }
    }
}

template <bool ToMemory, int Size, Ea M>
void Movem(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t mask = ReadDirectExtensionWord() & 0xFFFF;
    unsigned r = OpcodeLowReg();
    uint32_t address;
    if constexpr (M == Ea::PostInc || M == Ea::PreDec)
        address = g_cpu.a[r];
    else
        address = Operand<M, Size>::Locate().address;

    if constexpr (ToMemory && Size == 4) {
        // Plain stores into direct memory here; from the first register that
        // is not one, the rest of the run goes out in one loop of the bus
        // routines, at once when the first long lies in a handler window.
        const uint32_t first = M == Ea::PreDec ? address - 4 : address;
        if (FirstRecordIsAHandlerHolding(first)) {
            if constexpr (M == Ea::PreDec)
                address = WriteLongRunDown(address, mask);
            else
                address = WriteLongRunUp(address, mask);
            mask = 0;
        }
        for (; mask; mask &= mask - 1) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if constexpr (M == Ea::PreDec) {
                // As for the words: A7 first, An with its old value, charged
                // before the write (a later record's handler sees it).
                address -= 4;
                Charge(8);
                if (!WriteLongPlain<false>(address, IndexedRegister(15 - bit))) {
                    g_cpuRun.cycles += 8;
                    address = WriteLongRunDown(address + 4, mask);
                    break;
                }
            } else {
                if (!WriteLongPlain<false>(address, IndexedRegister(bit))) {
                    address = WriteLongRunUp(address, mask);
                    break;
                }
                address += 4;
                Charge(8);
            }
        }
    } else {
        MovemLoop<ToMemory, Size, M>(address, mask);
    }
    if constexpr (M == Ea::PostInc || M == Ea::PreDec) g_cpu.a[r] = address;
    FinishRounded(MovemBaseCycles(ToMemory, M));
    EndInstruction(handlerChain);
}

}  // namespace Cpu
