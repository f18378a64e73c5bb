// The 68000 processor core: register context, run-time state, the region lists
// through which every access reaches memory, and the operations the rest of the
// emulator calls (execution, reset, interrupts, bus errors, debugger access).
//
// Memory model. The core works on one host memory block that the machine
// registers with Cpu::SetMemoryBlock. Every host address the core keeps (the host
// PC, FetchRegion.hostOffset, MemoryRegion.hostBase, the prefetch address) is a
// 32-bit offset into that block, and every access to the block is bounds-tested:
// whatever a region record or the PC holds, nothing outside the block is read or
// written. Bytes past the end read as 0xFF (as if the block had a tail of 0xFF
// bytes), writes past the end are dropped. The block is word-swapped: the 68000
// byte at address a of a direct region lives at offset (hostBase + a - first) ^ 1,
// a 68000 word at even a is the native 16-bit value at hostBase + a - first.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryRegion;

// Called with the 24-bit address, the matched record and the cycle time; returns
// the byte (read-byte lists) or the word (read-word lists) in its low bits.
using RegionReadHandler = uint32_t (*)(uint32_t address, const MemoryRegion* region, int32_t time);
// Called with the 24-bit address, the byte or word zero-extended, the record and the time.
using RegionWriteHandler = void (*)(uint32_t address, uint32_t value, const MemoryRegion* region, int32_t time);

// One record of an instruction-fetch list. The host offset of 68000 address a is
// a + hostOffset (modulo 2^32), an offset into the registered memory block.
struct FetchRegion {
    uint32_t first;
    uint32_t last;        // inclusive
    uint32_t hostOffset;  // offset of the region's memory in the block, minus first
};

// The handler of a data region: the read member in read lists, the write member in
// write lists; null (either member) means direct access to the memory block.
union RegionHandler {
    RegionReadHandler read;
    RegionWriteHandler write;
};

// One record of a data-access list.
struct MemoryRegion {
    uint32_t first;
    uint32_t last;          // inclusive
    RegionHandler handler;  // null: direct memory at hostBase
    uint32_t hostBase;      // offset in the block of the region's first address
};

// Every list ends with a record whose first and last addresses are this value.
inline constexpr uint32_t RegionListEnd = 0xFFFFFFFFu;

// The five lists of one processor mode, in search order.
struct RegionListSet {
    const FetchRegion* fetch;
    const MemoryRegion* readByte;
    const MemoryRegion* readWord;  // word and long reads, exception vectors
    const MemoryRegion* writeByte;
    const MemoryRegion* writeWord;  // word and long writes
};

// Run by the RESET instruction.
using ResetCallback = void (*)();

// The 68000's register and configuration block.
struct CpuContext {
    RegionListSet currentRegions;  // copy of the supervisor or the user set, follows S
    RegionListSet supervisorRegions;
    RegionListSet userRegions;
    ResetCallback resetCallback;
    uint32_t d[8];
    uint32_t a[8];               // a[7] is the active stack pointer
    uint32_t otherStackPointer;  // USP while S = 1, SSP while S = 0
    uint32_t pc;                 // current between Cpu::Execute calls
    int32_t odometer;            // cycles since the start of the frame
    uint8_t stopAndPending;      // bit 0 stopped/halted, bit n level n requested
    uint8_t levelVectors[7];     // latched vector of levels 1-7
    uint16_t sr;                 // system byte always current; CCR only between calls
};

// Result of Cpu::Execute: ExecuteNormal, ExecuteHalted, or below 0x1000000 the
// 24-bit address of a RESET executed with no callback installed.
using ExecuteResult = uint32_t;
inline constexpr ExecuteResult ExecuteNormal = 0x80000000u;
inline constexpr ExecuteResult ExecuteHalted = 0xFFFFFFFFu;

// The code for one opcode pattern. It is entered with the working state of
// the slice as arguments, so that it travels from handler to handler in host
// registers: the opcode, the host PC just past it, the remaining cycles, the
// condition state (N Z V C) and the two prefetched words (the one at the host
// PC in the low half). Its first step, Cpu::EnterHandler, stores them into the
// global state below, where everything else reads them. The last argument is
// how many more instructions may follow in the same chain of handlers
// (Cpu::EndInstruction).
using OpcodeHandler = void (*)(uint32_t opcode, uint32_t hostPc, int32_t cycles, uint32_t nzvc, uint32_t prefetch,
                               int32_t chain);

