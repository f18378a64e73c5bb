// The immediate group of opcode line 0: ORI, ANDI, SUBI, ADDI, EORI and CMPI
// on a data-alterable destination, and ORI, ANDI, EORI to CCR and to SR. The
// status forms take their immediate straight from memory, past the prefetch.
#pragma once

#include "cpu/ea_timing.h"
#include "cpu/handler_kit.h"
#include "cpu/ops_alu.h"

namespace Cpu {

enum class ImmediateOp { Or, And, Sub, Add, Eor, Cmp };

constexpr bool IsLogic(ImmediateOp op) {
    return op == ImmediateOp::Or || op == ImmediateOp::And || op == ImmediateOp::Eor;
}
// Whatever is neither Or nor And comes out as Eor, arithmetic operations included, so callers use
// it just where IsLogic holds.
constexpr Logic LogicOf(ImmediateOp op) {
    return op == ImmediateOp::Or ? Logic::Or : op == ImmediateOp::And ? Logic::And : Logic::Eor;
}

// Returns the new operand and sets the flags on the way. The immediate goes first to
// AddOrSubtract, as the source, so SUBI yields dst - imm. CMPI does not come here: Immediate sends
// it to Compare.
template <ImmediateOp Op, int Size>
inline uint32_t ApplyImmediate(uint32_t imm, uint32_t dst) {
    if constexpr (Op == ImmediateOp::Sub || Op == ImmediateOp::Add) {
        return AddOrSubtract<Op == ImmediateOp::Sub, Size>(imm, dst);
    } else {
        uint32_t result = ApplyLogic<LogicOf(Op)>(dst, imm);
        SetLogicFlags<Size>(result);
        return result;
    }
}

template <ImmediateOp Op, int Size, Ea M>
constexpr int32_t ImmediateCycles() {
    constexpr bool compare = Op == ImmediateOp::Cmp;
    if constexpr (M == Ea::Dn) {
        if constexpr (Size < 4)
            return 8;
        else
            return compare || Op == ImmediateOp::And ? 14 : 16;
    } else if constexpr (compare) {
        return (Size == 4 ? 12 : 8) + EaTime(M, Size);
    } else {
        return (Size == 4 ? 20 : 12) + EaTime(M, Size);
    }
}

template <ImmediateOp Op, int Size, Ea M>
void Immediate(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    // The immediate words come before the destination's extension words in the instruction stream,
    // so they must be consumed before the destination is located. For this mode the address field
    // holds the value itself.
    uint32_t imm = Operand<Ea::Imm, Size>::Locate().address;
    if constexpr (M == Ea::Dn) {
        uint32_t& d = DataReg(OpcodeLowReg());
        if constexpr (Op == ImmediateOp::Cmp)
            Compare<Size>(imm, Truncate<Size>(d));
        else
            d = MergeLow<Size>(d, ApplyImmediate<Op, Size>(imm, Truncate<Size>(d)));
    } else {
        auto o = Operand<M, Size>::Locate();
        uint32_t dst = o.Load();
        if constexpr (Op == ImmediateOp::Cmp) {
            Compare<Size>(imm, dst);
            // CMPI has no Store to finish the operand, so Commit does it.
            o.Commit();
        } else {
            o.Store(ApplyImmediate<Op, Size>(imm, dst));
        }
    }
    FinishRounded(ImmediateCycles<Op, Size, M>());
    EndInstruction(handlerChain);
}

template <Logic L>
void LogicToCcr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t imm = ReadDirectExtensionWord() & 0xFF;
    // The CCR is put together with X at bit 4 above NZVC. With X = 1 and only Z set it reads 0x14;
    // ANDI #0x0F then leaves 0x04, so X is cleared and Z stays.
    uint32_t ccr = (static_cast<uint32_t>(g_cpuXFlag) << 4) | g_cpuRun.nzvc;
    WriteConditionCodes(ApplyLogic<L>(ccr, imm) & 0x1F);
    FinishRounded(20);
    EndInstruction(handlerChain);
}

template <Logic L>
void LogicToSr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    // The privilege test precedes the immediate's fetch, so a refused instruction has read no
    // operand and changed no status.
    if (!RequireSupervisor()) return;
    uint32_t imm = ReadDirectExtensionWord() & 0xFFFF;
    WriteStatusRegister(ApplyLogic<L>(StatusRegister(), imm));
    FinishRounded<Credit::Keep>(20);
    ResumeAfterStatusChange();
    EndInstruction(handlerChain);
}

template <ImmediateOp Op>
constexpr OpcodeHandler DecodeImmediate(uint16_t op) {
    int size = (op >> 6) & 3;
    if (size == 3) return &IllegalInstruction;
    Ea ea = EaOf(op);
    // The immediate mode as a destination stands for the status register: byte size selects CCR,
    // word size SR. The long size, and SUBI, ADDI and CMPI, are illegal here.
    if (ea == Ea::Imm) {
        if constexpr (IsLogic(Op)) {
            if (size == 0) return &LogicToCcr<LogicOf(Op)>;
            if (size == 1) return &LogicToSr<LogicOf(Op)>;
        }
        return &IllegalInstruction;
    }
    return WithEa(ea, [&]<Ea M>() -> OpcodeHandler {
        if constexpr (!IsDataAlterable(M)) {
            return &IllegalInstruction;
        } else {
            return Select<3>(size, []<int S>() -> OpcodeHandler { return &Immediate<Op, 1 << S, M>; });
        }
    });
}

}  // namespace Cpu
