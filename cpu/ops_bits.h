// The bit group of opcode line 0: BTST, BCHG, BCLR and BSET with the bit number
// in a data register or in an extension word (read straight from memory, past
// the prefetch), and MOVEP. A register operand is 32 bits wide, a memory
// operand one byte; every memory access here is a byte access.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"

namespace Cpu {

enum class BitOp { Test, Change, Clear, Set };

template <BitOp B>
constexpr uint32_t ApplyBitOp(uint32_t value, uint32_t mask) {
    if constexpr (B == BitOp::Change)
        return value ^ mask;
    else if constexpr (B == BitOp::Clear)
        return value & ~mask;
    else if constexpr (B == BitOp::Set)
        return value | mask;
    else
        return value;
}

inline void SetZeroFromBit(uint32_t value, uint32_t mask) {
    g_cpuRun.nzvc = (g_cpuRun.nzvc & ~FlagZ) | ((value & mask) ? 0 : FlagZ);
}

// The operation on bit `number` of the operand; `extra` is the 4 cycles of the
// static forms' extension word.
template <BitOp B, Ea M>
inline void BitOperation(uint32_t number, int32_t extra) {
    if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        uint32_t mask = 1u << (number & 31);
        SetZeroFromBit(d, mask);
        d = ApplyBitOp<B>(d, mask);
        FinishRounded((B == BitOp::Test ? 6 : 8) + extra);
    } else {
        uint32_t mask = 1u << (number & 7);
        if constexpr (B == BitOp::Test) {
            SetZeroFromBit(Operand<M, 1>::Read(), mask);
            FinishRounded(4 + EaTime(M, 1) + extra);
        } else {
            auto o = Operand<M, 1>::Locate();
            uint32_t value = o.Load();
            SetZeroFromBit(value, mask);
            o.Store(ApplyBitOp<B>(value, mask));
            FinishRounded(8 + EaTime(M, 1) + extra);
        }
    }
}

template <int D, BitOp B, Ea M>
void BitDynamic(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    BitOperation<B, M>(DataReg(D), 0);
    EndInstruction(handlerChain);
}

template <BitOp B, Ea M>
void BitStatic(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t number = ReadDirectExtensionWord() & 0xFF;
    BitOperation<B, M>(number, 4);
    EndInstruction(handlerChain);
}

// Form: 0 MOVEP.W d16(Aa),Dd, 1 MOVEP.L d16(Aa),Dd, 2 MOVEP.W Dd,d16(Aa), 3 MOVEP.L Dd,d16(Aa).
template <int D, int Form>
void Movep(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr int bytes = (Form & 1) ? 4 : 2;
    uint32_t address = AddrReg(OpcodeLowReg()) + ReadDirectExtensionWord();
    uint32_t& d = DataReg(D);
    if constexpr (Form < 2) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | ReadByte(address + 2u * i);
        d = MergeLow<bytes>(d, value);
    } else {
        uint32_t value = d;
        for (int i = 0; i < bytes; ++i) WriteByte(address + 2u * i, value >> (8 * (bytes - 1 - i)));
    }
    FinishRounded(bytes == 4 ? 24 : 16);
    EndInstruction(handlerChain);
}

// BTST takes every data mode, #imm included; the others data-alterable ones.
template <BitOp B, Ea M>
constexpr bool BitModeAccepted() {
    return B == BitOp::Test ? IsData(M) : IsDataAlterable(M);
}

// Opcodes with bit 8 set: the dynamic bit operations and MOVEP.
constexpr OpcodeHandler DecodeBitDynamic(uint16_t op) {
    int kind = (op >> 6) & 3;
    return Select<8>((op >> 9) & 7, [&]<int D>() -> OpcodeHandler {
        return Select<4>(kind, [&]<int K>() -> OpcodeHandler {
            return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
                constexpr BitOp B = static_cast<BitOp>(K);
                if constexpr (M == Ea::An)
                    return &Movep<D, K>;
                else if constexpr (BitModeAccepted<B, M>())
                    return &BitDynamic<D, B, M>;
                else
                    return &IllegalInstruction;
            });
        });
    });
}

// 0x0800-0x08FF: the static bit operations.
constexpr OpcodeHandler DecodeBitStatic(uint16_t op) {
    return Select<4>((op >> 6) & 3, [&]<int K>() -> OpcodeHandler {
        return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
            constexpr BitOp B = static_cast<BitOp>(K);
            if constexpr (BitModeAccepted<B, M>())
                return &BitStatic<B, M>;
            else
                return &IllegalInstruction;
        });
    });
}

}  // namespace Cpu