// A handler's parameter list and its first statement.
#define CPU_HANDLER_PARAMS                                                                       \
    uint32_t handlerOpcode, uint32_t handlerHostPc, int32_t handlerCycles, uint32_t handlerNzvc, \
        uint32_t handlerPrefetch, int32_t handlerChain
// (A handler that never ends at Cpu::EndInstruction leaves the chain's count unused.)
#define CPU_HANDLER_ENTRY \
    ::Cpu::EnterHandler(handlerOpcode, handlerHostPc, handlerCycles, handlerNzvc, handlerPrefetch), (void)handlerChain
// The arguments of a handler called from a handler with the same state.
#define CPU_HANDLER_ARGS handlerOpcode, handlerHostPc, handlerCycles, handlerNzvc, handlerPrefetch, handlerChain

extern CpuContext g_cpu;

// Run-time state of the core.
extern int32_t g_cpuLastInstructionCycles;    // exact time of the last instruction
extern uint32_t g_cpuIoAccessMark;            // nonzero once a region handler ran this instruction
extern int32_t g_cpuSliceCycles;              // budget of the running slice; 0 outside
extern int32_t g_cpuDeferredCycles;           // cycles set aside until the end of the slice
extern uint32_t g_cpuFetchLow;                // bounds of the current fetch region (with the
extern uint32_t g_cpuFetchHigh;               // PC's top byte)
extern uint8_t g_cpuXFlag;                    // X (0 or 1) while Cpu::Execute runs
extern uint8_t g_cpuStateBits;                // bit 0 running, bit 2 group-0 exception in progress
extern uint8_t g_cpuTracePending;             // trace exception due at the end of the slice
extern uint8_t g_cpuBusErrorPending;          // bus error requested, not yet taken
extern int32_t g_cpuRemainingCycles;          // remaining - 1 while a region handler runs; -1 outside
extern uint32_t g_cpuSavedRegionOffset;       // stored with g_cpuRemainingCycles
extern uint32_t g_cpuSavedHostPc;             // stored with g_cpuRemainingCycles (block offset)
extern uint32_t g_cpuAccessAddress;           // address of the bus access in progress
extern const MemoryRegion* g_cpuWriteCursor;  // last record the running write matched
extern uint32_t g_cpuFaultAddress;            // access address stacked by a bus/address error
extern int32_t g_cpuPairingCredit;            // 0 or 4
extern uint32_t g_cpuPrefetchAddress;         // block offset of the first prefetched word
extern uint16_t g_cpuPrefetchWords[2];        // [0] at g_cpuPrefetchAddress, [1] the word after
extern uint32_t g_cpuOpcode;                  // the instruction register

// The working state of a running slice, kept together because every handler
// touches it: the host PC (block offset), the region offset (fetch region's host
// offset minus the PC's top byte, so PC = hostPc - regionOffset), the remaining
// cycles and N Z V C in the 68000's bit positions (N 8, Z 4, V 2, C 1).
struct CpuRunState {
    uint32_t hostPc;
    uint32_t regionOffset;
    int32_t cycles;
    uint32_t nzvc;
};
extern CpuRunState g_cpuRun;

// The registered memory block. Inside the core every access to it goes
// through this pointer; the rest of the emulator reaches the same memory only
// in functions of its own (region handlers the core calls through their
// records, work between slices). So the compiler may take the core's own
// state to be apart from the block, and a handler that writes memory still
// finds the host PC, cycles and registers in host registers afterwards.
extern uint8_t* __restrict g_cpuMemoryBase;
extern uint32_t g_cpuMemorySize;
extern uint32_t g_cpuMemoryWordLimit;  // size - 1: a word at offset o is inside when o < this

extern OpcodeHandler g_opcodeTable[65536];

// The table in run-length form, one segment per opcode line, built at compile
// time from the line decoders (cpu/opcode_segment.h): each run is a 32-bit word,
// bits 31-24 the run length - 1, bits 23-0 an index into the segment's handlers.
struct OpcodeTableSegment {
    const uint32_t* runs;
    size_t runCount;
    const OpcodeHandler* handlers;
    size_t handlerCount;
};
extern const OpcodeTableSegment* const g_packedOpcodeTable[16];

