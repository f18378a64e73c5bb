// Small encoders for the opcodes the processor tests assemble by hand.
#pragma once

#include <cstdint>

namespace CpuTest {

// Effective-address mode fields; mode 7 takes its sub-mode in the register field.
inline constexpr int mDn = 0, mAn = 1, mInd = 2, mInc = 3, mDec = 4, mD16 = 5, mIdx = 6, m7 = 7;
inline constexpr int rAbsW = 0, rAbsL = 1, rPcD16 = 2, rPcIdx = 3, rImm = 4;

// MOVE.size <src mode/reg>,<dst mode/reg>; size 1, 2 or 4.
constexpr uint16_t MoveOp(int size, int srcMode, int srcReg, int dstMode, int dstReg) {
    int line = size == 1 ? 1 : size == 4 ? 2 : 3;
    return static_cast<uint16_t>((line << 12) | (dstReg << 9) | (dstMode << 6) | (srcMode << 3) | srcReg);
}

// The brief extension word of d8(An,Xn) and d8(PC,Xn): index register 0-7 Dn,
// 8-15 An; long or word index.
constexpr uint16_t Brief(int indexReg, bool longIndex, int d8) {
    return static_cast<uint16_t>((indexReg << 12) | (longIndex ? 0x800 : 0) | (d8 & 0xFF));
}

}  // namespace CpuTest
