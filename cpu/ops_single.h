// The single-operand instructions of opcode line 4: NEGX, CLR, NEG, NOT in
// three sizes, NBCD, TST, TAS, EXT and SWAP. The memory forms read the operand
// and write the result back with two ordinary bus accesses (TAS included; the
// ST's bus has no indivisible cycle). TST is part-timed, the rest exact-and-round.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"
#include "cpu/ops_alu.h"

namespace Cpu {

enum class Unary { Negx, Clr, Neg, Not };

template <Unary U, int Size>
inline uint32_t ApplyUnary(uint32_t operand) {
    if constexpr (U == Unary::Negx) {
        return NegateExtended<Size>(operand);
    } else if constexpr (U == Unary::Neg) {
        return AddOrSubtract<true, Size>(operand, 0);
    } else if constexpr (U == Unary::Not) {
        uint32_t result = Truncate<Size>(~operand);
        SetLogicFlags<Size>(result);
        return result;
    } else {
        SetNzvc(FlagZ);
        return 0;
    }
}

template <Unary U, int Size, Ea M>
void UnaryOperation(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        d = MergeLow<Size>(d, ApplyUnary<U, Size>(Truncate<Size>(d)));
        // CLR.L Dn takes 8 cycles, the other long register forms 6.
        FinishRounded(Size < 4 ? 4 : U == Unary::Clr ? 8 : 6);
    } else {
        auto o = Operand<M, Size>::Locate();
        if constexpr (U == Unary::Clr) {
            // CLR reads too, except a word or long at an odd address, whose
            // fault then comes from the write; a faulting write leaves the
            // flags as they were.
            if (Size == 1 || !(o.address & 1)) o.Load();
            o.Store(0);
            ApplyUnary<U, Size>(0);
        } else {
            o.Store(ApplyUnary<U, Size>(o.Load()));
        }
        FinishRounded((Size == 4 ? 12 : 8) + EaTime(M, Size));
    }
    EndInstruction(handlerChain);
}

// 0 - operand - X in packed decimal; Z is only cleared, V cleared.
inline uint32_t NegateDecimal(uint32_t operand) {
    uint32_t x = g_cpuXFlag;
    uint32_t result = 0;
    uint32_t borrow = 0;
    if (operand != 0 || x != 0) {
        result = (0u - operand - x) & 0xFF;
        if ((operand & 0x0F) + x > 0) result = (result - 6) & 0xFF;
        result = (result - 0x60) & 0xFF;
        borrow = 1;
    }
    uint32_t flags = (result & 0x80 ? FlagN : 0) | (borrow ? FlagC : 0);
    if (result == 0) flags |= g_cpuRun.nzvc & FlagZ;
    SetNzvc(flags);
    g_cpuXFlag = static_cast<uint8_t>(borrow);
    return result;
}

template <Ea M>
void Nbcd(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        d = MergeLow<1>(d, NegateDecimal(d & 0xFF));
        FinishRounded(6);
    } else {
        auto o = Operand<M, 1>::Locate();
        o.Store(NegateDecimal(o.Load()));
        FinishRounded(8 + EaTime(M, 1));
    }
    EndInstruction(handlerChain);
}

template <Ea M>
void Tas(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        SetLogicFlags<1>(d);
        d |= 0x80;
        FinishRounded(4);
    } else {
        auto o = Operand<M, 1>::Locate();
        uint32_t operand = o.Load();
        SetLogicFlags<1>(operand);
        o.Store(operand | 0x80);
        FinishRounded(14 + EaTime(M, 1));
    }
    EndInstruction(handlerChain);
}

// TST: a first part before the operand's extension words and read, the second
// (4, or 8 for a long) after the read.
template <int Size, Ea M>
void Tst(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if constexpr (M == Ea::Dn) {
        SetLogicFlags<Size>(DataReg(OpcodeLowReg()));
        FinishParts(4, 4);
    } else {
        Charge(RoundUp4(EaTime(M, 1)));
        uint32_t operand = Operand<M, Size>::Read();
        SetLogicFlags<Size>(operand);
        FinishParts(4 + EaTime(M, Size), Size == 4 ? 8 : 4);
    }
    EndInstruction(handlerChain);
}

void ExtWord(CPU_HANDLER_PARAMS);
void ExtLong(CPU_HANDLER_PARAMS);
void Swap(CPU_HANDLER_PARAMS);

}  // namespace Cpu
