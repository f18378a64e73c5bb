// The toolkit for writing 68000 opcode handlers: operand access per addressing
// mode, condition codes, the two timing styles, the pairing credit, SR writes,
// PC changes, and the compile-time helpers that decoders use to pick a handler
// template instance for an opcode.
//
// ============================================================================
// HOW TO ADD HANDLERS
// ============================================================================
//
// 1. Where. Each opcode line has one header that the opcode table includes:
//      cpu/line0.h cpu/line1.h cpu/line2.h cpu/line3.h cpu/line4.h cpu/line5.h
//      cpu/line6.h cpu/line7.h cpu/line8.h cpu/line9.h cpu/lineB.h cpu/lineC.h
//      cpu/lineD.h cpu/lineE.h
//    Each defines `constexpr OpcodeHandler Cpu::DecodeLineN(uint16_t opcode)`,
//    returning the handler for that opcode, &Cpu::IllegalInstruction for a word
//    that is no 68000 instruction, or nullptr for "not built yet" (those opcodes
//    dispatch to Cpu::UnbuiltInstruction, which tests and cpu-suite recognise).
//    The header may include further headers of your own (cpu/ops_*.h) holding
//    the handler templates; non-template helpers can live in your own .cpp files
//    (add them to cpu/CMakeLists.txt). Lines A and F are the engine's traps.
//    Line 4 is shared: cpu/line4_control.h (the engine's control instructions
//    and the SR moves) is asked first, then Cpu::DecodeLine4 in cpu/line4.h.
//    cpu/opcode_table_lineN.cpp runs the decoder over the line's 4096 opcodes
//    at compile time (one translation unit per line, so a change rebuilds only
//    that line); nothing needs registering there.
//
// 2. A handler is a function (usually a template instance) with the parameter
//    list CPU_HANDLER_PARAMS whose first statement is CPU_HANDLER_ENTRY; it then
//    runs with the opcode in g_cpuOpcode and the host PC just past the opcode
//    word. It must not decode size, mode or bits 9-11 at run time: bake them
//    into template parameters. The EA register (bits 0-2) is read at run time
//    (Operand<> does this).
//
// 3. A handler's shape:
//      - privileged: `if (!RequireSupervisor()) return;` before anything else;
//      - take operands with Operand<Mode, Size, Reg>: Read() for a source,
//        Write(v) for a write-only destination, Locate()/Load()/Store() for
//        read-modify-write (Store writes then updates An for (An)+ / -(An));
//        extension words are taken inside Locate(), in instruction order;
//      - set flags with SetLogicFlags / SetAddFlags / SetSubFlags /
//        SetCompareFlags or SetNzvc, and X with SetX;
//      - end with FinishRounded<Credit>(exact) (exact-and-round timing), or
//        charge parts with Charge(n) before each access and end with
//        FinishParts<Credit>(exact, lastPart);
//      - handlers that wrote the whole SR call ResumeAfterStatusChange() next;
//      - the last statement is EndInstruction(handlerChain), which runs the next
//        instruction while the slice has cycles left (a handler that simply
//        returns, as an early exit does, is continued by the execution loop).
//    A bus or address error inside a bus routine ends the instruction there
//    (the bus routine does not return), so write registers and flags only after
//    the accesses that may fault, as the 68000 does.
//
// 4. A decoder: a constexpr function that maps the opcode's fields to a template
//    instance with Select<N>(value, lambda) and WithEa(mode, lambda); the lambdas
//    are templated (`[]<int R>() -> OpcodeHandler {...}`). Use `if constexpr`
//    to return &IllegalInstruction for combinations the 68000 rejects, so that
//    no handler is instantiated for them.
//
// Worked example (JMP, in cpu/line4_control.h):
//
//      template <Ea M> void Jmp(CPU_HANDLER_PARAMS) {
//          CPU_HANDLER_ENTRY;                                   // the state stored
//          uint32_t target = Operand<M, 4>::Locate().address;   // takes ext words
//          JumpTo(target);                                      // re-bases if needed
//          FinishRounded(JmpCycles(M));                         // 8/10/14/10/12/10/14
//          EndInstruction(handlerChain);                        // on to the next
//      }
//      ...inside DecodeLine4Control(op):
//      if ((op & 0xFFC0) == 0x4EC0)
//          return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
//              if constexpr (IsControl(M)) return &Jmp<M>;
//              else return &IllegalInstruction;
//          });
//
//    A register baked from bits 9-11 and a size, e.g. for ADDQ (#q in 9-11):
//      Select<8>((op >> 9) & 7, [&]<int Q>() {
//          return Select<3>((op >> 6) & 3, [&]<int S>() {   // S: 0 byte, 1 word, 2 long
//              return WithEa(EaOf(op), [&]<Ea M>() -> OpcodeHandler {
//                  if constexpr (...) return &Addq<Q, SizeFromField(S), M>; ...
//
// 5. Tests: tests/cpu/cpu_fixture.h gives flat RAM, code placement, N-step runs
//    and a recording handler region; cpu-suite runs the public single-
//    instruction tests (build/tools/cpu-suite DIR-or-FILES).
// ============================================================================
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "cpu/cpu.h"
#include "cpu/engine.h"

