// 68000 exception processing: the 14-byte group-0 frame of bus and address
// errors, the 6-byte frame of traps, illegal instructions, trace and interrupts,
// the interrupt request latch and its acknowledge, requested bus errors, and the
// double fault that halts the processor.
#include "cpu/engine.h"

namespace Cpu {
namespace {

void SwitchStacks() {
    uint32_t sp = g_cpu.a[7];
    g_cpu.a[7] = g_cpu.otherStackPointer;
    g_cpu.otherStackPointer = sp;
}

// Exception entry: supervisor mode with its lists, T cleared, no trace due.
void EnterExceptionState() {
    if (!(g_cpu.sr & 0x2000)) {
        SwitchStacks();
        g_cpu.currentRegions = g_cpu.supervisorRegions;
    }
    g_cpu.sr = static_cast<uint16_t>((g_cpu.sr & 0x27FF) | 0x2000);
    g_cpuTracePending = 0;
}

// An exception raised while a group-0 exception reads its vector or stacks its
// frame: the processor halts and the slice ends with the used cycles exact.
void DoubleFault() {
    g_cpu.stopAndPending |= 1;
    if (!g_cpuHaltedInSlice) {
        g_cpuHaltedInSlice = true;
        g_cpuRun.cycles -= g_cpuSliceCycles;
        g_cpuSliceCycles = 0;
    }
}

void TrapWithPcAtOpcode(int vector) {
    g_cpuRun.hostPc -= 2;
    TakeException(static_cast<uint32_t>(vector) * 4);
    RebaseIfOutside();
    g_cpuRun.cycles = (g_cpuRun.cycles - 34) & ~3;
    g_cpuIoAccessMark = 0;
    g_cpuLastInstructionCycles = 34;
}

}  // namespace

uint16_t StatusRegister() {
    return static_cast<uint16_t>((g_cpu.sr & 0xA700) | (g_cpuXFlag << 4) | (g_cpuRun.nzvc & 0x0F));
}

void WriteStatusRegister(uint32_t value) {
    if ((value ^ g_cpu.sr) & 0x2000) {
        SwitchStacks();
        g_cpu.currentRegions = (value & 0x2000) ? g_cpu.supervisorRegions : g_cpu.userRegions;
    }
    g_cpu.sr = static_cast<uint16_t>(value & 0xA71F);
    g_cpuXFlag = (value >> 4) & 1;
    g_cpuRun.nzvc = value & 0x0F;
}

void GroupZeroException(int vector) {
    if (g_cpuStateBits & 4) {
        DoubleFault();
        return;
    }
    g_cpuFaultAddress = g_cpuAccessAddress;
    g_cpu.stopAndPending &= 0xFE;
    g_cpuStateBits |= 4;
    uint32_t pc = CurrentPc();
    uint32_t newPc = ReadVector(static_cast<uint32_t>(vector) * 4, true);
    uint16_t sr = StatusRegister();
    EnterExceptionState();
    uint32_t sp = g_cpu.a[7];
    WriteLong(sp - 4, pc);
    WriteWord(sp - 6, sr);
    WriteWord(sp - 8, g_cpuOpcode & 0xFFFF);
    WriteLong(sp - 12, g_cpuFaultAddress & 0xFFFFFF);
    WriteWord(sp - 14, (g_cpuOpcode & 0xFFE0) | 5);
    g_cpu.a[7] = sp - 14;
    g_cpuRun.hostPc = newPc + g_cpuRun.regionOffset;
    g_cpuStateBits &= static_cast<uint8_t>(~4);
}

void TakeException(uint32_t vectorAddress) {
    if (g_cpuStateBits & 4) {
        DoubleFault();
        return;
    }
    g_cpu.stopAndPending &= 0xFE;
    uint32_t newPc = ReadVector(vectorAddress, false);
    uint32_t pc = CurrentPc();
    uint16_t sr = StatusRegister();
    EnterExceptionState();
    uint32_t sp = g_cpu.a[7];
    WriteLong(sp - 4, pc);
    WriteWord(sp - 6, sr);
    g_cpu.a[7] = sp - 6;
    g_cpuRun.hostPc = newPc + g_cpuRun.regionOffset;
}

void PrivilegeViolation() { TrapWithPcAtOpcode(8); }
void IllegalInstruction(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    TrapWithPcAtOpcode(4);
    EndInstruction(handlerChain);
}
void LineATrap(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    TrapWithPcAtOpcode(10);
    EndInstruction(handlerChain);
}
void LineFTrap(CPU_HANDLER_PARAMS) {
    CPU_HANDLER_ENTRY;
    TrapWithPcAtOpcode(11);
    EndInstruction(handlerChain);
}
void UnbuiltInstruction(CPU_HANDLER_PARAMS) { IllegalInstruction(CPU_HANDLER_ARGS); }

int RequestInterrupt(int level, int vector) {
    if (level < 1 || level > 7 || vector < -2 || vector > 255) return 2;
    if (vector == -2) vector = 24;
    if (vector == -1) vector = 24 + level;
    uint8_t bit = static_cast<uint8_t>(1u << level);
    if (g_cpu.stopAndPending & bit) return 1;
    g_cpu.stopAndPending = static_cast<uint8_t>((g_cpu.stopAndPending | bit) & 0xFE);
    g_cpu.levelVectors[level - 1] = static_cast<uint8_t>(vector);
    // Cut the slice so that the request is looked at after the current
    // instruction; the cycles set aside come back at the end of the slice.
    g_cpuDeferredCycles += g_cpuRemainingCycles + 1;
    g_cpuRemainingCycles = -1;
    return 0;
}

void AcknowledgeInterrupt() {
    unsigned mask = (g_cpu.sr >> 8) & 7;
    for (unsigned level = 7; level >= 1; --level) {
        if (!(g_cpu.stopAndPending & (1u << level))) continue;
        if (level != 7 && level <= mask) return;
        g_cpu.stopAndPending &= static_cast<uint8_t>(~(1u << level));
        TakeException(static_cast<uint32_t>(g_cpu.levelVectors[level - 1]) * 4);
        g_cpu.sr = static_cast<uint16_t>((g_cpu.sr & ~0x0700) | (level << 8));
        g_cpuRun.cycles -= 56;
        RebaseIfOutside();
        return;
    }
}

void TakePendingInterrupt() {
    if (g_cpuStateBits & 1) return;
    if (!InterruptDue()) return;
    // Run the acknowledge with the PC as it stands and nothing remaining; no
    // re-basing happens outside a slice, so open the fetch bounds meanwhile.
    uint32_t low = g_cpuFetchLow, high = g_cpuFetchHigh;
    g_cpuFetchLow = 0;
    g_cpuFetchHigh = 0xFFFFFFFF;
    UnpackCcr();
    g_cpuRun.regionOffset = 0;
    g_cpuRun.hostPc = g_cpu.pc;
    g_cpuRun.cycles = 0;
    g_cpuHaltedInSlice = false;
    try {
        AcknowledgeInterrupt();
    } catch (const InstructionAbort&) {
    }
    g_cpu.odometer -= g_cpuRun.cycles;
    g_cpu.pc = CurrentPc() | (g_cpuHaltedInSlice ? 1u : 0u);
    PackCcr();
    g_cpuRun.cycles = 0;
    g_cpuSliceCycles = 0;
    g_cpuRemainingCycles = -1;
    g_cpuFetchLow = low;
    g_cpuFetchHigh = high;
    g_cpuHaltedInSlice = false;
}

void RequestBusError() { g_cpuBusErrorPending = 1; }

void CheckPendingBusError() {
    if (!g_cpuBusErrorPending) return;
    g_cpuBusErrorPending = 0;
    AccessFault(2);
}

}  // namespace Cpu
