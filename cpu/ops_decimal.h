// ABCD and SBCD: packed-BCD add and subtract with extend, register to register
// or memory to memory with predecrement. The decimal corrections are applied as
// the 68000's adder applies them, so bytes with digits above 9 give its results
// too. V is cleared; Z is only cleared, for multi-byte chains. 6 cycles for the
// register form, 18 for the memory form, exact-and-round; the credit is kept.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// d + s + X with the decimal carry.
struct DecimalAdd {
    static uint32_t Apply(uint32_t d, uint32_t s, uint32_t x, bool& carry) {
        uint32_t t = d + s + x;
        bool half = (d & 0x0F) + (s & 0x0F) + x > 0x0F;
        uint32_t r = t & 0xFF;
        if ((r & 0x0F) > 9 || half) r = (r + 6) & 0xFF;
        // The high-digit test looks at the plain binary sum.
        carry = (t & 0xFF) > 0x99 || t > 0xFF;
        if (carry) r = (r + 0x60) & 0xFF;
        return r;
    }
};

// d - s - X with the decimal borrow.
struct DecimalSubtract {
    static uint32_t Apply(uint32_t d, uint32_t s, uint32_t x, bool& borrow) {
        uint32_t r = (d - s - x) & 0xFF;
        bool binaryBorrow = d < s + x;
        bool half = (d & 0x0F) < (s & 0x0F) + x;
        uint32_t r0 = r;
        borrow = false;
        if ((r & 0x0F) > 9 || half) {
            r = (r - 6) & 0xFF;
            borrow = binaryBorrow || r0 < 6;
        }
        if (r0 > 0x99 || binaryBorrow) {
            r = (r - 0x60) & 0xFF;
            borrow = true;
        }
        return r;
    }
};

template <class Op>
inline uint32_t DecimalOp(uint32_t d, uint32_t s) {
    bool carry;
    uint32_t r = Op::Apply(d & 0xFF, s & 0xFF, g_cpuXFlag, carry);
    uint32_t z = r == 0 ? (g_cpuRun.nzvc & FlagZ) : 0;
    g_cpuRun.nzvc = ((r & 0x80) ? FlagN : 0) | z | (carry ? FlagC : 0);
    g_cpuXFlag = carry ? 1 : 0;
    return r;
}

// Dy (bits 0-2) into Dx: only the low byte of Dx changes.
template <class Op, int Dx>
[[gnu::flatten]] void DecimalRegister(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t& d = g_cpu.d[Dx];
    d = MergeLow<1>(d, DecimalOp<Op>(d, g_cpu.d[OpcodeLowReg()]));
    FinishRounded<Credit::Keep>(6);
    EndInstruction(handlerChain);
}

// -(Ay),-(Ax): Ay is stored before Ax is read; a step through A7 is 2.
template <class Op, int Ax>
[[gnu::flatten]] void DecimalMemory(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    unsigned ay = OpcodeLowReg();
    uint32_t srcAddress = g_cpu.a[ay] - (ay == 7 ? 2 : 1);
    uint32_t s = ReadByte(srcAddress);
    g_cpu.a[ay] = srcAddress;
    uint32_t dstAddress = g_cpu.a[Ax] - (Ax == 7 ? 2 : 1);
    uint32_t d = ReadByte(dstAddress);
    uint32_t r = DecimalOp<Op>(d, s);
    WriteByte(dstAddress, r);
    g_cpu.a[Ax] = dstAddress;
    FinishRounded<Credit::Keep>(18);
    EndInstruction(handlerChain);
}

template <class Op>
constexpr OpcodeHandler DecodeDecimal(uint16_t op) {
    return Select<8>((op >> 9) & 7, [&]<int R>() -> OpcodeHandler {
        if (op & 8) return &DecimalMemory<Op, R>;
        return &DecimalRegister<Op, R>;
    });
}

}  // namespace Cpu
