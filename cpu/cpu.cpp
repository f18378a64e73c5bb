// The processor's execution loop: slice accounting, the interrupt and trace
// checks at slice boundaries, the end-of-slice processing, reset and the calls
// that end a slice from outside.
#include "cpu/cpu.h"

#include "cpu/engine.h"

CpuContext g_cpu;
CpuRunState g_cpuRun;

int32_t g_cpuLastInstructionCycles = 0;
uint32_t g_cpuIoAccessMark = 0;
int32_t g_cpuSliceCycles = 0;
int32_t g_cpuDeferredCycles = 0;
uint32_t g_cpuFetchLow = 0xFFFFFFFF;
uint32_t g_cpuFetchHigh = 0;
uint8_t g_cpuXFlag = 0;
uint8_t g_cpuStateBits = 0;
uint8_t g_cpuTracePending = 0;
uint8_t g_cpuBusErrorPending = 0;
int32_t g_cpuRemainingCycles = -1;
uint32_t g_cpuSavedRegionOffset = 0;
uint32_t g_cpuSavedHostPc = 0;
uint32_t g_cpuAccessAddress = 0;
const MemoryRegion* g_cpuWriteCursor = nullptr;
uint32_t g_cpuFaultAddress = 0;
int32_t g_cpuPairingCredit = 0;
// No host PC matches an odd prefetch address of all ones before the first fetch.
uint32_t g_cpuPrefetchAddress = 0xFFFFFFFF;
uint16_t g_cpuPrefetchWords[2] = {0xFFFF, 0xFFFF};
uint32_t g_cpuOpcode = 0;

OpcodeHandler g_opcodeTable[65536];

