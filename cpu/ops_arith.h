// The two-operand integer instructions of opcode lines 8, 9, B, C and D: OR, AND,
// EOR, ADD, SUB and CMP between a data register and an operand, their address
// register forms ADDA, SUBA and CMPA, the extended forms ADDX and SUBX, CMPM and
// EXG.
//
// Timing. The data-register forms are part-timed: a first part (a multiple of 4)
// is charged before the operand access and a second after it, so an I/O register
// sees the access at its place on the bus grid. They do not follow the engine's
// default pairing rule: OR, AND, EOR, ADD and SUB leave the credit alone, CMP
// only ever sets it. The forms that write memory (OR, AND, EOR, ADD, SUB Dn,<ea>)
// record no exact time, and EOR records none at all, so a following Bcc.B sees
// the time of the instruction before them. Everything else here is exact-and-
// round timed with all its accesses at the instruction's start time.
//
// Every handler of these lines is compiled flat ([[gnu::flatten]]): the operand,
// flag and bus helpers are inlined into it. A line's hundreds of handlers share
// one translation unit, whose inlining budget would otherwise run out and leave
// those helpers as calls on the hot path.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"
#include "cpu/ops_alu.h"

namespace Cpu {

// ---------------------------------------------------------------------------
// The operations: Apply returns the result at the operation size and sets the
// condition state (and X where the instruction defines it).

template <Logic L>
struct LogicOp {
    template <int Size>
    static uint32_t Apply(uint32_t src, uint32_t dst) {
        uint32_t r = Truncate<Size>(ApplyLogic<L>(dst, src));
        SetLogicFlags<Size>(r);
        return r;
    }
};
using OrOp = LogicOp<Logic::Or>;
using AndOp = LogicOp<Logic::And>;
using EorOp = LogicOp<Logic::Eor>;

template <bool Subtract>
struct ArithOp {
    template <int Size>
    static uint32_t Apply(uint32_t src, uint32_t dst) {
        return AddOrSubtract<Subtract, Size>(src, dst);
    }
};
using AddOp = ArithOp<false>;
using SubOp = ArithOp<true>;

// ---------------------------------------------------------------------------
// Cycle tables.

// A part-timed form: the part before the access, the part after it, and the
// exact 68000 time.
struct PartTimes {
    int32_t first, second, exact;
};

// OR, AND, ADD, SUB and CMP <ea>,Dn. A register source is charged in one part
// after the operation; the immediate is taken between the two parts. The long
// forms charge their second part of 8 whole, so -(An) and the indexed sources
// cost 4 more than their exact time rounded up.
template <Ea M, int Size, bool Compare = false>
constexpr PartTimes ToRegisterTimes() {
    constexpr bool l = Size == 4;
    constexpr int32_t second = l ? 8 : 4;
    switch (M) {
        case Ea::Dn:
        case Ea::An: return {0, second, l ? (Compare ? 6 : 8) : 4};
        case Ea::Ind:
        case Ea::PostInc: return {l ? 8 : 4, second, l ? 14 : 8};
        case Ea::PreDec: return {l ? 12 : 8, second, l ? 16 : 10};
        case Ea::Disp16:
        case Ea::AbsW:
        case Ea::PcDisp16: return {l ? 12 : 8, second, l ? 18 : 12};
        case Ea::Index:
        case Ea::PcIndex: return {l ? 16 : 12, second, l ? 20 : 14};
        case Ea::AbsL: return {l ? 16 : 12, second, l ? 22 : 16};
        case Ea::Imm: return {l ? 8 : 4, second, l ? (Compare ? 14 : 16) : 8};
        default: return {0, 0, 0};
    }
}

// OR, AND, EOR, ADD and SUB Dn,<ea> with a memory destination: first part
// before the read, second after the write.
template <Ea M, int Size>
constexpr PartTimes ToMemoryTimes() {
    constexpr bool l = Size == 4;
    constexpr int32_t second = l ? 8 : 4;
    switch (M) {
        case Ea::Ind:
        case Ea::PostInc: return {l ? 12 : 8, second, 0};
        case Ea::PreDec:
        case Ea::Disp16:
        case Ea::AbsW: return {l ? 16 : 12, second, 0};
        case Ea::Index:
        case Ea::AbsL: return {l ? 20 : 16, second, 0};
        default: return {0, 0, 0};
    }
}

// ADDA and SUBA (Compare false) and CMPA (true): exact times. The long forms
// with a d8(An,Xn) source count 22, with d8(PC,Xn) 20.
template <Ea M, int Size, bool Compare>
constexpr int32_t AddressTimes() {
    constexpr bool l = Size == 4;
    constexpr int32_t c = Compare ? 2 : 0;
    switch (M) {
        case Ea::Dn:
        case Ea::An: return Compare ? 6 : 8;
        case Ea::Ind:
        case Ea::PostInc: return l ? 14 : 12 - c;
        case Ea::PreDec: return l ? 16 : 14 - c;
        case Ea::Disp16:
        case Ea::AbsW:
        case Ea::PcDisp16: return l ? 18 : 16 - c;
        case Ea::Index: return l ? (Compare ? 20 : 22) : 18 - c;
        case Ea::PcIndex: return l ? 20 : 18 - c;
        case Ea::AbsL: return l ? 22 : 20 - c;
        case Ea::Imm: return l ? (Compare ? 14 : 16) : 12 - c;
        default: return 0;
    }
}

// The end of a part-timed form that records no exact time and keeps the credit.
inline void FinishUntimedParts(int32_t lastPart) {
    g_cpuRun.cycles -= lastPart;
    g_cpuIoAccessMark = 0;
}

// ---------------------------------------------------------------------------
// OR, AND, ADD, SUB <ea>,Dn: part-timed, exact time recorded, credit kept.

template <class Op, int Size, Ea M, int Dn>
[[gnu::flatten]] void AluToRegister(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr PartTimes t = ToRegisterTimes<M, Size>();
    if constexpr (t.first != 0) Charge(t.first);
    uint32_t src = Operand<M, Size>::Read();
    uint32_t& d = g_cpu.d[Dn];
    d = MergeLow<Size>(d, Op::template Apply<Size>(src, d));
    FinishParts<Credit::Keep>(t.exact, t.second);
    EndInstruction(handlerChain);
}

// OR, AND, EOR, ADD, SUB Dn,<ea> with a memory destination: the read and the
// write back fall on the same cycle; An of (An)+ / -(An) moves after the write.
template <class Op, int Size, Ea M, int Dn>
[[gnu::flatten]] void AluToMemory(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr PartTimes t = ToMemoryTimes<M, Size>();
    Charge(t.first);
    Operand<M, Size> o = Operand<M, Size>::Locate();
    uint32_t v = o.Load();
    o.Store(Op::template Apply<Size>(g_cpu.d[Dn], v));
    FinishUntimedParts(t.second);
    EndInstruction(handlerChain);
}

// EOR Dn,Dy: 4 cycles, 8 for a long; no exact time recorded, credit kept.
template <int Size, int Dn>
[[gnu::flatten]] void EorToRegister(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    Charge(4);
    uint32_t& d = g_cpu.d[OpcodeLowReg()];
    d = MergeLow<Size>(d, EorOp::Apply<Size>(g_cpu.d[Dn], d));
    FinishUntimedParts(Size == 4 ? 4 : 0);
    EndInstruction(handlerChain);
}

// CMP <ea>,Dn: part-timed; a time of 2 modulo 4 sets the credit, any other
// leaves it.
template <int Size, Ea M, int Dn>
[[gnu::flatten]] void CompareRegister(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    constexpr PartTimes t = ToRegisterTimes<M, Size, true>();
    if constexpr (t.first != 0) Charge(t.first);
    uint32_t src = Operand<M, Size>::Read();
    uint32_t dst = Truncate<Size>(g_cpu.d[Dn]);
    SetCompareFlags<Size>(src, dst, Truncate<Size>(dst - src));
    FinishParts<Credit::Keep>(t.exact, t.second);
    if constexpr ((t.exact & 3) == 2) g_cpuPairingCredit = 4;
    EndInstruction(handlerChain);
}

// ---------------------------------------------------------------------------
// ADDA, SUBA, CMPA: the source sign-extended from a word; exact-and-round.

// The source of an address-register form. The word immediate of ADDA.W, SUBA.W
// and CMPA.W is read straight from memory, leaving the prefetch behind.
template <Ea M, int Size>
inline uint32_t AddressSource() {
    if constexpr (M == Ea::Imm && Size == 2)
        return ReadDirectExtensionWord();
    else
        return SignExtend<Size>(Operand<M, Size>::Read());
}

template <bool Subtract, int Size, Ea M, int An>
[[gnu::flatten]] void AddAddress(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t src = AddressSource<M, Size>();  // (An)+ / -(An) written back first
    uint32_t& a = g_cpu.a[An];
    a = Subtract ? a - src : a + src;
    FinishRounded(AddressTimes<M, Size, false>());
    EndInstruction(handlerChain);
}

template <int Size, Ea M, int An>
[[gnu::flatten]] void CompareAddress(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t src = AddressSource<M, Size>();
    uint32_t dst = g_cpu.a[An];
    SetCompareFlags<4>(src, dst, dst - src);
    FinishRounded<Credit::FromTime>(AddressTimes<M, Size, true>());
    EndInstruction(handlerChain);
}

// ---------------------------------------------------------------------------
// ADDX, SUBX: X is added or subtracted as carry or borrow; Z is only cleared,
// so it stays set across a multi-precision chain only while every part is zero.

template <int Size, bool Subtract>
inline uint32_t ExtendOp(uint32_t src, uint32_t dst) {
    constexpr uint32_t msb = SizeMsb<Size>;
    uint32_t x = g_cpuXFlag;
    uint32_t r, v, c;
    if constexpr (Subtract) {
        r = Truncate<Size>(dst - src - x);
        v = ((src ^ dst) & (r ^ dst) & msb) ? FlagV : 0;
        c = (((src & ~dst) | (r & ~dst) | (src & r)) & msb) ? FlagC : 0;
    } else {
        r = Truncate<Size>(dst + src + x);
        v = ((src ^ r) & (dst ^ r) & msb) ? FlagV : 0;
        c = (((src & dst) | (~r & (src | dst))) & msb) ? FlagC : 0;
    }
    uint32_t z = r == 0 ? (g_cpuRun.nzvc & FlagZ) : 0;
    g_cpuRun.nzvc = ((r & msb) ? FlagN : 0) | z | v | c;
    g_cpuXFlag = c ? 1 : 0;
    return r;
}

// ADDX/SUBX Dy,Dx: 4 cycles, 8 for a long; the credit is cleared.
template <bool Subtract, int Size, int Dx>
[[gnu::flatten]] void ExtendRegister(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t src = Truncate<Size>(g_cpu.d[OpcodeLowReg()]);
    uint32_t& d = g_cpu.d[Dx];
    d = MergeLow<Size>(d, ExtendOp<Size, Subtract>(src, Truncate<Size>(d)));
    FinishRounded<Credit::Clear>(Size == 4 ? 8 : 4);
    EndInstruction(handlerChain);
}

// The step of -(An) for one register: a byte through A7 keeps it even.
template <int Size>
inline uint32_t PreDecrementStep(unsigned r) {
    if constexpr (Size == 1)
        return r == 7 ? 2 : 1;
    else
        return Size;
}

template <int Size>
inline uint32_t ReadSized(uint32_t address) {
    if constexpr (Size == 1)
        return ReadByte(address);
    else if constexpr (Size == 2)
        return ReadWord(address);
    else
        return ReadLong(address);
}

template <int Size>
inline void WriteSized(uint32_t address, uint32_t value) {
    if constexpr (Size == 1)
        WriteByte(address, value);
    else if constexpr (Size == 2)
        WriteWord(address, value);
    else
        WriteLong(address, value);
}

// ADDX/SUBX -(Ay),-(Ax): Ay is stored before Ax is read, so with Ax = Ay the
// destination lies one step below the source. 18 cycles, 30 for a long; the
// credit is kept.
template <bool Subtract, int Size, int Ax>
[[gnu::flatten]] void ExtendMemory(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    unsigned ay = OpcodeLowReg();
    uint32_t srcAddress = g_cpu.a[ay] - PreDecrementStep<Size>(ay);
    uint32_t src = ReadSized<Size>(srcAddress);
    g_cpu.a[ay] = srcAddress;
    uint32_t dstAddress = g_cpu.a[Ax] - PreDecrementStep<Size>(Ax);
    uint32_t dst = ReadSized<Size>(dstAddress);
    uint32_t r = ExtendOp<Size, Subtract>(src, dst);
    WriteSized<Size>(dstAddress, r);
    g_cpu.a[Ax] = dstAddress;
    FinishRounded<Credit::Keep>(Size == 4 ? 30 : 18);
    EndInstruction(handlerChain);
}

// CMPM (Ay)+,(Ax)+: Ay is stored before Ax is read. 12 cycles, 20 for a long;
// the credit is cleared.
template <int Size, int Ax>
[[gnu::flatten]] void CompareMemory(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    unsigned ay = OpcodeLowReg();
    uint32_t srcAddress = g_cpu.a[ay];
    uint32_t src = ReadSized<Size>(srcAddress);
    g_cpu.a[ay] = srcAddress + PreDecrementStep<Size>(ay);
    uint32_t dstAddress = g_cpu.a[Ax];
    uint32_t dst = ReadSized<Size>(dstAddress);
    g_cpu.a[Ax] = dstAddress + PreDecrementStep<Size>(Ax);
    SetCompareFlags<Size>(src, dst, Truncate<Size>(dst - src));
    FinishRounded<Credit::Clear>(Size == 4 ? 20 : 12);
    EndInstruction(handlerChain);
}

// ---------------------------------------------------------------------------
// EXG: 6 cycles, always leaving a credit of 4. Rx from bits 9-11 (Dx or Ax),
// Ry from bits 0-2 (Dy or Ay).

template <bool XIsData, bool YIsData, int Rx>
[[gnu::flatten]] void Exchange(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t& x = XIsData ? g_cpu.d[Rx] : g_cpu.a[Rx];
    uint32_t& y = YIsData ? g_cpu.d[OpcodeLowReg()] : g_cpu.a[OpcodeLowReg()];
    uint32_t t = x;
    x = y;
    y = t;
    FinishRounded<Credit::FromTime>(6);
    EndInstruction(handlerChain);
}

// ---------------------------------------------------------------------------
// Decoders shared by the lines.

// The register of bits 9-11 baked into a handler: f.template operator()<R>().
template <typename F>
constexpr OpcodeHandler WithRegister(uint16_t op, F&& f) {
    return Select<8>((op >> 9) & 7, f);
}

// OR, AND, ADD, SUB <ea>,Dn for opmodes 0-2: every data mode, and An for the
// word and long ADD and SUB (AllowAn).
template <class Op, bool AllowAn>
constexpr OpcodeHandler DecodeAluToRegister(uint16_t op) {
    return WithRegister(op, [&]<int R>() {
        return Select<3>((op >> 6) & 3, [&]<int S>() {
            return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
                constexpr int size = SizeFromField(S);
                if constexpr (IsData(M) || (AllowAn && M == Ea::An && size != 1))
                    return &AluToRegister<Op, size, M, R>;
                else
                    return &IllegalInstruction;
            });
        });
    });
}

