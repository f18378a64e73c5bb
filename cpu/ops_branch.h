// The branches of opcode line 6 (BRA, BSR, Bcc), the conditional set and the
// decrement-and-branch of line 5 (Scc, DBcc).
//
// Two corrections tie a branch's time to the instruction before it: a taken
// Bcc.B gives back the previous instruction's exact time modulo 4, and the
// taken word branches (BRA.W, Bcc.W, a looping DBcc) take the pairing credit.
// A branch target outside the current fetch region re-bases the PC, as jumps
// do, so that the fetch keeps to the region's memory.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"

namespace Cpu {

// The byte displacement of a short branch opcode.
inline uint32_t ShortDisplacement() {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g_cpuOpcode & 0xFF)));
}

// Condition Cond on the current flags; T and F are known when the table is built.
template <int Cond>
inline bool ConditionHolds() {
    if constexpr (Cond == 0)
        return true;
    else if constexpr (Cond == 1)
        return false;
    else
        return ConditionTrue(Cond);
}

// The taken word branch, entered with the PC at the displacement word, to
// the handler's end.
CPU_HOT void TakeWordBranch(int32_t chain) {
    uint32_t base = CurrentPc();
    uint32_t displacement = FetchExtensionWord();
    JumpThenEnd(
        base + displacement, chain, []() __attribute__((always_inline)) {
            TakePairingCredit();
            FinishRounded(10);
        });
}

void BraShort(CPU_HANDLER_PARAMS);
void BraWord(CPU_HANDLER_PARAMS);
void BsrShort(CPU_HANDLER_PARAMS);
void BsrWord(CPU_HANDLER_PARAMS);

// Each way out of a conditional branch ends with a dispatch of its own: the
// host then predicts the taken and the untaken successor apart, and neither
// way reloads the state the other changed.
template <int Cond>
void BccShort(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (ConditionHolds<Cond>()) {
        Charge(-(g_cpuLastInstructionCycles & 3));
        JumpThenEnd(
            CurrentPc() + ShortDisplacement(), handlerChain,
            []() __attribute__((always_inline)) { FinishRounded(10); });
        return;
    }
    FinishRounded(8);
    EndInstruction(handlerChain);
}

template <int Cond>
void BccWord(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (ConditionHolds<Cond>()) {
        TakeWordBranch(handlerChain);
        return;
    }
    g_cpuRun.hostPc += 2;
    FinishRounded(12);
    EndInstruction(handlerChain);
}

template <int Cond>
void Dbcc(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (ConditionHolds<Cond>()) {
        g_cpuRun.hostPc += 2;
        FinishRounded(12);
        EndInstruction(handlerChain);
        return;
    }
    uint32_t& d = DataReg(OpcodeLowReg());
    uint32_t counter = d & 0xFFFF;
    d = MergeLow<2>(d, counter - 1);
    if (counter != 0) {
        TakeWordBranch(handlerChain);
        return;
    }
    g_cpuRun.hostPc += 2;
    FinishRounded(14);
    EndInstruction(handlerChain);
}

template <int Cond, Ea M>
void Scc(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    bool set = ConditionHolds<Cond>();
    uint32_t value = set ? 0xFF : 0x00;
    if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        d = MergeLow<1>(d, value);
        if constexpr (Cond == 0) {
            FinishRounded(6);
        } else if constexpr (Cond == 1) {
            FinishRounded(4);
        } else if (set) {
            // A true condition takes 6 cycles yet is recorded as 4 and clears
            // the credit, like the false one.
            FinishRounded<Credit::Clear>(6);
            g_cpuLastInstructionCycles = 4;
        } else {
            FinishRounded(4);
        }
    } else {
        auto o = Operand<M, 1>::Locate();
        o.Load();
        o.Store(value);
        FinishRounded(8 + EaTime(M, 1));
    }
    EndInstruction(handlerChain);
}

// Line 6: BRA, BSR and the fourteen conditional branches.
constexpr OpcodeHandler DecodeBranch(uint16_t op) {
    int cond = (op >> 8) & 15;
    bool word = (op & 0xFF) == 0;
    if (cond == 0) return word ? &BraWord : &BraShort;
    if (cond == 1) return word ? &BsrWord : &BsrShort;
    return Select<16>(cond, [&]<int C>() -> OpcodeHandler { return word ? &BccWord<C> : &BccShort<C>; });
}

// Line 5 with size field 3: Scc and DBcc.
constexpr OpcodeHandler DecodeSccDbcc(uint16_t op) {
    int cond = (op >> 8) & 15;
    return Select<16>(cond, [&]<int C>() -> OpcodeHandler {
        return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
            if constexpr (M == Ea::An)
                return &Dbcc<C>;
            else if constexpr (IsDataAlterable(M))
                return &Scc<C, M>;
            else
                return &IllegalInstruction;
        });
    });
}

}  // namespace Cpu
