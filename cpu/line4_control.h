// Opcode line 4, the program-control part: JMP, JSR, RTS, RTE, RTR, TRAP, TRAPV,
// LINK, UNLK, NOP, STOP, RESET, MOVE USP, ILLEGAL, the SR and CCR moves, and the
// line-4 words that belong to no instruction family. The opcode table asks this
// decoder before the rest of line 4 (cpu/line4.h).
#pragma once

#include "cpu/handler_kit.h"

namespace Cpu {

// Decodes and runs the line-4 words that change control flow, the status register or the user
// stack pointer. DecodeLine4Control returns a handler, &IllegalInstruction for a word that is
// settled as illegal, or nullptr to pass the word on to DecodeLine4. Handlers that depend on an
// addressing mode or a trap number are templates here; the others are plain functions that find
// any register number in the opcode at run time. A handler works on g_cpu, accounts for its cycles
// and passes handlerChain on, except that a privileged one returns at once when RequireSupervisor
// fails.
void Nop(CPU_HANDLER_PARAMS);
void Rts(CPU_HANDLER_PARAMS);
void Rte(CPU_HANDLER_PARAMS);
void Rtr(CPU_HANDLER_PARAMS);
void Trapv(CPU_HANDLER_PARAMS);
void Link(CPU_HANDLER_PARAMS);
void Unlk(CPU_HANDLER_PARAMS);
void MoveToUsp(CPU_HANDLER_PARAMS);
void MoveFromUsp(CPU_HANDLER_PARAMS);
void Stop(CPU_HANDLER_PARAMS);
void ResetInstruction(CPU_HANDLER_PARAMS);

// TRAP #N uses vectors 32 to 47: 0x4E43 gives N = 3 and vector 35. The 34 cycles go to
// RaiseException, so there is no FinishRounded.
template <int N>
void Trap(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    RaiseException(32 + N, 34);
    EndInstruction(handlerChain);
}

// Whole time of JMP, address calculation included. JSR adds 8 for the push, so JSR (A0) takes 8 +
// 8 = 16.
constexpr int32_t JmpCycles(Ea m) {
    switch (m) {
        case Ea::Ind: return 8;
        case Ea::Disp16: return 10;
        case Ea::Index: return 14;
        case Ea::AbsW: return 10;
        case Ea::AbsL: return 12;
        case Ea::PcDisp16: return 10;
        case Ea::PcIndex: return 14;
        default: return 0;
    }
}

// The located address itself becomes the new PC; the long stored there is not the target.
template <Ea M>
void Jmp(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t target = Operand<M, 4>::Locate().address;
    JumpThenEnd(target, handlerChain, [] { FinishRounded(JmpCycles(M)); });
}

template <Ea M>
void Jsr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    // Located before the push, so JSR (A7) jumps to the address A7 held on entry.
    uint32_t target = Operand<M, 4>::Locate().address;
    // Read after Locate, when the extension words are consumed, so that it points to the next
    // instruction: 6 bytes past the start of a JSR abs.L.
    uint32_t returnAddress = CurrentPc();
    JumpThenEnd(target, handlerChain, [returnAddress] {
        uint32_t sp = g_cpu.a[7] - 4;
        WriteLong(sp, returnAddress);
        g_cpu.a[7] = sp;
        FinishRounded(JmpCycles(M) + 8);
    });
}

// Cycles of the three SR moves by mode: from SR, to CCR and to SR share the
// memory-mode pattern, 4 apart.
constexpr int32_t MoveFromSrCycles(Ea m) {
    // Memory modes cost 8 plus the word operand time: (An) is 8 + 4 = 12, abs.L 8 + 12 = 20.
    switch (m) {
        case Ea::Dn: return 6;
        case Ea::Ind:
        case Ea::PostInc: return 12;
        case Ea::PreDec: return 14;
        case Ea::Disp16:
        case Ea::AbsW: return 16;
        case Ea::Index: return 18;
        case Ea::AbsL: return 20;
        default: return 0;
    }
}