namespace Cpu {

// Machine-side set-up and control (between slices unless said otherwise).
void SetMemoryBlock(uint8_t* block, uint32_t size);
int BuildOpcodeTable();
ExecuteResult Execute(int32_t budget);
int Reset();                                  // 0 done, -1 halted (odd reset PC), 1 refused
void EndTimeSlice();                          // also from region handlers and the reset callback
int RequestInterrupt(int level, int vector);  // 0 accepted, 1 already requested, 2 bad args
void RequestBusError();                       // from region handlers
void TakePendingInterrupt();
uint32_t DebugReadWord(uint32_t address);
int DebugWriteByte(uint32_t address, uint32_t value);

// The SR with the CCR packed from the running condition state (inside a slice;
// between slices g_cpu.sr itself is current).
uint16_t StatusRegister();

// Engine parts used by the handlers (see cpu/handler_kit.h).
inline uint32_t ReadByte(uint32_t address);
inline uint32_t ReadWord(uint32_t address);
inline uint32_t ReadLong(uint32_t address);
inline void WriteByte(uint32_t address, uint32_t value);
inline void WriteWord(uint32_t address, uint32_t value);
inline void WriteLong(uint32_t address, uint32_t value);
// The out-of-line parts of the bus routines: handler regions, faults, searches
// past the first record, longs across a region's end.
uint32_t ReadByteSearch(uint32_t address);
uint32_t ReadWordSearch(uint32_t address);
uint32_t ReadLongSearch(uint32_t address);
void WriteCallHandler(const MemoryRegion* region, uint32_t address24, uint32_t value);
void WriteLongFrom(const MemoryRegion* region, uint32_t address, uint32_t value);  // region holds the address
void WriteLongLowWordOnly(uint32_t address, uint32_t value);
// A bus (2) or address (3) error raised by an access or a pending request:
// processed at once, 56 cycles charged; the instruction then ends (the routine
// throws to the dispatch loop). Inside a group-0 exception it is a double fault
// and returns, so the exception in progress carries on.
void AccessFault(int vector);
void RebasePc(uint32_t pc);
inline uint32_t FetchExtensionWord();
inline uint32_t FetchExtensionLong();       // two words taken together through the prefetch
inline uint32_t ReadDirectExtensionWord();  // straight from memory, prefetch untouched
inline uint32_t IndexedAddress();
inline void EnterHandler(uint32_t opcode, uint32_t hostPc, int32_t cycles, uint32_t nzvc, uint32_t prefetch);
inline void FetchAndDispatch(int32_t chain);
// The end of a handler: the next instruction, while the slice has cycles left
// and the chain may go on.
inline void EndInstruction(int32_t chain);
void ResumeAfterStatusChange();
[[noreturn]] void ExitAtResetInstruction();
void GroupZeroException(int vector);
void TakeException(uint32_t vectorAddress);
void PrivilegeViolation();
void CheckPendingBusError();
void AcknowledgeInterrupt();
void WriteStatusRegister(uint32_t value);  // the S switch and SR = value & 0xA71F

// Opcode handlers of the engine itself.
void IllegalInstruction(CPU_HANDLER_PARAMS);
void LineATrap(CPU_HANDLER_PARAMS);
void LineFTrap(CPU_HANDLER_PARAMS);
// Serves every opcode whose handler is not built yet; behaves as IllegalInstruction.
void UnbuiltInstruction(CPU_HANDLER_PARAMS);

}  // namespace Cpu

// ---------------------------------------------------------------------------
// The instruction stream: inline because every instruction passes through it.

// Forced inline: every instruction passes through these, and the compiler's own
// size limits would otherwise leave them as calls from hundreds of handlers.
#define CPU_HOT inline __attribute__((always_inline))

