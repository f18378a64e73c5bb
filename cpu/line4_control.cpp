// The program-control instructions of opcode line 4 that need no template:
// returns, traps, stack frames, the user stack pointer moves, STOP and RESET.
#include "cpu/line4_control.h"

namespace Cpu {

void Nop(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    FinishRounded(4);
    EndInstruction(handlerChain);
}

void Rts(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t pc = ReadLong(g_cpu.a[7]);
    g_cpu.a[7] += 4;
    JumpThenEnd(pc, handlerChain, [] { FinishRounded(16); });
}

void Rtr(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    uint32_t ccr = ReadWord(g_cpu.a[7]);
    g_cpu.a[7] += 2;
    WriteConditionCodes(ccr);
    uint32_t pc = ReadLong(g_cpu.a[7]);
    g_cpu.a[7] += 4;
    JumpTo(pc);
    FinishRounded(20);
    EndInstruction(handlerChain);
}

void Rte(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (!RequireSupervisor()) return;
    uint32_t sp = g_cpu.a[7];
    uint32_t sr = ReadWord(sp);
    WriteStatusRegister(sr);
    if (Supervisor())
        g_cpu.a[7] += 6;
    else
        g_cpu.otherStackPointer += 6;
    uint32_t pc = ReadLong(sp + 2);
    JumpTo(pc);
    g_cpuRun.cycles -= 20;
    g_cpuLastInstructionCycles = 20;
    g_cpuIoAccessMark = 0;
    // The slice ends here: what is left, in hand and set aside, is given up, so
    // the end-of-slice processing applies the new mask and then returns.
    g_cpuSliceCycles -= g_cpuRun.cycles + g_cpuDeferredCycles;
    g_cpuDeferredCycles = 0;
    g_cpuRun.cycles = 0;
    EndInstruction(handlerChain);
}

void Trapv(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (FlagSet(FlagV))
        RaiseException(7, 38);
    else
        FinishRounded(4);
    EndInstruction(handlerChain);
}

void Link(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    unsigned r = OpcodeLowReg();
    uint32_t value = g_cpu.a[r];
    uint32_t sp = g_cpu.a[7] - 4;
    WriteLong(sp, value);
    g_cpu.a[7] = sp;
    g_cpu.a[r] = sp;
    g_cpu.a[7] += ReadDirectExtensionWord();
    FinishRounded(16);
    EndInstruction(handlerChain);
}

void Unlk(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    unsigned r = OpcodeLowReg();
    g_cpu.a[7] = g_cpu.a[r];
    uint32_t value = ReadLong(g_cpu.a[7]);
    g_cpu.a[7] += 4;
    g_cpu.a[r] = value;
    FinishRounded(12);
    EndInstruction(handlerChain);
}

void MoveToUsp(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (!RequireSupervisor()) return;
    g_cpu.otherStackPointer = g_cpu.a[OpcodeLowReg()];
    FinishRounded(4);
    EndInstruction(handlerChain);
}

void MoveFromUsp(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (!RequireSupervisor()) return;
    g_cpu.a[OpcodeLowReg()] = g_cpu.otherStackPointer;
    FinishRounded(4);
    EndInstruction(handlerChain);
}

void Stop(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (!RequireSupervisor()) return;
    WriteStatusRegister(ReadDirectExtensionWord());
    g_cpu.stopAndPending |= 1;
    g_cpuRun.cycles -= 4;
    g_cpuLastInstructionCycles = 4;
    g_cpuIoAccessMark = 0;
    // The rest of the slice counts as used; the end-of-slice processing follows.
    if (g_cpuRun.cycles > 0) g_cpuRun.cycles = 0;
    EndInstruction(handlerChain);
}

void ResetInstruction(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    if (!RequireSupervisor()) return;
    if (!g_cpu.resetCallback) ExitAtResetInstruction();
    SaveRunningState();
    g_cpu.resetCallback();
    ReloadRunningState();
    CheckPendingBusError();
    FinishRounded(132);
    EndInstruction(handlerChain);
}

}  // namespace Cpu
