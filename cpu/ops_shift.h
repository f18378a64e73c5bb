// The shifts and rotates of opcode line E: ASL, ASR, LSL, LSR, ROXL, ROXR, ROL
// and ROR of a data register by an immediate count (1-8) or by a count register
// (0-63), and of a memory word by one bit.
//
// Timing. A register shift takes 6 + 2n cycles (8 + 2n for a long). With an
// immediate count the exact time is recorded and a time of 2 modulo 4 leaves a
// credit of 4. With a count register only the base time (6 or 8) is recorded;
// the byte and word forms then leave a credit of 4 whenever they shifted at all
// and the long forms clear it.
#pragma once

#include "cpu/handler_kit.h"
#include "cpu/ops_arith.h"

namespace Cpu {

enum class ShiftType { Arithmetic, Logical, RotateExtend, Rotate };

// Shift or rotate the operand v (the low Size bytes) by n, 0 to 63, setting the
// condition state and X; returns the result. The work is done in 64 bits so
// that no host shift reaches the width of its type.
template <ShiftType T, bool Left, int Size>
inline uint32_t ShiftValue(uint32_t v, unsigned n) {
    constexpr unsigned bits = Size * 8;
    constexpr uint32_t msb = SizeMsb<Size>;
    const uint64_t value = v;
    uint32_t r = v;
    uint32_t c = 0, overflow = 0;
    if (n == 0) {
        if constexpr (T == ShiftType::RotateExtend) c = g_cpuXFlag;
        g_cpuRun.nzvc = NzOf<Size>(r) | (c ? FlagC : 0);
        return r;
    }
    if constexpr (T == ShiftType::Arithmetic || T == ShiftType::Logical) {
        if constexpr (Left) {
            r = n >= bits ? 0 : Truncate<Size>(static_cast<uint32_t>(value << n));
            c = n <= bits ? static_cast<uint32_t>(value >> (bits - n)) & 1 : 0;
            if constexpr (T == ShiftType::Arithmetic) {
                if (n >= bits) {
                    overflow = v != 0;
                } else {
                    // The top n + 1 bits must all be equal for the sign to survive.
                    uint32_t top = static_cast<uint32_t>(value >> (bits - 1 - n));
                    uint32_t all = static_cast<uint32_t>((uint64_t{1} << (n + 1)) - 1);
                    overflow = top != 0 && top != all;
                }
            }
        } else if constexpr (T == ShiftType::Arithmetic) {
            const int64_t extended = static_cast<int32_t>(SignExtend<Size>(v));
            unsigned k = n >= bits ? bits : n;  // past the width only sign bits remain
            r = Truncate<Size>(static_cast<uint32_t>(extended >> k));
            c = static_cast<uint32_t>(extended >> (k - 1)) & 1;
        } else {
            r = n >= bits ? 0 : static_cast<uint32_t>(value >> n);
            c = n <= bits ? static_cast<uint32_t>(value >> (n - 1)) & 1 : 0;
        }
        g_cpuXFlag = static_cast<uint8_t>(c);
    } else if constexpr (T == ShiftType::RotateExtend) {
        // The operand and X form one quantity of Size * 8 + 1 bits, X on top.
        constexpr unsigned width = bits + 1;
        constexpr uint64_t mask = (uint64_t{1} << width) - 1;
        unsigned k = n % width;
        uint64_t q = (uint64_t{g_cpuXFlag} << bits) | value;
        if (k != 0) q = Left ? ((q << k) | (q >> (width - k))) & mask : ((q >> k) | (q << (width - k))) & mask;
        r = static_cast<uint32_t>(q) & SizeMask<Size>;
        c = static_cast<uint32_t>(q >> bits) & 1;
        g_cpuXFlag = static_cast<uint8_t>(c);
    } else {
        unsigned k = n % bits;
        if (k != 0) {
            uint64_t twice = value | (value << bits);  // the operand repeated: a rotate is a window
            r = Left ? static_cast<uint32_t>(twice >> (bits - k)) & SizeMask<Size>
                     : static_cast<uint32_t>(twice >> k) & SizeMask<Size>;
        }
        c = Left ? (r & 1) : ((r & msb) ? 1 : 0);
    }
    g_cpuRun.nzvc = NzOf<Size>(r) | (overflow ? FlagV : 0) | (c ? FlagC : 0);
    return r;
}

// Immediate count (1-8 from bits 9-11, 0 meaning 8).
template <ShiftType T, bool Left, int Size, int Count>
[[gnu::flatten]] void ShiftByImmediate(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t& d = g_cpu.d[OpcodeLowReg()];
    d = MergeLow<Size>(d, ShiftValue<T, Left, Size>(Truncate<Size>(d), Count));
    FinishRounded<Credit::FromTime>((Size == 4 ? 8 : 6) + 2 * Count);
    EndInstruction(handlerChain);
}

// Count register Dc (bits 9-11), modulo 64; read before the shifted register changes.
template <ShiftType T, bool Left, int Size, int Dc>
[[gnu::flatten]] void ShiftByRegister(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr int32_t base = Size == 4 ? 8 : 6;
    unsigned n = g_cpu.d[Dc] & 63;
    uint32_t& d = g_cpu.d[OpcodeLowReg()];
    d = MergeLow<Size>(d, ShiftValue<T, Left, Size>(Truncate<Size>(d), n));
    g_cpuRun.cycles = (g_cpuRun.cycles - base - 2 * static_cast<int32_t>(n)) & ~3;
    g_cpuLastInstructionCycles = base;
    if constexpr (Size == 4)
        g_cpuPairingCredit = 0;
    else if (n != 0)
        g_cpuPairingCredit = 4;
    g_cpuIoAccessMark = 0;
    EndInstruction(handlerChain);
}

// A memory word shifted by one bit: read, shift, write back at the same cycle
// time; exact time 8 plus the operand time.
template <ShiftType T, bool Left, Ea M>
[[gnu::flatten]] void ShiftMemory(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    Operand<M, 2> o = Operand<M, 2>::Locate();
    uint32_t v = o.Load();
    o.Store(ShiftValue<T, Left, 2>(v, 1));
    FinishRounded(8 + EaTime(M, 2));
    EndInstruction(handlerChain);
}

constexpr OpcodeHandler DecodeShiftLine(uint16_t op) {
    bool left = (op >> 8) & 1;
    unsigned size = (op >> 6) & 3;
    if (size == 3) {
        if (op & 0x0800) return &IllegalInstruction;
        return Select<4>((op >> 9) & 3, [&]<int T>() {
            return Select<2>(left, [&]<int L>() {
                return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
                    if constexpr (IsMemoryAlterable(M))
                        return &ShiftMemory<static_cast<ShiftType>(T), L == 1, M>;
                    else
                        return &IllegalInstruction;
                });
            });
        });
    }
    return Select<4>((op >> 3) & 3, [&]<int T>() {
        return Select<2>(left, [&]<int L>() {
            return Select<3>(size, [&]<int S>() {
                return Select<8>((op >> 9) & 7, [&]<int C>() -> OpcodeHandler {
                    constexpr ShiftType type = static_cast<ShiftType>(T);
                    constexpr int bytes = SizeFromField(S);
                    if (op & 0x20) return &ShiftByRegister<type, L == 1, bytes, C>;
                    return &ShiftByImmediate < type, L == 1, bytes, C == 0 ? 8 : C > ;
                });
            });
        });
    });
}

}  // namespace Cpu