namespace Cpu {

// The word at block offset `offset`; 0xFFFF past the end of the block.
CPU_HOT uint16_t HostWord(uint32_t offset) {
    if (offset >= g_cpuMemoryWordLimit) return 0xFFFF;
    uint16_t w;
    __builtin_memcpy(&w, g_cpuMemoryBase + offset, 2);
    return w;
}

// The 68000 PC of the running slice.
inline uint32_t CurrentPc() { return g_cpuRun.hostPc - g_cpuRun.regionOffset; }

// The two words at block offset pc: the prefetched ones when the prefetch
// holds that address, else straight from memory.
CPU_HOT void PrefetchedPair(uint32_t pc, uint32_t& first, uint32_t& second) {
    if (__builtin_expect(g_cpuPrefetchAddress == pc, 1)) {
        first = g_cpuPrefetchWords[0];
        second = g_cpuPrefetchWords[1];
    } else {
        first = HostWord(pc);
        second = HostWord(pc + 2);
    }
}

CPU_HOT uint32_t FetchExtensionWord() {
    uint32_t pc = g_cpuRun.hostPc;
    uint32_t w, next;
    PrefetchedPair(pc, w, next);
    pc += 2;
    g_cpuRun.hostPc = pc;
    g_cpuPrefetchWords[0] = static_cast<uint16_t>(next);
    g_cpuPrefetchWords[1] = HostWord(pc + 2);
    g_cpuPrefetchAddress = pc;
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
}

CPU_HOT uint32_t FetchExtensionLong() {
    uint32_t pc = g_cpuRun.hostPc;
    uint32_t hi, lo;
    PrefetchedPair(pc, hi, lo);
    pc += 4;
    g_cpuRun.hostPc = pc;
    g_cpuPrefetchWords[0] = HostWord(pc);
    g_cpuPrefetchWords[1] = HostWord(pc + 2);
    g_cpuPrefetchAddress = pc;
    return (hi << 16) | lo;
}

inline uint32_t ReadDirectExtensionWord() {
    uint16_t w = HostWord(g_cpuRun.hostPc);
    g_cpuRun.hostPc += 2;
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w)));
}

CPU_HOT uint32_t IndexedAddress() {
    uint32_t ext = FetchExtensionWord();
    unsigned n = (ext >> 12) & 15;
    uint32_t index = n < 8 ? g_cpu.d[n] : g_cpu.a[n - 8];
    if (!(ext & 0x800)) index = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(index)));
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ext & 0xFF))) + index;
}

// The fetch and dispatch after a jump with a bus error pending or next to the
// block's end (the handlers read the usual case themselves). It is given the
// host PC, the cycles and the condition state the handler left.
void DispatchAfterJump(uint32_t hostPc, int32_t cycles, uint32_t nzvc, int32_t chain);

// The stores of a handler's first step: from here on the global state holds
// the arguments. Within the handler the compiler then reads them back from
// the registers they came in.
CPU_HOT void EnterHandler(uint32_t opcode, uint32_t hostPc, int32_t cycles, uint32_t nzvc, uint32_t prefetch) {
    g_cpuOpcode = opcode;
    g_cpuRun.hostPc = hostPc;
    g_cpuRun.cycles = cycles;
    g_cpuRun.nzvc = nzvc;
    g_cpuPrefetchAddress = hostPc;
    g_cpuPrefetchWords[0] = static_cast<uint16_t>(prefetch);
    g_cpuPrefetchWords[1] = static_cast<uint16_t>(prefetch >> 16);
}

// The next opcode is the first prefetched word, the word after it comes from
// the prefetch and the one after that from memory; the handler's first step
// stores the advanced PC and prefetch.
CPU_HOT void FetchAndDispatch(int32_t chain) {
    g_cpuIoAccessMark = 0;
    const uint32_t pc = g_cpuRun.hostPc;
    if (__builtin_expect(g_cpuPrefetchAddress != pc, 0)) {
        // After a jump: the opcode and the two words after it straight from
        // memory, here when nothing is pending and the three are inside the block.
        if (!g_cpuBusErrorPending && uint64_t(pc) + 4 < g_cpuMemoryWordLimit) {
            const uint8_t* p = g_cpuMemoryBase + pc;
            uint16_t w;
            uint32_t prefetch;
            __builtin_memcpy(&w, p, 2);
            __builtin_memcpy(&prefetch, p + 2, 4);
            g_opcodeTable[w](w, pc + 2, g_cpuRun.cycles, g_cpuRun.nzvc, prefetch, chain);
            return;
        }
        DispatchAfterJump(pc, g_cpuRun.cycles, g_cpuRun.nzvc, chain);
        return;
    }
    const uint32_t op = g_cpuPrefetchWords[0];
    const uint32_t next = g_cpuPrefetchWords[1];
    const uint32_t after = HostWord(pc + 4);
    g_opcodeTable[op](op, pc + 2, g_cpuRun.cycles, g_cpuRun.nzvc, next | (after << 16), chain);
}