namespace Cpu {

// ---------------------------------------------------------------------------
// Registers and opcode fields.

inline uint32_t& DataReg(unsigned n) { return g_cpu.d[n]; }
inline uint32_t& AddrReg(unsigned n) { return g_cpu.a[n]; }
inline unsigned OpcodeLowReg() { return g_cpuOpcode & 7; }

// ---------------------------------------------------------------------------
// Operand sizes in bytes: 1, 2, 4.

template <int Size>
inline constexpr uint32_t SizeMask = Size == 1   ? 0xFFu
                                     : Size == 2 ? 0xFFFFu
                                                 : 0xFFFFFFFFu;
template <int Size>
inline constexpr uint32_t SizeMsb = Size == 1   ? 0x80u
                                    : Size == 2 ? 0x8000u
                                                : 0x80000000u;

// The size field 0/1/2 of most instructions as a byte count.
constexpr int SizeFromField(int field) { return field == 0 ? 1 : field == 1 ? 2 : 4; }

template <int Size>
constexpr uint32_t Truncate(uint32_t v) {
    return v & SizeMask<Size>;
}

template <int Size>
constexpr uint32_t SignExtend(uint32_t v) {
    if constexpr (Size == 1)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    else if constexpr (Size == 2)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    else
        return v;
}

template <int Size>
constexpr bool IsNegative(uint32_t v) {
    return (v & SizeMsb<Size>) != 0;
}

// The low Size bytes of reg replaced by value, the rest kept. The result
// is made opaque to the compiler so that a register written back with it is
// stored whole: left to itself the compiler stores only the low byte or word,
// and the next instruction's read of the whole register then waits for that
// narrow store to reach the cache instead of taking its value straight from
// the store (the host cannot forward a narrow store into a wider load).
template <int Size>
constexpr uint32_t MergeLow(uint32_t reg, uint32_t value) {
    uint32_t merged = (reg & ~SizeMask<Size>) | (value & SizeMask<Size>);
    if (!std::is_constant_evaluated()) asm("" : "+r"(merged));
    return merged;
}

// ---------------------------------------------------------------------------
// Effective-address modes. Mode 7 is split by its register field.

enum class Ea : uint8_t { Dn, An, Ind, PostInc, PreDec, Disp16, Index, AbsW, AbsL, PcDisp16, PcIndex, Imm, Invalid };
inline constexpr int EaModeCount = 12;

constexpr Ea EaFromFields(unsigned mode, unsigned reg) {
    if (mode < 7) return static_cast<Ea>(mode);
    switch (reg) {
        case 0: return Ea::AbsW;
        case 1: return Ea::AbsL;
        case 2: return Ea::PcDisp16;
        case 3: return Ea::PcIndex;
        case 4: return Ea::Imm;
        default: return Ea::Invalid;
    }
}
// The EA of bits 5-0 (mode 5-3, register 2-0).
constexpr Ea EaOf(uint16_t opcode) { return EaFromFields((opcode >> 3) & 7, opcode & 7); }
// The MOVE destination EA of bits 11-6 (register 11-9, mode 8-6).
constexpr Ea DestEaOf(uint16_t opcode) { return EaFromFields((opcode >> 6) & 7, (opcode >> 9) & 7); }

// The 68000's addressing-mode categories.
constexpr bool IsValid(Ea m) { return m != Ea::Invalid; }
constexpr bool IsData(Ea m) { return IsValid(m) && m != Ea::An; }
constexpr bool IsMemory(Ea m) { return IsValid(m) && m != Ea::Dn && m != Ea::An; }
constexpr bool IsAlterable(Ea m) { return IsValid(m) && m != Ea::PcDisp16 && m != Ea::PcIndex && m != Ea::Imm; }
constexpr bool IsDataAlterable(Ea m) { return IsData(m) && IsAlterable(m); }
constexpr bool IsMemoryAlterable(Ea m) { return IsMemory(m) && IsAlterable(m); }
constexpr bool IsControl(Ea m) {
    return m == Ea::Ind || m == Ea::Disp16 || m == Ea::Index || m == Ea::AbsW || m == Ea::AbsL || m == Ea::PcDisp16 ||
           m == Ea::PcIndex;
}

// The register of an operand: from opcode bits 0-2 at run time, or baked in.
inline constexpr int RegFromOpcode = -1;

// One operand of an instruction. Mode M, Size 1/2/4, register Reg (0-7 baked
// in, e.g. the MOVE destination from bits 9-11; RegFromOpcode for bits 0-2).
//   Read()       a source: takes the extension words, reads, updates An.
//   Write(v)     a write-only destination: takes the words, writes, updates An.
//   Locate()     takes the extension words (or the immediate) and forms the
//                address; -(An) gives the decreased address. An is not changed.
//   o.Load()     reads the operand (register, memory or the immediate).
//   o.Store(v)   writes it (Dn/An: low Size bytes only), then updates An.
//   o.Commit()   updates An of (An)+ / -(An) alone (after a read-only access).
// A byte through (A7)+ or -(A7) steps by 2.
template <Ea M, int Size, int Reg = RegFromOpcode>
struct Operand {
    static_assert(Size == 1 || Size == 2 || Size == 4);
    static_assert(M != Ea::Invalid);

