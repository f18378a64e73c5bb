// Internals shared by the engine's own files (loop, bus, exceptions): not for
// instruction handlers, which use cpu/handler_kit.h.
#pragma once

#include "cpu/cpu.h"

namespace Cpu {

// Thrown once a bus or address error has been processed (frame stacked, new PC,
// 56 cycles charged): the instruction in progress ends there. Caught around the
// dispatch loop only, so the normal path pays nothing for it.
struct InstructionAbort {};

// Set when a double fault halted the processor during the running call.
extern bool g_cpuHaltedInSlice;
// Set by ExitAtResetInstruction: the call ends with this result.
extern bool g_cpuResetExit;
extern uint32_t g_cpuResetExitResult;

// A vector's long through the supervisor read-word list or the current one.
uint32_t ReadVector(uint32_t vectorAddress, bool supervisorList);

// True when an interrupt request is due: level 7, or a level above the mask.
inline bool InterruptDue() {
    unsigned pending = g_cpu.stopAndPending & 0xFE;
    if (!pending) return false;
    unsigned mask = (g_cpu.sr >> 8) & 7;
    return (pending >> (mask + 1)) != 0 || (pending & 0x80);
}

// The check at slice start, after SR writes and at slice end.
inline void InterruptCheck() {
    if (InterruptDue()) AcknowledgeInterrupt();
}

// Re-base when pc lies outside the current fetch region, then point the host PC at it.
CPU_HOT void JumpToPc(uint32_t pc) {
    if (pc < g_cpuFetchLow || pc > g_cpuFetchHigh)
        RebasePc(pc);
    else
        g_cpuRun.hostPc = pc + g_cpuRun.regionOffset;
}

// The host PC points at CurrentPc(); re-base it when it left the fetch region.
inline void RebaseIfOutside() { JumpToPc(CurrentPc()); }

// Store the running state for a call out of the core (region handler, reset
// callback) and compute the current cycle time.
inline int32_t SaveRunningState() {
    g_cpuRemainingCycles = g_cpuRun.cycles - 1;
    g_cpuSavedRegionOffset = g_cpuRun.regionOffset;
    g_cpuSavedHostPc = g_cpuRun.hostPc;
    return g_cpu.odometer + g_cpuSliceCycles - g_cpuDeferredCycles - g_cpuRun.cycles;
}

inline void ReloadRunningState() {
    g_cpuRun.cycles = g_cpuRemainingCycles + 1;
    g_cpuRun.regionOffset = g_cpuSavedRegionOffset;
    g_cpuRun.hostPc = g_cpuSavedHostPc;
}

// Unpack and pack the CCR between g_cpu.sr and the working condition state.
inline void UnpackCcr() {
    g_cpuXFlag = (g_cpu.sr >> 4) & 1;
    g_cpuRun.nzvc = g_cpu.sr & 0x0F;
}
inline void PackCcr() { g_cpu.sr = StatusRegister(); }

}  // namespace Cpu
