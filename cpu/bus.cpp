// The processor's memory interface: region-list search, the six bus routines,
// region-handler calls with their cycle time, PC re-basing on the fetch list and
// the debugger's accesses. Every access to the memory block is bounds-tested.
#include <cstring>

#include "cpu/engine.h"

uint8_t* __restrict g_cpuMemoryBase = nullptr;
uint32_t g_cpuMemorySize = 0;
uint32_t g_cpuMemoryWordLimit = 0;
uint32_t g_cpuMemoryLongLimit = 0;

namespace Cpu {
namespace {

inline const MemoryRegion* FindFirst(const MemoryRegion* r, uint32_t a) {
    for (; r->first != RegionListEnd; ++r)
        if (RegionHolds(r, a)) return r;
    return nullptr;
}

inline uint32_t DirectOffset(const MemoryRegion* r, uint32_t a) { return r->hostBase + (a - r->first); }

inline uint32_t CallRead(const MemoryRegion* r, uint32_t a) {
    int32_t time = SaveRunningState();
    uint32_t v = r->handler.read(a, r, time);
    ReloadRunningState();
    g_cpuIoAccessMark = 1;
    if (g_cpuBusErrorPending) CheckPendingBusError();
    return v;
}

inline void CallWrite(const MemoryRegion* r, uint32_t a, uint32_t value) {
    int32_t time = SaveRunningState();
    r->handler.write(a, value, r, time);
    ReloadRunningState();
    g_cpuIoAccessMark = 1;
    if (g_cpuBusErrorPending) CheckPendingBusError();
}

// A long handler access: the address at time t, then address + 2 at t + 4.
// The second half sees the state reloaded as after any handler call; saving
// it again before that call would store the values it was reloaded from, so
// one save serves both halves.
inline uint32_t CallReadLong(const MemoryRegion* r, uint32_t a) {
    int32_t time = SaveRunningState();
    uint32_t hi = r->handler.read(a, r, time);
    ReloadRunningState();
    g_cpuIoAccessMark = 1;
    uint32_t lo = r->handler.read((a + 2) & 0xFFFFFF, r, time + 4);
    ReloadRunningState();
    if (g_cpuBusErrorPending) CheckPendingBusError();
    return ((hi & 0xFFFF) << 16) | (lo & 0xFFFF);
}

uint32_t ReadWordFrom(const MemoryRegion* list, uint32_t address) {
    g_cpuAccessAddress = address;
    if (address & 1) {
        AccessFault(3);
        return 0xFFFF;
    }
    uint32_t a = address & 0xFFFFFF;
    const MemoryRegion* r = FindFirst(list, a);
    if (!r) return 0xFFFF;
    if (!r->handler.read) return HostWord(DirectOffset(r, a));
    return CallRead(r, a) & 0xFFFF;
}

uint32_t ReadLongFrom(const MemoryRegion* list, uint32_t address) {
    g_cpuAccessAddress = address;
    if (address & 1) {
        AccessFault(3);
        return 0xFFFFFFFF;
    }
    uint32_t a = address & 0xFFFFFF;
    const MemoryRegion* r = FindFirst(list, a);
    if (!r) return 0xFFFFFFFF;
    if (a + 2 <= r->last) {
        if (!r->handler.read) {
            return HostLong(DirectOffset(r, a));
        }
        return CallReadLong(r, a);
    }
    uint32_t hi = r->handler.read ? CallRead(r, a) & 0xFFFF : HostWord(DirectOffset(r, a));
    return (hi << 16) | ReadWordFrom(list, address + 2);
}

}  // namespace

void AccessFault(int vector) {
    bool nested = g_cpuStateBits & 4;
    GroupZeroException(vector);
    g_cpuRun.cycles -= 56;
    if (nested) return;
    if (!g_cpuHaltedInSlice) RebaseIfOutside();
    throw InstructionAbort{};
}

void SetMemoryBlock(uint8_t* block, uint32_t size) {
    g_cpuMemoryBase = block;
    g_cpuMemorySize = block ? size : 0;
    g_cpuMemoryWordLimit = g_cpuMemorySize >= 2 ? g_cpuMemorySize - 1 : 0;
    g_cpuMemoryLongLimit = g_cpuMemorySize >= 3 ? g_cpuMemorySize - 3 : 0;
}

uint32_t ReadByteSearch(uint32_t address) {
    g_cpuAccessAddress = address;
    uint32_t a = address & 0xFFFFFF;
    const MemoryRegion* r = FindFirst(g_cpu.currentRegions.readByte, a);
    if (!r) return 0xFF;
    if (!r->handler.read) return HostByte(DirectOffset(r, a));
    return CallRead(r, a) & 0xFF;
}

uint32_t ReadWordSearch(uint32_t address) { return ReadWordFrom(g_cpu.currentRegions.readWord, address); }

uint32_t ReadLongSearch(uint32_t address) { return ReadLongFrom(g_cpu.currentRegions.readWord, address); }

uint32_t ReadVector(uint32_t vectorAddress, bool supervisorList) {
    return ReadLongFrom(supervisorList ? g_cpu.supervisorRegions.readWord : g_cpu.currentRegions.readWord,
                        vectorAddress);
}

void WriteCallHandler(const MemoryRegion* region, uint32_t address24, uint32_t value) {
    CallWrite(region, address24, value);
}

namespace {

// A long write from record r on, r being a record that holds the 24-bit
// address a (the first one, when it is not a plain direct store of both words,
// or one after a direct store); every later record holding the address is
// served too. The records are read afresh after every handler call: a handler
// may move them.
CPU_HOT void ServeLongFrom(const MemoryRegion* r, uint32_t a, uint32_t value) {
    for (;;) {
        g_cpuWriteCursor = r;
        if (__builtin_expect(a + 2 > r->last, 0)) {
            // The long straddles the end of this record: its high word stays
            // here, the low word is a word write of its own; later records
            // get nothing.
            if (!r->handler.write)
                HostStoreWord(DirectOffset(r, a), value >> 16);
            else
                CallWrite(r, a, value >> 16);
            WriteWordMatches(a + 2, value & 0xFFFF);
            return;
        }
        if (const RegionWriteHandler write = r->handler.write) {
            // The address at time t, then address + 2 at t + 4, from one save.
            // Between the two calls only what a handler can see is brought up
            // to date (the remaining cycles stay where the first call left
            // them, the access mark is set). Afterwards only the cycles come
            // back: the host PC and the region offset are the core's own, no
            // handler changes them, so they still hold what was saved.
            const int32_t time = SaveRunningState();
            write(a, value >> 16, r, time);
            g_cpuIoAccessMark = 1;
            r->handler.write((a + 2) & 0xFFFFFF, value & 0xFFFF, r, time + 4);
            g_cpuRun.cycles = g_cpuRemainingCycles + 1;
            if (g_cpuBusErrorPending) CheckPendingBusError();
        } else {
            HostStoreLong(DirectOffset(r, a), value);
        }
        do {
            if ((++r)->first == RegionListEnd) return;
        } while (!RegionHolds(r, a));
    }
}

// WriteLong's whole path at an even address.
CPU_HOT void WriteLongServedEven(uint32_t address, uint32_t value) {
    g_cpuAccessAddress = address;
    const uint32_t a = address & 0xFFFFFF;
    if (const MemoryRegion* r = FindFirst(g_cpu.currentRegions.writeWord, a)) {
        ServeLongFrom(r, a, value);
        return;
    }
    g_cpuWriteCursor = nullptr;
    WriteLongLowWordOnly(a, value);
}

}  // namespace

void WriteLongFrom(const MemoryRegion* r, uint32_t address, uint32_t value) {
    // Only the 24-bit address matters from here on (the low word's address is
    // masked to 24 bits where it is used).
    ServeLongFrom(r, address & 0xFFFFFF, value);
}

// MOVEM.L to memory from the first register that is not a plain direct store
// on (cpu/ops_address.h), register by register as single long writes with
// 8 cycles charged for each: after its write going up, before it going down
// (-(An), where bit 0 of the mask is A7 and bit 15 D0). One loop here keeps
// the address, the mask and the list walk in host registers across the
// handler calls of a run into a handler window. An odd address stays odd
// from long to long: each one is an address error, which ends the
// instruction (or, within a group-0 exception, drops the long).
uint32_t WriteLongRunUp(uint32_t address, uint32_t mask) {
    const bool odd = address & 1;
    for (; mask; mask &= mask - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        const uint32_t value = bit < 8 ? g_cpu.d[bit] : g_cpu.a[bit - 8];
        if (__builtin_expect(odd, 0))
            WriteLong(address, value);
        else
            WriteLongServedEven(address, value);
        address += 4;
        g_cpuRun.cycles -= 8;
    }
    return address;
}

uint32_t WriteLongRunDown(uint32_t address, uint32_t mask) {
    const bool odd = address & 1;
    for (; mask; mask &= mask - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        address -= 4;
        g_cpuRun.cycles -= 8;
        const uint32_t value = bit < 8 ? g_cpu.a[7 - bit] : g_cpu.d[15 - bit];
        if (__builtin_expect(odd, 0))
            WriteLong(address, value);
        else
            WriteLongServedEven(address, value);
    }
    return address;
}

// No record held the long's address: the high word is lost, and the low word
// is written where it can be; a bus error only when nothing took it (stacking
// the long's address, still in g_cpuAccessAddress).
void WriteLongLowWordOnly(uint32_t address, uint32_t value) { WriteWordMatches(address + 2, value & 0xFFFF); }

void RebasePc(uint32_t pc) {
    uint32_t a = pc & 0xFFFFFF;
    uint32_t top = pc & 0xFF000000;
    for (const FetchRegion* f = g_cpu.currentRegions.fetch; f->first != RegionListEnd; ++f) {
        if (a < f->first || a > f->last) continue;
        g_cpuRun.regionOffset = f->hostOffset - top;
        g_cpuFetchLow = f->first | top;
        g_cpuFetchHigh = f->last | top;
        g_cpuRun.hostPc = pc + g_cpuRun.regionOffset;
        return;
    }
    g_cpuRun.regionOffset = 0;
    g_cpuFetchLow = 0xFFFFFFFF;
    g_cpuFetchHigh = 0;
    g_cpuRun.hostPc = pc;
    // Nothing valid is prefetched for a PC in no region: the next fetch must go
    // to memory, where the pending bus error is taken first.
    g_cpuPrefetchAddress = pc ^ 1;
    g_cpuRun.cycles -= g_cpuSliceCycles;
    g_cpuSliceCycles = 0;
    g_cpuBusErrorPending = 1;
}

namespace {

// The debugger's accesses run outside the slice machinery: whatever a handler
// requests or charges during them is not left behind for the running program.
struct DebugAccessGuard {
    uint8_t busErrorPending = g_cpuBusErrorPending;
    int32_t remaining = g_cpuRemainingCycles;
    ~DebugAccessGuard() {
        g_cpuBusErrorPending = busErrorPending;
        g_cpuRemainingCycles = remaining;
    }
};

int32_t DebugTime() { return g_cpu.odometer + g_cpuSliceCycles - g_cpuDeferredCycles - g_cpuRun.cycles; }

// One byte through the supervisor read-byte list; -1 when no region holds it.
int32_t DebugReadByte(uint32_t a) {
    const MemoryRegion* r = FindFirst(g_cpu.supervisorRegions.readByte, a);
    if (!r) return -1;
    if (!r->handler.read) return static_cast<int32_t>(HostByte(DirectOffset(r, a)));
    return static_cast<int32_t>(r->handler.read(a, r, DebugTime()) & 0xFF);
}

}  // namespace

uint32_t DebugReadWord(uint32_t address) {
    DebugAccessGuard guard;
    uint32_t a = address & 0xFFFFFF;
    if (a & 1) {
        // Built from the bytes at a and a + 1, each through its own region.
        int32_t hi = DebugReadByte(a);
        int32_t lo = DebugReadByte((a + 1) & 0xFFFFFF);
        if (hi < 0 && lo < 0) return 0xFFFFFFFF;
        return (uint32_t(hi < 0 ? 0xFF : hi) << 8) | uint32_t(lo < 0 ? 0xFF : lo);
    }
    const MemoryRegion* r = FindFirst(g_cpu.supervisorRegions.readWord, a);
    if (!r) return 0xFFFFFFFF;
    if (r->handler.read) return r->handler.read(a, r, DebugTime()) & 0xFFFF;
    if (a + 1 <= r->last) return HostWord(DirectOffset(r, a));
    // The region ends at a: its low byte lies elsewhere.
    int32_t lo = DebugReadByte((a + 1) & 0xFFFFFF);
    return (HostByte(DirectOffset(r, a)) << 8) | uint32_t(lo < 0 ? 0xFF : lo);
}

int DebugWriteByte(uint32_t address, uint32_t value) {
    DebugAccessGuard guard;
    uint32_t a = address & 0xFFFFFF;
    const MemoryRegion* r = FindFirst(g_cpu.supervisorRegions.writeByte, a);
    if (!r) return -1;
    if (!r->handler.write)
        HostStoreByte(DirectOffset(r, a), value);
    else
        r->handler.write(a, value & 0xFF, r, DebugTime());
    return 0;
}

}  // namespace Cpu
