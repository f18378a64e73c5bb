// The "68K!" chunk.
#include "cpu/cpu_snapshot.h"

#include "cpu/cpu.h"
#include "machine/scheduler.h"
#include "debugger/stop_settings.h"
#include "snapshot/snapshot_registry.h"

namespace {

// Snapshots are taken between slices, when the odometer is within the frame
// or a few cycles past its end. Values near the ends of its range would
// overflow the scheduler's arithmetic; a wide margin around the frame is
// taken.
constexpr int64_t OdometerLow = -64 * int64_t{CyclesPerFrame};
constexpr int64_t OdometerHigh = 64 * int64_t{CyclesPerFrame};

}  // namespace

bool SaveCpuChunk(SnapshotStream& s) {
    SnapshotStream::WriteU32(s, CpuChunkVersion);
    // The third word of each row: stopAndPending, then the seven level vectors.
    for (int i = 0; i < 8; ++i) {
        SnapshotStream::WriteU32(s, g_cpu.d[i]);
        SnapshotStream::WriteU32(s, g_cpu.a[i]);
        SnapshotStream::WriteU32(s, i == 0 ? g_cpu.stopAndPending : g_cpu.levelVectors[i - 1]);
    }
    SnapshotStream::WriteU32(s, g_cpu.otherStackPointer);
    SnapshotStream::WriteU32(s, g_cpu.pc);
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(g_cpu.odometer));
    SnapshotStream::WriteU32(s, g_cpu.sr);
    const int32_t count = g_breakpointCount < 0                    ? 0
                          : g_breakpointCount > BreakpointCapacity ? BreakpointCapacity
                                                                   : g_breakpointCount;
    SnapshotStream::WriteU32(s, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) SnapshotStream::WriteU32(s, static_cast<uint32_t>(g_breakpoints[i]));
    return !s.Failed();
}

bool LoadCpuChunk(SnapshotStream& s) {
    const uint32_t version = SnapshotStream::ReadU32(s);
    uint32_t d[8], a[8], bytes[8];
    for (int i = 0; i < 8; ++i) {
        d[i] = SnapshotStream::ReadU32(s);
        a[i] = SnapshotStream::ReadU32(s);
        bytes[i] = SnapshotStream::ReadU32(s);
    }
    const uint32_t otherStack = SnapshotStream::ReadU32(s);
    const uint32_t pc = SnapshotStream::ReadU32(s);
    const int32_t odometer = static_cast<int32_t>(SnapshotStream::ReadU32(s));
    const uint32_t sr = SnapshotStream::ReadU32(s);
    uint32_t count = 0;
    int32_t breakpoints[BreakpointCapacity];
    if (version >= 2) {
        count = SnapshotStream::ReadU32(s);
        if (s.Failed() || count > s.Remaining() / 4) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t address = SnapshotStream::ReadU32(s);
            if (i < BreakpointCapacity) breakpoints[i] = static_cast<int32_t>(address);
        }
    }
    if (s.Failed()) return false;
    for (uint32_t b : bytes)
        if (b > 0xFF) return false;
    if (sr > 0xFFFF || odometer < OdometerLow || odometer > OdometerHigh) return false;
    if (g_snapshotTrial) return true;

    for (int i = 0; i < 8; ++i) {
        g_cpu.d[i] = d[i];
        g_cpu.a[i] = a[i];
    }
    g_cpu.stopAndPending = static_cast<uint8_t>(bytes[0]);
    for (int i = 0; i < 7; ++i) g_cpu.levelVectors[i] = static_cast<uint8_t>(bytes[i + 1]);
    g_cpu.otherStackPointer = otherStack;
    g_cpu.pc = pc;
    g_cpu.odometer = odometer;
    g_cpu.sr = static_cast<uint16_t>(sr);
    g_breakpointCount = static_cast<int32_t>(count < BreakpointCapacity ? count : BreakpointCapacity);
    for (int32_t i = 0; i < g_breakpointCount; ++i) g_breakpoints[i] = breakpoints[i];

    // The region set follows the restored S bit; the words prefetched for
    // the old PC are not those at the new one.
    g_cpu.currentRegions = (g_cpu.sr & 0x2000) ? g_cpu.supervisorRegions : g_cpu.userRegions;
    if (g_cpu.currentRegions.fetch) {
        const uint8_t busErrorPending = g_cpuBusErrorPending;
        Cpu::RebasePc(g_cpu.pc);
        g_cpuBusErrorPending = busErrorPending;  // the next slice's own re-base decides
    }
    g_cpuPrefetchAddress = g_cpuRun.hostPc ^ 1;
    return true;
}