    uint32_t address = 0;  // memory modes: the address; Imm: the immediate value

    static unsigned RegNo() {
        if constexpr (Reg >= 0)
            return static_cast<unsigned>(Reg);
        else
            return g_cpuOpcode & 7;
    }
    static uint32_t Step([[maybe_unused]] unsigned r) {
        if constexpr (Size != 1)
            return Size;
        else if constexpr (Reg >= 0)
            return Reg == 7 ? 2 : 1;
        else
            return r == 7 ? 2u : 1u;
    }

    CPU_HOT static Operand Locate() {
        Operand o;
        if constexpr (M == Ea::Ind || M == Ea::PostInc) {
            o.address = g_cpu.a[RegNo()];
        } else if constexpr (M == Ea::PreDec) {
            unsigned r = RegNo();
            o.address = g_cpu.a[r] - Step(r);
        } else if constexpr (M == Ea::Disp16) {
            unsigned r = RegNo();
            o.address = g_cpu.a[r] + FetchExtensionWord();
        } else if constexpr (M == Ea::Index) {
            unsigned r = RegNo();
            uint32_t base = g_cpu.a[r];
            o.address = base + IndexedAddress();
        } else if constexpr (M == Ea::AbsW) {
            o.address = FetchExtensionWord();
        } else if constexpr (M == Ea::AbsL) {
            o.address = FetchExtensionLong();
        } else if constexpr (M == Ea::PcDisp16) {
            uint32_t base = CurrentPc();
            o.address = base + FetchExtensionWord();
        } else if constexpr (M == Ea::PcIndex) {
            uint32_t base = CurrentPc();
            o.address = base + IndexedAddress();
        } else if constexpr (M == Ea::Imm) {
            if constexpr (Size == 4)
                o.address = FetchExtensionLong();
            else
                o.address = FetchExtensionWord() & SizeMask<Size>;
        }
        return o;
    }

