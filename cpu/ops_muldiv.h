// MULU, MULS, DIVU and DIVS: 16 x 16 -> 32 multiplies and 32 / 16 divides with
// a data register as the wide operand.
//
// The multiply reproduces the 68000's data-dependent time (38 + 2n plus the
// operand time, n counted from the source's bit pattern) and records 0 as its
// exact time. The divides take a fixed time per addressing mode whatever the
// values. Every quotient that does not fit is caught before the host divides,
// and the signed divide is done in 64 bits, so no operand pair traps the host.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"

namespace Cpu {

// The multiplier's step count: the 1 bits of the source (MULU), or the bit
// pairs that differ in the source with a 0 appended below bit 0 (MULS).
template <bool Signed>
constexpr int32_t MultiplySteps(uint32_t source) {
    uint32_t bits = Signed ? ((source << 1) ^ source) & 0xFFFF : source & 0xFFFF;
    return __builtin_popcount(bits);
}

template <bool Signed, Ea M, int Dn>
[[gnu::flatten]] void Multiply(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t src = Operand<M, 2>::Read();
    uint32_t& d = g_cpu.d[Dn];
    uint32_t product;
    if constexpr (Signed)
        product = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d)) *
                                        static_cast<int32_t>(static_cast<int16_t>(src)));
    else
        product = (d & 0xFFFF) * src;
    d = product;
    SetLogicFlags<4>(product);
    int32_t charged = (38 + EaTime(M, 2) + 2 * MultiplySteps<Signed>(src) + 3) & ~3;
    g_cpuRun.cycles = (g_cpuRun.cycles - charged) & ~3;
    g_cpuLastInstructionCycles = 0;
    g_cpuPairingCredit = 0;
    g_cpuIoAccessMark = 0;
    EndInstruction(handlerChain);
}

// The quotient of a 32 / 16 divide in the low word and the remainder in the
// high word, or false when the quotient does not fit 16 bits. The divisor is
// not zero.
constexpr bool DivideUnsigned(uint32_t dividend, uint32_t divisor, uint32_t& result) {
    uint32_t q = dividend / divisor;
    if (q > 0xFFFF) return false;
    result = ((dividend % divisor) << 16) | q;
    return true;
}

constexpr bool DivideSigned(uint32_t dividend, uint32_t divisor, uint32_t& result) {
    int64_t n = static_cast<int32_t>(dividend);
    int64_t v = static_cast<int16_t>(divisor);
    int64_t q = n / v;  // towards zero; the remainder takes the dividend's sign
    if (q < -32768 || q > 32767) return false;
    int64_t r = n % v;
    result = ((static_cast<uint32_t>(r) & 0xFFFF) << 16) | (static_cast<uint32_t>(q) & 0xFFFF);
    return true;
}

template <bool Signed, Ea M, int Dn>
[[gnu::flatten]] void Divide(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr int32_t ea = EaTime(M, 2);
    uint32_t src = Operand<M, 2>::Read();  // (An)+ / -(An) written back before the test
    if (src == 0) {
        RaiseException(5, 38 + ea);  // the stacked PC is past the whole instruction
        return;
    }
    uint32_t result;
    bool fits = Signed ? DivideSigned(g_cpu.d[Dn], src, result) : DivideUnsigned(g_cpu.d[Dn], src, result);
    if (fits) {
        g_cpu.d[Dn] = result;
        SetLogicFlags<2>(result);
    } else {
        SetNzvc(FlagV);
    }
    FinishRounded((Signed ? 150 : 133) + ea);
    EndInstruction(handlerChain);
}

// DIVU (opmode 3), DIVS (7) in line 8, MULU (3), MULS (7) in line C: every data mode.
template <bool IsMultiply>
constexpr OpcodeHandler DecodeMulDiv(uint16_t op) {
    return Select<8>((op >> 9) & 7, [&]<int R>() {
        return Select<2>((op >> 8) & 1, [&]<int S>() {
            return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
                if constexpr (!IsData(M))
                    return &IllegalInstruction;
                else if constexpr (IsMultiply)
                    return &Multiply<S == 1, M, R>;
                else
                    return &Divide<S == 1, M, R>;
            });
        });
    });
}

}  // namespace Cpu