// Immediate and PC-relative sources need cases of their own because MoveFromSrCycles gives 0 for
// them; Dn does because 6 + 4 would be 10, not 12.
constexpr int32_t MoveToSrCycles(Ea m) {
    switch (m) {
        case Ea::Dn: return 12;
        case Ea::Imm: return 16;
        case Ea::PcDisp16: return 20;
        case Ea::PcIndex: return 22;
        default: return MoveFromSrCycles(m) + 4;
    }
}

// No supervisor check: reading SR is unprivileged on the 68000.
template <Ea M>
void MoveFromSr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    Operand<M, 2>::Write(StatusRegister());
    FinishRounded(MoveFromSrCycles(M));
    EndInstruction(handlerChain);
}

// The source is a word although CCR is a byte, so (An)+ steps by 2.
template <Ea M>
void MoveToCcr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    WriteConditionCodes(Operand<M, 2>::Read());
    FinishRounded(MoveToSrCycles(M));
    EndInstruction(handlerChain);
}

template <Ea M>
void MoveToSr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    // Tested before the operand is read, so a refused move neither touches the bus nor steps An.
    if (!RequireSupervisor()) return;
    WriteStatusRegister(Operand<M, 2>::Read());
    FinishRounded<Credit::Keep>(MoveToSrCycles(M));
    // The new SR can change the interrupt mask or leave supervisor state, which MoveToCcr cannot
    // do.
    ResumeAfterStatusChange();
    EndInstruction(handlerChain);
}

// Illegal words are filtered first, then the masks narrow from 0xFFC0 to the full word.
constexpr OpcodeHandler DecodeLine4Control(uint16_t op) {
    // Words outside every line-4 family.
    if ((op & 0x0180) == 0x0100) return &IllegalInstruction;  // bit 8 set, bits 7-6 = 00 or 01
    if ((op & 0xFFC0) == 0x42C0) return &IllegalInstruction;  // MOVE from CCR is not a 68000 instruction
    // 0x4C00 to 0x4C7F are long multiply and divide on later family members only.
    if ((op & 0xFF80) == 0x4C00) return &IllegalInstruction;
    if ((op & 0xFFC0) == 0x4E00) return &IllegalInstruction;
    if (op == 0x4AFB || op == 0x4AFC) return &IllegalInstruction;

    // Clears the six mode and register bits: 0x4ED0 becomes 0x4EC0, JMP (A0).
    switch (op & 0xFFC0) {
        case 0x40C0:
            return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
                if constexpr (IsDataAlterable(M))
                    return &MoveFromSr<M>;
                else
                    return &IllegalInstruction;
            });
        case 0x44C0:
            return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
                if constexpr (IsData(M))
                    return &MoveToCcr<M>;
                else
                    return &IllegalInstruction;
            });
        case 0x46C0:
            return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
                if constexpr (IsData(M))
                    return &MoveToSr<M>;
                else
                    return &IllegalInstruction;
            });
        case 0x4E80:
            return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
                if constexpr (IsControl(M))
                    return &Jsr<M>;
                else
                    return &IllegalInstruction;
            });
        case 0x4EC0:
            return WithEa(EaOf(op), []<Ea M>() -> OpcodeHandler {
                if constexpr (IsControl(M))
                    return &Jmp<M>;
                else
                    return &IllegalInstruction;
            });
        default: break;
    }

    if ((op & 0xFFF0) == 0x4E40) return Select<16>(op & 15, []<int N>() -> OpcodeHandler { return &Trap<N>; });
    // The low three bits are a register number, so one handler serves eight words: 0x4E56 is LINK
    // A6.
    switch (op & 0xFFF8) {
        case 0x4E50: return &Link;
        case 0x4E58: return &Unlk;
        case 0x4E60: return &MoveToUsp;
        case 0x4E68: return &MoveFromUsp;
        case 0x4E78: return &IllegalInstruction;
        default: break;
    }
    switch (op) {
        case 0x4E70: return &ResetInstruction;
        case 0x4E71: return &Nop;
        case 0x4E72: return &Stop;
        case 0x4E73: return &Rte;
        // RTD from the 68010 on.
        case 0x4E74: return &IllegalInstruction;
        case 0x4E75: return &Rts;
        case 0x4E76: return &Trapv;
        case 0x4E77: return &Rtr;
        default: break;
    }
    return nullptr;  // the rest of line 4
}

}  // namespace Cpu