// OR, AND, EOR, ADD, SUB Dn,<ea> for opmodes 4-6 with a memory alterable destination.
template <class Op>
constexpr OpcodeHandler DecodeAluToMemory(uint16_t op) {
    return WithRegister(op, [&]<int R>() {
        return Select<3>((op >> 6) & 3, [&]<int S>() {
            return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
                if constexpr (IsMemoryAlterable(M))
                    return &AluToMemory<Op, SizeFromField(S), M, R>;
                else
                    return &IllegalInstruction;
            });
        });
    });
}

// ADDA (Subtract false) or SUBA for opmodes 3 and 7: every mode.
template <bool Subtract>
constexpr OpcodeHandler DecodeAddAddress(uint16_t op) {
    return WithRegister(op, [&]<int R>() {
        return Select<2>((op >> 8) & 1, [&]<int L>() {
            return WithEa(EaOf(op),
                          [&]<Ea M>() -> OpcodeHandler { return &AddAddress < Subtract, L ? 4 : 2, M, R > ; });
        });
    });
}

// ADDX or SUBX: opmodes 4-6 with mode 0 (registers) or 1 (predecrement).
template <bool Subtract>
constexpr OpcodeHandler DecodeExtend(uint16_t op) {
    return WithRegister(op, [&]<int R>() {
        return Select<3>((op >> 6) & 3, [&]<int S>() -> OpcodeHandler {
            if (op & 8) return &ExtendMemory<Subtract, SizeFromField(S), R>;
            return &ExtendRegister<Subtract, SizeFromField(S), R>;
        });
    });
}

// Lines 9 (SUB, SUBA, SUBX) and D (ADD, ADDA, ADDX) share their layout.
template <class Op, bool Subtract>
constexpr OpcodeHandler DecodeAddSubLine(uint16_t op) {
    unsigned opmode = (op >> 6) & 7;
    unsigned mode = (op >> 3) & 7;
    if (opmode == 3 || opmode == 7) return DecodeAddAddress<Subtract>(op);
    if (opmode < 3) return DecodeAluToRegister<Op, true>(op);
    if (mode < 2) return DecodeExtend<Subtract>(op);
    return DecodeAluToMemory<Op>(op);
}

}  // namespace Cpu