namespace Cpu {

bool g_cpuHaltedInSlice = false;
bool g_cpuResetExit = false;
uint32_t g_cpuResetExitResult = 0;

namespace {

// The trace check at the start of a slice: exactly one instruction runs before
// the end-of-slice processing when T is set.
void SampleTraceAtSliceStart() {
    g_cpuTracePending = (g_cpu.sr >> 15) & 1;
    if (g_cpuTracePending) {
        g_cpuDeferredCycles += g_cpuRun.cycles;
        g_cpuRun.cycles = 0;
    }
}

// The end-of-slice processing; returns true when the slice goes on.
bool EndOfSlice() {
    if (g_cpuHaltedInSlice) return false;
    try {
        if (g_cpuTracePending) {
            TakeException(9 * 4);
            RebaseIfOutside();
            g_cpuRun.cycles -= 36;
        }
    } catch (const InstructionAbort&) {
    }
    if (g_cpuHaltedInSlice) return false;
    try {
        InterruptCheck();
    } catch (const InstructionAbort&) {
    }
    if (g_cpuHaltedInSlice) return false;
    g_cpuRun.cycles += g_cpuDeferredCycles;
    g_cpuDeferredCycles = 0;
    return g_cpuRun.cycles >= 1;
}

}  // namespace

ExecuteResult Execute(int32_t budget) {
    if (g_cpu.stopAndPending & 1) {
        if (g_cpu.pc & 1) return ExecuteHalted;
        // A budget below 1 would move time backwards: the odometer stays.
        if (budget > 0) g_cpu.odometer += budget;
        return ExecuteNormal;
    }

    g_cpuSliceCycles = budget;
    g_cpuRun.cycles = budget;
    UnpackCcr();
    g_cpuStateBits = 1;
    g_cpuDeferredCycles = 0;
    g_cpuHaltedInSlice = false;
    g_cpuResetExit = false;
    RebasePc(g_cpu.pc);

    bool atSliceStart = true;
    for (;;) {
        try {
            if (atSliceStart) {
                atSliceStart = false;
                InterruptCheck();
                SampleTraceAtSliceStart();
            }
            do {
                FetchAndDispatch(ChainLength);
            } while (g_cpuRun.cycles >= 1);
        } catch (const InstructionAbort&) {
            g_cpuIoAccessMark = 0;
            if (g_cpuResetExit) break;
            if (g_cpuRun.cycles >= 1 && !g_cpuHaltedInSlice) continue;
        }
        if (!EndOfSlice()) break;
    }

    bool halted = g_cpuHaltedInSlice;
    g_cpu.pc = CurrentPc() | (halted ? 1u : 0u);
    PackCcr();
    g_cpu.odometer += g_cpuSliceCycles - g_cpuDeferredCycles - g_cpuRun.cycles;
    g_cpuStateBits = 0;
    g_cpuSliceCycles = 0;
    g_cpuDeferredCycles = 0;
    g_cpuRemainingCycles = -1;
    g_cpuRun.cycles = 0;
    g_cpuHaltedInSlice = false;
    if (g_cpuResetExit) {
        g_cpuResetExit = false;
        return g_cpuResetExitResult;
    }
    return halted ? ExecuteHalted : ExecuteNormal;
}

// Nothing valid is prefetched (after a jump): a pending bus error first, then
// the opcode and the two words after it straight from memory, each word
// tested against the block's end.
void DispatchAfterJump(uint32_t pc, int32_t cycles, uint32_t nzvc, int32_t chain) {
    if (g_cpuBusErrorPending) {
        CheckPendingBusError();
        pc = g_cpuRun.hostPc;
        cycles = g_cpuRun.cycles;
        nzvc = g_cpuRun.nzvc;
    }
    const uint32_t op = HostWord(pc);
    const uint32_t prefetch = HostWord(pc + 2) | (uint32_t(HostWord(pc + 4)) << 16);
    g_opcodeTable[op](op, pc + 2, cycles, nzvc, prefetch, chain);
}

void ResumeAfterStatusChange() {
    if (g_cpuRun.cycles < 1) return;  // the end-of-slice processing follows
    InterruptCheck();
    g_cpuTracePending = (g_cpu.sr >> 15) & 1;
    if (g_cpuTracePending && g_cpuRun.cycles >= 1) {
        // Run exactly one more instruction before the end-of-slice processing:
        // keep 4 cycles in hand (at least one instruction's worth) and set the
        // rest aside; the used-cycle count and the 4-cycle grid are unchanged.
        g_cpuDeferredCycles += g_cpuRun.cycles - 4;
        g_cpuRun.cycles = 4;
    }
}

void ExitAtResetInstruction() {
    g_cpuRun.hostPc -= 2;
    g_cpuResetExitResult = CurrentPc() & 0xFFFFFF;
    g_cpuResetExit = true;
    throw InstructionAbort{};
}

int Reset() {
    if ((g_cpuStateBits & 1) || !g_cpu.supervisorRegions.fetch) return 1;
    g_cpuStateBits = 0;
    for (auto& r : g_cpu.d) r = 0;
    for (auto& r : g_cpu.a) r = 0;
    g_cpu.otherStackPointer = 0;
    g_cpu.sr = 0x2700;
    g_cpu.currentRegions = g_cpu.supervisorRegions;
    // The two vectors come straight from the host memory of the fetch region
    // holding address 0, not through the read lists.
    uint8_t busErrorPending = g_cpuBusErrorPending;
    RebasePc(0);
    g_cpuBusErrorPending = busErrorPending;  // no region for 0: the vectors read as all ones
    g_cpuRun.cycles = 0;
    uint32_t base = g_cpuRun.hostPc;
    bool found = g_cpuFetchLow <= g_cpuFetchHigh;
    uint32_t sp = found ? (uint32_t(HostWord(base)) << 16) | HostWord(base + 2) : 0xFFFFFFFF;
    uint32_t pc = found ? (uint32_t(HostWord(base + 4)) << 16) | HostWord(base + 6) : 0xFFFFFFFF;
    g_cpu.a[7] = sp;
    g_cpu.pc = pc;
    g_cpu.stopAndPending = pc & 1;
    return (pc & 1) ? -1 : 0;
}

void EndTimeSlice() {
    g_cpuRemainingCycles -= g_cpuSliceCycles;
    g_cpuSliceCycles = 0;
}

int BuildOpcodeTable() {
    // The runs follow the opcodes from 0x0000 upward, line by line; the end
    // test comes after a whole run.
    size_t entry = 0;
    for (const OpcodeTableSegment* segment : g_packedOpcodeTable) {
        for (size_t i = 0; i < segment->runCount && entry < 65536; ++i) {
            uint32_t run = segment->runs[i];
            size_t length = (run >> 24) + 1;
            OpcodeHandler h = segment->handlers[run & 0xFFFFFF];
            for (size_t k = 0; k < length && entry < 65536; ++k) g_opcodeTable[entry++] = h;
        }
    }
    return 0;
}

}  // namespace Cpu