    CPU_HOT uint32_t Load() const {
        if constexpr (M == Ea::Dn)
            return Truncate<Size>(g_cpu.d[RegNo()]);
        else if constexpr (M == Ea::An)
            return Truncate<Size>(g_cpu.a[RegNo()]);
        else if constexpr (M == Ea::Imm)
            return address;
        else if constexpr (Size == 1)
            return ReadByte(address);
        else if constexpr (Size == 2)
            return ReadWord(address);
        else
            return ReadLong(address);
    }

    CPU_HOT void Commit() const {
        if constexpr (M == Ea::PostInc) {
            unsigned r = RegNo();
            g_cpu.a[r] = address + Step(r);
        } else if constexpr (M == Ea::PreDec) {
            g_cpu.a[RegNo()] = address;
        }
    }

    CPU_HOT void Store(uint32_t v) const {
        static_assert(M != Ea::Imm && M != Ea::PcDisp16 && M != Ea::PcIndex, "not alterable");
        if constexpr (M == Ea::Dn) {
            uint32_t& d = g_cpu.d[RegNo()];
            d = MergeLow<Size>(d, v);
        } else if constexpr (M == Ea::An) {
            uint32_t& a = g_cpu.a[RegNo()];
            a = MergeLow<Size>(a, v);
        } else {
            if constexpr (Size == 1)
                WriteByte(address, v);
            else if constexpr (Size == 2)
                WriteWord(address, v);
            else
                WriteLong(address, v);
            Commit();
        }
    }

    CPU_HOT static uint32_t Read() {
        Operand o = Locate();
        uint32_t v = o.Load();
        o.Commit();
        return v;
    }