// Handlers that end with EndInstruction fetch and dispatch the next
// instruction themselves, as the execution loop would: each handler then has
// its own indirect jump, which the host predicts from what usually follows
// that instruction, instead of one jump shared by all. As a handler's last
// statement the dispatch is a jump, so the stack does not grow; where the
// compiler makes it a call (unoptimised builds) the chain's count bounds the
// stack: after ChainLength instructions the handlers return to the loop, which
// goes on from there. A handler that returns without it ends the same way.
inline constexpr int32_t ChainLength = 256;

CPU_HOT void EndInstruction(int32_t chain) {
    if (__builtin_expect(g_cpuRun.cycles >= 1, 1) && __builtin_expect(chain > 1, 1)) FetchAndDispatch(chain - 1);
}

// ---------------------------------------------------------------------------
// The bus routines' common paths: a direct region found first (reads), every
// matching record served in order (writes). Handler regions and faults go out
// of line.

inline uint32_t HostByte(uint32_t offset) {
    uint32_t o = offset ^ 1;
    return o < g_cpuMemorySize ? g_cpuMemoryBase[o] : 0xFF;
}

inline void HostStoreByte(uint32_t offset, uint32_t value) {
    uint32_t o = offset ^ 1;
    if (o < g_cpuMemorySize) g_cpuMemoryBase[o] = static_cast<uint8_t>(value);
}

inline void HostStoreWord(uint32_t offset, uint32_t value) {
    if (offset < g_cpuMemoryWordLimit) {
        uint16_t w = static_cast<uint16_t>(value);
        __builtin_memcpy(g_cpuMemoryBase + offset, &w, 2);
    }
}

}  // namespace Cpu

// A long at block offset o is inside when o < this (size - 3; 0 when the
// block holds no long), which is o + 2 < g_cpuMemoryWordLimit.
extern uint32_t g_cpuMemoryLongLimit;

