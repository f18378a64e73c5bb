// The arithmetic and logic steps shared by the immediate forms (line 0), the
// quick forms (line 5) and the single-operand forms (line 4): the operation at
// an operand size together with the flags it defines.
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// dst + src or dst - src with N Z V C and X.
template <bool Subtract, int Size>
inline uint32_t AddOrSubtract(uint32_t src, uint32_t dst) {
    uint32_t result;
    if constexpr (Subtract) {
        result = dst - src;
        SetSubFlags<Size>(src, dst, result);
    } else {
        result = dst + src;
        SetAddFlags<Size>(src, dst, result);
    }
    return Truncate<Size>(result);
}

// dst - src for the flags alone: N Z V C, X untouched.
template <int Size>
inline void Compare(uint32_t src, uint32_t dst) {
    SetCompareFlags<Size>(src, dst, dst - src);
}

enum class Logic { Or, And, Eor };

template <Logic L>
constexpr uint32_t ApplyLogic(uint32_t a, uint32_t b) {
    if constexpr (L == Logic::Or)
        return a | b;
    else if constexpr (L == Logic::And)
        return a & b;
    else
        return a ^ b;
}

// 0 - operand - X (NEGX): Z is only cleared, never set.
template <int Size>
inline uint32_t NegateExtended(uint32_t operand) {
    constexpr uint32_t msb = SizeMsb<Size>;
    uint32_t result = 0u - operand - g_cpuXFlag;
    uint32_t flags = (IsNegative<Size>(result) ? FlagN : 0) | ((operand & result & msb) ? FlagV : 0) |
                     (((operand | result) & msb) ? FlagC : 0);
    if (Truncate<Size>(result) == 0) flags |= g_cpuRun.nzvc & FlagZ;
    g_cpuRun.nzvc = flags;
    g_cpuXFlag = (flags & FlagC) ? 1 : 0;
    return Truncate<Size>(result);
}

}  // namespace Cpu