    CPU_HOT static void Write(uint32_t v) { Locate().Store(v); }
};

// ---------------------------------------------------------------------------
// Condition codes. N Z V C live in g_cpuRun.nzvc at their 68000 bit positions;
// X in g_cpuXFlag.

inline constexpr uint32_t FlagC = 1, FlagV = 2, FlagZ = 4, FlagN = 8;

inline void SetNzvc(uint32_t nzvc) { g_cpuRun.nzvc = nzvc; }
inline void SetX(bool x) { g_cpuXFlag = x ? 1 : 0; }
inline bool FlagSet(uint32_t flag) { return (g_cpuRun.nzvc & flag) != 0; }

template <int Size>
constexpr uint32_t NzOf(uint32_t result) {
    return (IsNegative<Size>(result) ? FlagN : 0) | (Truncate<Size>(result) == 0 ? FlagZ : 0);
}

// Moves and logic operations: N and Z from the result, V and C cleared.
template <int Size>
CPU_HOT void SetLogicFlags(uint32_t result) {
    g_cpuRun.nzvc = NzOf<Size>(result);
}

// The host integer types of an operand size, for flags computed by the host's
// own carry and overflow detection.
template <int Size>
struct SizedInt {
    using U = std::conditional_t<Size == 1, uint8_t, std::conditional_t<Size == 2, uint16_t, uint32_t>>;
    using S = std::make_signed_t<U>;
    static U Unsigned(uint32_t v) { return static_cast<U>(v); }
    static S Signed(uint32_t v) { return static_cast<S>(static_cast<U>(v)); }
};

// N Z V C of dst + src or dst - src: C is the carry (borrow) out of the
// operand's top bit and V its signed overflow, as the host detects them; the
// same bits as the 68000's formulas on src, dst and the result.
template <bool Subtract, int Size>
CPU_HOT uint32_t ArithmeticFlags(uint32_t src, uint32_t dst) {
    using T = SizedInt<Size>;
    typename T::U result;
    typename T::S signedResult;
    bool c, v;
    if constexpr (Subtract) {
        c = __builtin_sub_overflow(T::Unsigned(dst), T::Unsigned(src), &result);
        v = __builtin_sub_overflow(T::Signed(dst), T::Signed(src), &signedResult);
    } else {
        c = __builtin_add_overflow(T::Unsigned(dst), T::Unsigned(src), &result);
        v = __builtin_add_overflow(T::Signed(dst), T::Signed(src), &signedResult);
    }
    return NzOf<Size>(result) | (v ? FlagV : 0) | (c ? FlagC : 0);
}

// result = dst + src (modulo 2^32, as every caller passes it): N Z V C, and X = C.
template <int Size>
CPU_HOT void SetAddFlags(uint32_t src, uint32_t dst, [[maybe_unused]] uint32_t result) {
    g_cpuRun.nzvc = ArithmeticFlags<false, Size>(src, dst);
    g_cpuXFlag = (g_cpuRun.nzvc & FlagC) ? 1 : 0;
}

// result = dst - src (modulo 2^32, as every caller passes it): N Z V C without
// X (CMP, CMPA, CMPM, CMPI).
template <int Size>
CPU_HOT void SetCompareFlags(uint32_t src, uint32_t dst, [[maybe_unused]] uint32_t result) {
    g_cpuRun.nzvc = ArithmeticFlags<true, Size>(src, dst);
}

// result = dst - src: N Z V C, and X = C.
template <int Size>
CPU_HOT void SetSubFlags(uint32_t src, uint32_t dst, uint32_t result) {
    SetCompareFlags<Size>(src, dst, result);
    g_cpuXFlag = (g_cpuRun.nzvc & FlagC) ? 1 : 0;
}

// The 16 conditions (T F HI LS CC CS NE EQ VC VS PL MI GE LT GT LE), each as a
// 16-bit set of the N Z V C combinations for which it holds.
struct ConditionTableType {
    uint16_t t[16];
};
constexpr ConditionTableType MakeConditionTable() {
    ConditionTableType table{};
    for (unsigned f = 0; f < 16; ++f) {
        bool n = f & FlagN, z = f & FlagZ, v = f & FlagV, c = f & FlagC;
        bool r[16] = {true, false, !c && !z, c || z, !c,     c,      !z,           z,
                      !v,   v,     !n,       n,      n == v, n != v, !z && n == v, z || n != v};
        for (unsigned cc = 0; cc < 16; ++cc)
            if (r[cc]) table.t[cc] = static_cast<uint16_t>(table.t[cc] | (1u << f));
    }
    return table;
}
inline constexpr ConditionTableType kConditionTable = MakeConditionTable();

inline bool ConditionTrue(unsigned cc) { return (kConditionTable.t[cc & 15] >> (g_cpuRun.nzvc & 15)) & 1; }

// ---------------------------------------------------------------------------
// Timing. Cycles are charged by lowering g_cpuRun.cycles.

// A part of part timing (a multiple of 4), taken just before the access it ends;
// also any extra charge.
inline void Charge(int32_t cycles) { g_cpuRun.cycles -= cycles; }

// What a handler does with g_cpuPairingCredit at its end.
enum class Credit {
    Default,   // 0 when the exact time is a multiple of 4, else unchanged
    Clear,     // always 0 (the MOVE handlers that do not read the credit)
    Keep,      // unchanged (the SR writers)
    FromTime,  // 4 when the exact time is 2 modulo 4, else 0 (CMP, CMPA, EXG, register shifts)
};

template <Credit C>
inline void UpdateCredit(int32_t exact) {
    if constexpr (C == Credit::Default) {
        if ((exact & 3) == 0) g_cpuPairingCredit = 0;
    } else if constexpr (C == Credit::Clear) {
        g_cpuPairingCredit = 0;
    } else if constexpr (C == Credit::FromTime) {
        g_cpuPairingCredit = (exact & 3) == 2 ? 4 : 0;
    }
}

// The readers of the credit (MOVE with a -(An), d8(An,Xn) or d8(PC,Xn) source,
// taken word branches, looping DBcc) take it back first.
inline void TakePairingCredit() {
    g_cpuRun.cycles += g_cpuPairingCredit;
    g_cpuPairingCredit = 0;
}

// The end of an exact-and-round handler: the exact time, then down to the grid.
template <Credit C = Credit::Default>
CPU_HOT void FinishRounded(int32_t exact) {
    g_cpuRun.cycles = (g_cpuRun.cycles - exact) & ~3;
    g_cpuLastInstructionCycles = exact;
    g_cpuIoAccessMark = 0;
    UpdateCredit<C>(exact);
}

// The end of a part-timed handler: its last part, no rounding.
template <Credit C = Credit::Default>
CPU_HOT void FinishParts(int32_t exact, int32_t lastPart) {
    g_cpuRun.cycles -= lastPart;
    g_cpuLastInstructionCycles = exact;
    g_cpuIoAccessMark = 0;
    UpdateCredit<C>(exact);
}

// ---------------------------------------------------------------------------
// Status register, privilege, PC and exceptions.

inline bool Supervisor() { return (g_cpu.sr & 0x2000) != 0; }

// The first step of every privileged handler: in user mode it has become a
// privilege violation, and the handler returns at once.
inline bool RequireSupervisor() {
    if (Supervisor()) return true;
    PrivilegeViolation();
    return false;
}

// Set the CCR (X N Z V C) from bits 4-0.
inline void WriteConditionCodes(uint32_t value) {
    g_cpuXFlag = (value >> 4) & 1;
    g_cpuRun.nzvc = value & 0x0F;
}

// A new PC (68000 address, all 32 bits): re-based only when it leaves the
// current fetch region. No alignment check.
CPU_HOT void JumpTo(uint32_t pc) { JumpToPc(pc); }

// The same, telling whether the PC stayed in the fetch region.
CPU_HOT bool JumpWithinRegion(uint32_t pc) {
    if (pc < g_cpuFetchLow || pc > g_cpuFetchHigh) {
        RebasePc(pc);
        return false;
    }
    g_cpuRun.hostPc = pc + g_cpuRun.regionOffset;
    return true;
}

// A jump to pc, then the rest of the handler (`rest`), then the end. The rest
// is written out twice, so that the usual way, within the fetch region, goes
// on with the working state still in host registers and never meets the state
// reloaded after a re-base; a handler that re-based returns to the execution
// loop instead of ending at EndInstruction (the loop does the same next).
template <class Rest>
CPU_HOT void JumpThenEnd(uint32_t pc, int32_t chain, Rest rest) {
    if (!JumpWithinRegion(pc)) {
        rest();
        return;
    }
    rest();
    EndInstruction(chain);
}

// Branches move the host PC by their displacement and never re-base.
inline void BranchBy(int32_t displacement) { g_cpuRun.hostPc += static_cast<uint32_t>(displacement); }

// An exception raised by an instruction with the PC as it stands (TRAP, TRAPV,
// CHK, zero divide): frame, vector, re-base, and the whole exact time.
inline void RaiseException(unsigned vector, int32_t exact) {
    TakeException(vector * 4);
    RebaseIfOutside();
    FinishRounded(exact);
}

// ---------------------------------------------------------------------------
// Decoder helpers: turn a value known while the table is built into a template
// argument. f is a templated lambda: []<int V>() -> OpcodeHandler { ... }.

template <int N, typename F, int... I>
constexpr OpcodeHandler SelectImpl(int value, F&& f, std::integer_sequence<int, I...>) {
    OpcodeHandler h = nullptr;
    ((value == I ? (h = f.template operator()<I>(), true) : false) || ...);
    return h;
}

// f.template operator()<value>() for value in [0, N); nullptr outside.
template <int N, typename F>
constexpr OpcodeHandler Select(int value, F&& f) {
    return SelectImpl<N>(value, f, std::make_integer_sequence<int, N>{});
}

// f.template operator()<M>() for a valid mode; &IllegalInstruction for
// Ea::Invalid (mode 7 with register 5-7 is never an instruction).
template <typename F>
constexpr OpcodeHandler WithEa(Ea m, F&& f) {
    if (m == Ea::Invalid) return &IllegalInstruction;
    return Select<EaModeCount>(static_cast<int>(m),
                               [&]<int I>() -> OpcodeHandler { return f.template operator()<static_cast<Ea>(I)>(); });
}

}  // namespace Cpu