namespace Cpu {

// A long as two words at offset and offset + 2, each tested on its own; one
// 32-bit access (the high word first in memory) when both are inside.
CPU_HOT uint32_t HostLong(uint32_t offset) {
    if (offset < g_cpuMemoryLongLimit) {
        uint32_t v;
        __builtin_memcpy(&v, g_cpuMemoryBase + offset, 4);
        return (v << 16) | (v >> 16);
    }
    return (uint32_t(HostWord(offset)) << 16) | HostWord(offset + 2);
}

CPU_HOT void HostStoreLong(uint32_t offset, uint32_t value) {
    if (offset < g_cpuMemoryLongLimit) {
        uint32_t v = (value << 16) | (value >> 16);
        __builtin_memcpy(g_cpuMemoryBase + offset, &v, 4);
        return;
    }
    HostStoreWord(offset, value >> 16);
    HostStoreWord(offset + 2, value);
}

inline bool RegionHolds(const MemoryRegion* r, uint32_t a) { return a >= r->first && a <= r->last; }

CPU_HOT uint32_t ReadByte(uint32_t address) {
    const MemoryRegion* r = g_cpu.currentRegions.readByte;
    uint32_t a = address & 0xFFFFFF;
    if (RegionHolds(r, a) && !r->handler.read) {
        g_cpuAccessAddress = address;
        return HostByte(r->hostBase + (a - r->first));
    }
    return ReadByteSearch(address);
}

CPU_HOT uint32_t ReadWord(uint32_t address) {
    const MemoryRegion* r = g_cpu.currentRegions.readWord;
    uint32_t a = address & 0xFFFFFF;
    if (!(address & 1) && RegionHolds(r, a) && !r->handler.read) {
        g_cpuAccessAddress = address;
        return HostWord(r->hostBase + (a - r->first));
    }
    return ReadWordSearch(address);
}

CPU_HOT uint32_t ReadLong(uint32_t address) {
    const MemoryRegion* r = g_cpu.currentRegions.readWord;
    uint32_t a = address & 0xFFFFFF;
    if (!(address & 1) && a >= r->first && a + 2 <= r->last && !r->handler.read) {
        g_cpuAccessAddress = address;
        return HostLong(r->hostBase + (a - r->first));
    }
    return ReadLongSearch(address);
}

inline void WriteByte(uint32_t address, uint32_t value) {
    g_cpuAccessAddress = address;
    g_cpuWriteCursor = nullptr;
    uint32_t a = address & 0xFFFFFF;
    for (const MemoryRegion* r = g_cpu.currentRegions.writeByte; r->first != RegionListEnd; ++r) {
        if (!RegionHolds(r, a)) continue;
        g_cpuWriteCursor = r;
        if (!r->handler.write)
            HostStoreByte(r->hostBase + (a - r->first), value);
        else
            WriteCallHandler(r, a, value & 0xFF);
    }
    if (!g_cpuWriteCursor) AccessFault(2);
}

// Every record of the write-word list holding address gets the word;
// g_cpuWriteCursor is not reset here (the second word of a long keeps it).
inline void WriteWordMatches(uint32_t address, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    for (const MemoryRegion* r = g_cpu.currentRegions.writeWord; r->first != RegionListEnd; ++r) {
        if (!RegionHolds(r, a)) continue;
        g_cpuWriteCursor = r;
        if (!r->handler.write)
            HostStoreWord(r->hostBase + (a - r->first), value);
        else
            WriteCallHandler(r, a, value & 0xFFFF);
    }
    if (!g_cpuWriteCursor) AccessFault(2);
}

CPU_HOT void WriteWord(uint32_t address, uint32_t value) {
    g_cpuAccessAddress = address;
    if (address & 1) {
        AccessFault(3);
        return;
    }
    g_cpuWriteCursor = nullptr;
    WriteWordMatches(address, value);
}

// A long write. The usual case is done here: an even address whose first
// holding record is direct memory holding the whole long (records before it
// get nothing: on the machine the screen-write window comes before RAM); any
// later record holding the address goes the general way from there. Anything
// else (an odd address, no record, a handler record, a long across the
// record's end) is finished the general way when Finish is set; otherwise
// the routine returns false having changed nothing but g_cpuAccessAddress,
// for a caller that takes the general way from the start itself.
template <bool Finish>
CPU_HOT bool WriteLongPlain(uint32_t address, uint32_t value) {
    g_cpuAccessAddress = address;
    if (address & 1) {
        if constexpr (Finish) AccessFault(3);
        return Finish;
    }
    uint32_t a = address & 0xFFFFFF;
    const MemoryRegion* r = g_cpu.currentRegions.writeWord;
    while (!RegionHolds(r, a)) {
        if (r->first == RegionListEnd) {
            if constexpr (Finish) {
                g_cpuWriteCursor = nullptr;
                WriteLongLowWordOnly(a, value);
            }
            return Finish;
        }
        ++r;
    }
    if (a + 2 > r->last || r->handler.write) {
        if constexpr (Finish) WriteLongFrom(r, address, value);
        return Finish;
    }
    g_cpuWriteCursor = r;
    HostStoreLong(r->hostBase + (a - r->first), value);
    for (++r; r->first != RegionListEnd; ++r) {
        if (RegionHolds(r, a)) {
            WriteLongFrom(r, address, value);
            break;
        }
    }
    return true;
}

CPU_HOT void WriteLong(uint32_t address, uint32_t value) { WriteLongPlain<true>(address, value); }

// True when the first record of the write-word list is a handler record
// holding the address (the machine's screen-write window), where a run of
// long writes goes the general way from its start.
CPU_HOT bool FirstRecordIsAHandlerHolding(uint32_t address) {
    const MemoryRegion* r = g_cpu.currentRegions.writeWord;
    return r->handler.write && RegionHolds(r, address & 0xFFFFFF);
}

// MOVEM.L's registers of mask to memory as one WriteLong each, with its
// 8 cycles charged after the write (WriteLongRunUp, from address upward) or
// before it (WriteLongRunDown, -(An): bit 0 is A7, each long 4 below the last);
// both return the address after the last register.
uint32_t WriteLongRunUp(uint32_t address, uint32_t mask);
uint32_t WriteLongRunDown(uint32_t address, uint32_t mask);

}  // namespace Cpu
