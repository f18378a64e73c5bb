// The 68000's effective-address times: the cycles an instruction spends on
// forming and reading an operand through each addressing mode, at word or byte
// size and at long size. Most instruction times are a base plus this figure.
#pragma once

#include <cstdint>

#include "cpu/handler_kit.h"

namespace Cpu {

constexpr int32_t EaTime(Ea m, int size) {
    bool isLong = size == 4;
    switch (m) {
        case Ea::Dn:
        case Ea::An: return 0;
        case Ea::Ind:
        case Ea::PostInc:
        case Ea::Imm: return isLong ? 8 : 4;
        case Ea::PreDec: return isLong ? 10 : 6;
        case Ea::Disp16:
        case Ea::AbsW:
        case Ea::PcDisp16: return isLong ? 12 : 8;
        case Ea::Index:
        case Ea::PcIndex: return isLong ? 14 : 10;
        case Ea::AbsL: return isLong ? 16 : 12;
        default: return 0;
    }
}

// Exact times rounded up to the 4-cycle bus grid.
constexpr int32_t RoundUp4(int32_t cycles) { return (cycles + 3) & ~3; }

// Memory operands other than the register modes.
constexpr bool IsRegisterMode(Ea m) { return m == Ea::Dn || m == Ea::An; }

}  // namespace Cpu
