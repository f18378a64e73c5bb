// The MFP notes the slice ends the scheduler allows it to, instead of
// advancing every timer there: a scripted run of slice ends, register writes,
// counter reads and input events, made once with that allowed and once
// without, must show the same counters, pending bits, next events and saved
// timers at every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "snapshot/snapshot_stream.h"

namespace {

using namespace MfpReg;

constexpr int32_t FrameCycles = 160256;
constexpr int DataRegs[4] = {Tadr, Tbdr, Tcdr, Tddr};

void Write(int o, uint32_t v, int32_t cycle) { Mfp68901::WriteRegister(0xfffa00 + o, v, cycle); }
uint32_t Read(int o, int32_t cycle) { return Mfp68901::ReadRegister(0xfffa00 + o, cycle); }

struct Script {
    uint32_t seed;
    int steps;
    // Out of every 100 steps: slice ends below `sliceEnds`, then reads below
    // `reads`, then writes below `writes`, the rest input events.
    uint32_t sliceEnds, reads, writes;
    int32_t longestSlice;  // in 4-cycle units
};

// Everything a run showed, in order.
std::vector<int64_t> RunScript(const Script& script, bool allowDeferring) {
    Mfp68901::Reset();
    for (MfpTimer& t : g_mfpTimers) t.hitZero = 0;
    uint32_t x = script.seed;
    auto random = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    std::vector<int64_t> seen;
    // Timers that underflow within a few slices: A /4 data 3 (39 cycles), B
    // /10 data 20, C /64 data 5, D /4 data 1 (13 cycles) with its channel off.
    Write(Tadr, 3, 0);
    Write(Tacr, 1, 0);
    Write(Tbdr, 20, 0);
    Write(Tbcr, 2, 0);
    Write(Tcdr, 5, 0);
    Write(Tddr, 1, 0);
    Write(Tcdcr, 0x51, 0);
    Write(Iera, 0x21, 0);
    Write(Ierb, 0x20, 0);
    int32_t cycle = 0;
    for (int step = 0; step < script.steps; ++step) {
        const uint32_t what = random(100);
        if (what < script.sliceEnds) {
            // A slice end; some at the cycle of the one before (a call that
            // raised an interrupt), some after a stopped processor's long
            // slice that ran over another boundary.
            const int32_t start = cycle;
            if (random(10) != 0) cycle += 4 * (1 + static_cast<int32_t>(random(script.longestSlice)));
            if (cycle > start + 8 && random(8) == 0)
                Mfp68901::NoteSkippedBoundary(start + 4 * static_cast<int32_t>(random((cycle - start) / 4)), cycle);
            if (allowDeferring) Mfp68901::AllowDeferredAdvance();
            Mfp68901::AdvanceTimers(cycle);
            // The scheduler asks the enabled timers for their next event.
            for (int i = 0; i < 4; ++i) {
                const MfpTimer& t = g_mfpTimers[i];
                if ((g_mfpRegs[t.enableRegOffset] & t.bitMask) != 0 || random(20) == 0)
                    seen.push_back(MfpTimer::NextEvent(i, cycle));
            }
            seen.push_back(g_mfpRegs[Ipra]);
            seen.push_back(g_mfpRegs[Iprb]);
            if (cycle >= FrameCycles) cycle -= FrameCycles;  // the frame's end rebases the cycles
        } else if (what < script.reads) {
            // A counter read inside the slice that runs now, or, now and then,
            // at a cycle the next slice end does not reach.
            const int i = static_cast<int>(random(4));
            seen.push_back(Read(DataRegs[i], cycle + static_cast<int32_t>(random(40))));
        } else if (what < script.writes) {
            const int32_t at = cycle + static_cast<int32_t>(random(20));
            switch (random(7)) {
                case 0: Write(Iera, random(2) ? 0x21 : (random(2) ? 0x20 : 0x01), at); break;
                case 1: Write(Ierb, random(4) << 4, at); break;
                case 2: Write(Tacr, random(3) == 0 ? random(16) : 1 + random(2), at); break;
                case 3: Write(Tbcr, random(4) == 0 ? 8 : random(4), at); break;
                case 4: Write(Tcdcr, random(8) << 4 | random(3), at); break;
                case 5: Write(DataRegs[random(4)], random(4) == 0 ? random(256) : 1 + random(6), at); break;
                default: Write(random(2) ? Ipra : Iprb, 0, at); break;
            }
        } else {
            MfpTimer::CountEvent(static_cast<int>(random(2)));
        }
    }
    std::vector<uint8_t> saved;
    SnapshotStream stream;
    EXPECT_TRUE(stream.OpenMemory(&saved, true));
    EXPECT_TRUE(SaveMfpChunk(stream));
    for (uint8_t b : saved) seen.push_back(b);
    for (const MfpTimer& t : g_mfpTimers) seen.push_back(t.hitZero);
    return seen;
}

TEST(MfpDeferredAdvances, NotedSliceEndsGiveWhatAdvancingAtEachGives) {
    const Script scripts[] = {
        // Mostly slice ends, short and long, and a read now and then.
        {1, 60000, 85, 95, 98, 150},
        // Reads and writes among short slices.
        {2, 60000, 50, 75, 92, 30},
        // Long slices over several underflows of every timer.
        {3, 40000, 80, 90, 96, 2000},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.seed);
        const std::vector<int64_t> each = RunScript(s, false);
        const std::vector<int64_t> noted = RunScript(s, true);
        ASSERT_EQ(each.size(), noted.size());
        for (size_t i = 0; i < each.size(); ++i) ASSERT_EQ(each[i], noted[i]) << "value " << i << " of " << each.size();
    }
    Mfp68901::Reset();
}

}  // namespace
