// MFP 68901 timers and registers, driven through the chip's own functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/test_dir.h"
#include "machine/io_registers.h"
#include "machine/mfp.h"
#include "snapshot/snapshot_stream.h"

namespace {

// Writes a body with `write` into a scratch file and opens it for reading.
void WriteThenOpen(SnapshotStream& in, const std::function<void(SnapshotStream&)>& write) {
    const std::string path = TestDir::File("timers.mfp");
    SnapshotStream out;
    ASSERT_TRUE(out.Open(path.c_str(), true));
    write(out);
    ASSERT_TRUE(out.Close());
    ASSERT_TRUE(in.Open(path.c_str(), false));
}

class MfpTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mfp68901::Reset();
        for (MfpTimer& t : g_mfpTimers) t.hitZero = 0;
    }
    static uint8_t Reg(int o) { return g_mfpRegs[o]; }
    static void Write(int o, uint32_t v, int32_t cycle = 0) { Mfp68901::WriteRegister(0xfffa00 + o, v, cycle); }
    static uint32_t Read(int o, int32_t cycle = 0) { return Mfp68901::ReadRegister(0xfffa00 + o, cycle); }
};

TEST_F(MfpTimerTest, TimerCDivide64Data192ReachesTheFourCycleMinimum) {
    Write(MfpReg::Tcdr, 192);
    Write(MfpReg::Tcdcr, 0x50, 0);  // timer C, divisor 64
    EXPECT_EQ(MfpTimer::NextEvent(2, 0), 40106);
    Mfp68901::AdvanceTimers(40106);
    EXPECT_EQ(g_mfpTimers[2].counter, 1);
    EXPECT_EQ(g_mfpTimers[2].remainder, 2003008);
    EXPECT_EQ(MfpTimer::NextEvent(2, 40106), 40110);
    // One cycle later the underflow reloads the counter and latches IPRB bit 5.
    Mfp68901::AdvanceTimers(40107);
    EXPECT_EQ(g_mfpTimers[2].counter, 192);
    EXPECT_EQ(Reg(MfpReg::Iprb) & 0x20, 0x20);
}

// Switching a running timer to a faster prescaler keeps the units counted
// toward the slower tick; with one tick left they may pass the new tick.
TEST_F(MfpTimerTest, RemainderFromASlowerPrescalerMakesTheUnderflowDue) {
    Write(MfpReg::Tadr, 2);
    Write(MfpReg::Tacr, 7, 0);     // divisor 200: 6266600 units per tick
    Write(MfpReg::Tacr, 1, 1000);  // divisor 4, after 1 tick and 3333400 units
    ASSERT_EQ(g_mfpTimers[0].counter, 1);
    ASSERT_EQ(g_mfpTimers[0].remainder, 1000 * 9600 - 6266600);
    EXPECT_EQ(MfpTimer::NextEvent(0, 1000), 1004);
}

TEST_F(MfpTimerTest, DataZeroMeansTwoHundredFiftySixTicks) {
    Write(MfpReg::Tadr, 0);
    EXPECT_EQ(g_mfpTimers[0].reload, 256);
    EXPECT_EQ(Read(MfpReg::Tadr), 0u);  // a stopped timer loaded with 0 reads 0
    Write(MfpReg::Tacr, 1);             // divisor 4: 125332 units per tick
    EXPECT_EQ(MfpTimer::NextEvent(0, 100), 100 + 125332 * 256 / 9600);
}

TEST_F(MfpTimerTest, StoppedOnTheZeroTickReadsZeroElsewhereKeepsItsCount) {
    // Divisor 4 with data 3: 3 ticks are 375996 units = 39.1662 cycles.
    Write(MfpReg::Tadr, 3);
    Write(MfpReg::Tacr, 1, 0);
    Mfp68901::AdvanceTimers(40);  // 3 ticks have passed: the counter hit 0 and reloaded
    EXPECT_EQ(g_mfpTimers[0].hitZero, 1);
    Write(MfpReg::Tacr, 0, 40);
    EXPECT_EQ(Read(MfpReg::Tadr, 40), 0u);

    Write(MfpReg::Tbdr, 10);
    Write(MfpReg::Tbcr, 1, 100);
    Write(MfpReg::Tbcr, 0, 100 + 27);  // 27 cycles = 2 ticks
    EXPECT_EQ(Read(MfpReg::Tbdr, 200), 8u);
}

TEST_F(MfpTimerTest, UnderflowWhileDisabledIsNotMadeUpLater) {
    Write(MfpReg::Iera, 0x00);
    Write(MfpReg::Tadr, 1);
    Write(MfpReg::Tacr, 1, 0);
    Mfp68901::AdvanceTimers(100);
    EXPECT_EQ(Reg(MfpReg::Ipra) & 0x20, 0);
    Write(MfpReg::Iera, 0x20, 100);
    EXPECT_EQ(Reg(MfpReg::Ipra) & 0x20, 0);
}

TEST_F(MfpTimerTest, DisablingATimerClearsItsPendingBitButNotTheSerialOrFloppyChannel) {
    g_mfpRegs[MfpReg::Ipra] = 0x21;  // timers A and B pending
    g_mfpRegs[MfpReg::Iprb] = 0xF0;  // floppy, serial, timer C, timer D pending
    Write(MfpReg::Iera, 0xDE);       // disable timers A (0x20) and B (0x01)
    EXPECT_EQ(Reg(MfpReg::Ipra), 0x00);
    Write(MfpReg::Ierb, 0x00);
    EXPECT_EQ(Reg(MfpReg::Iprb), 0xC0);
}

TEST_F(MfpTimerTest, PendingAndInServiceWritesOnlyClearBits) {
    g_mfpRegs[MfpReg::Ipra] = 0x21;
    Write(MfpReg::Ipra, 0xFE);
    EXPECT_EQ(Reg(MfpReg::Ipra), 0x20);
    Write(MfpReg::Ipra, 0xFF);
    EXPECT_EQ(Reg(MfpReg::Ipra), 0x20);
    g_mfpRegs[MfpReg::Isrb] = 0x30;
    Write(MfpReg::Isrb, 0xEF);
    EXPECT_EQ(Reg(MfpReg::Isrb), 0x20);
}

TEST_F(MfpTimerTest, VectorRegisterBit3ClearEndsEveryInService) {
    g_mfpRegs[MfpReg::Isra] = 0x21;
    g_mfpRegs[MfpReg::Isrb] = 0x30;
    Write(MfpReg::Vr, 0x48);
    EXPECT_EQ(Reg(MfpReg::Isra), 0x21);
    EXPECT_EQ(Reg(MfpReg::Isrb), 0x30);
    Write(MfpReg::Vr, 0x40);
    EXPECT_EQ(Reg(MfpReg::Isra), 0);
    EXPECT_EQ(Reg(MfpReg::Isrb), 0);
    EXPECT_EQ(Reg(MfpReg::Vr), 0x40);
}

TEST_F(MfpTimerTest, AcknowledgeMovesPendingToInServiceOnlyInSoftwareEndMode) {
    g_mfpRegs[MfpReg::Ipra] = 0x01;
    Mfp68901::AcknowledgeTimer(1);
    EXPECT_EQ(Reg(MfpReg::Ipra), 0);
    EXPECT_EQ(Reg(MfpReg::Isra), 0x01);
    g_mfpRegs[MfpReg::Vr] = 0x40;
    g_mfpRegs[MfpReg::Iprb] = 0x10;
    Mfp68901::AcknowledgeTimer(3);
    EXPECT_EQ(Reg(MfpReg::Iprb), 0);
    EXPECT_EQ(Reg(MfpReg::Isrb), 0);
}

TEST_F(MfpTimerTest, EventCountModeCountsAndHasNoNextEvent) {
    Write(MfpReg::Tbdr, 2);
    Write(MfpReg::Tbcr, 8);
    EXPECT_EQ(MfpTimer::NextEvent(1, 0), 0x7FFFFFFF);
    MfpTimer::CountEvent(1);
    EXPECT_EQ(Reg(MfpReg::Ipra) & 0x01, 0);
    MfpTimer::CountEvent(1);
    EXPECT_EQ(Reg(MfpReg::Ipra) & 0x01, 0x01);
    EXPECT_EQ(g_mfpTimers[1].counter, 2);
    // Not in event-count mode: an event changes nothing.
    MfpTimer::CountEvent(0);
    EXPECT_EQ(g_mfpTimers[0].counter, 255);
}

TEST_F(MfpTimerTest, TimersCAndDTakeThreeBitDelayModes) {
    Write(MfpReg::Tcdcr, 0x88);  // bit 7 and bit 3 alone: no timer runs
    EXPECT_EQ(g_mfpTimers[2].control, 0);
    EXPECT_EQ(g_mfpTimers[3].control, 0);
    Write(MfpReg::Tcdcr, 0xFF);
    EXPECT_EQ(g_mfpTimers[2].control, 7);
    EXPECT_EQ(g_mfpTimers[3].control, 7);
}

// An advance over a long span lands where ticking one step at a time would:
// no underflow, exactly one, and many (reload 1, small and 256 reloads).
TEST_F(MfpTimerTest, LongAdvancesMatchTickByTickCounting) {
    struct Case {
        uint32_t data;
        int32_t cycles;
    };
    const Case cases[] = {{3, 39},   {3, 40},   {3, 53},     {5, 90},    {3, 80},
                          {1, 5000}, {7, 1234}, {0, 150000}, {200, 100}, {2, 159999}};
    for (const Case& c : cases) {
        Mfp68901::Reset();
        Write(MfpReg::Iera, 0x20);  // timer A enabled: an underflow latches its pending bit
        Write(MfpReg::Tadr, c.data);
        Write(MfpReg::Tacr, 1, 0);  // divisor 4: 125332 units per tick
        Mfp68901::AdvanceTimers(c.cycles);
        const int32_t reload = c.data == 0 ? 256 : static_cast<int32_t>(c.data);
        const int64_t ticks = int64_t{c.cycles} * MfpTimeUnitsPerCycle / 125332;
        int32_t counter = reload;
        bool underflow = false;
        for (int64_t i = 0; i < ticks; ++i) {
            if (--counter == 0) {
                counter = reload;
                underflow = true;
            }
        }
        EXPECT_EQ(g_mfpTimers[0].counter, counter) << c.data << " over " << c.cycles;
        EXPECT_EQ(g_mfpTimers[0].remainder, int64_t{c.cycles} * MfpTimeUnitsPerCycle % 125332) << c.data;
        EXPECT_EQ((Reg(MfpReg::Ipra) & 0x20) != 0, underflow) << c.data << " over " << c.cycles;
    }
}

TEST_F(MfpTimerTest, TimeRunningBackwardsCountsAsOneFrameLater) {
    Write(MfpReg::Tadr, 200);
    Write(MfpReg::Tacr, 7, 160000);  // divisor 200: 6266600 units per tick
    // 1000 cycles later, across the frame end: 9600000 units, one tick.
    Mfp68901::AdvanceTimers(160000 + 1000 - 160256);
    EXPECT_EQ(g_mfpTimers[0].counter, 199);
    EXPECT_EQ(g_mfpTimers[0].remainder, 9600000 - 6266600);
    // A cycle past the frame's length is the same MFP time as the rebased one.
    EXPECT_EQ(Mfp68901::TimeOfCycle(160256 + 44), Mfp68901::TimeOfCycle(44));
}

TEST_F(MfpTimerTest, RegisterReadsOfFreeOffsetsAndGpip) {
    g_mfpRegs[MfpReg::Gpip] = 0x00;
    EXPECT_EQ(Read(MfpReg::Gpip), 0x80u);
    Write(MfpReg::Gpip, 0x30);
    EXPECT_EQ(Reg(MfpReg::Gpip), 0x30);
    for (int o : {0x00, 0x02, 0x16, 0x30, 0x31, 0x3f, 0xff}) EXPECT_EQ(Read(o), 0xFFu) << o;
    EXPECT_EQ(Mfp68901::ReadWord(0xfffa16, 0), 0xFF08u);
    EXPECT_EQ(Mfp68901::ReadWord(0xfffa30, 0), 0xFFFFu);
}

TEST_F(MfpTimerTest, ResetKeepsPortDataAndSerialBytes) {
    g_mfpRegs[MfpReg::Gpip] = 0x12;
    g_mfpRegs[MfpReg::Tadr] = 0x34;
    g_mfpRegs[MfpReg::Udr] = 0x56;
    g_mfpRegs[MfpReg::Ipra] = 0xFF;
    g_mfpTimers[0].hitZero = 1;
    Mfp68901::Reset();
    EXPECT_EQ(Reg(MfpReg::Gpip), 0x12);
    EXPECT_EQ(Reg(MfpReg::Tadr), 0x34);
    EXPECT_EQ(Reg(MfpReg::Udr), 0x56);
    EXPECT_EQ(Reg(MfpReg::Ipra), 0);
    EXPECT_EQ(Reg(MfpReg::Iera), 0xFF);
    EXPECT_EQ(Reg(MfpReg::Vr), 0x08);
    EXPECT_EQ(g_mfpTimers[0].counter, 255);
    EXPECT_EQ(g_mfpTimers[0].hitZero, 1);
}

// The timer body of the "MFP!" chunk.
TEST_F(MfpTimerTest, TimerBodyRoundTripsInEightyFourBytes) {
    Write(MfpReg::Tadr, 17);
    Write(MfpReg::Tacr, 3, 0);
    Write(MfpReg::Tcdr, 99);
    Write(MfpReg::Tcdcr, 0x05, 0);
    Mfp68901::AdvanceTimers(12345);
    MfpTimer saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = g_mfpTimers[i];

    SnapshotStream stream;
    WriteThenOpen(stream, [](SnapshotStream& out) { ASSERT_TRUE(Mfp68901::SerializeTimers(out, true)); });
    EXPECT_EQ(stream.Remaining(), Mfp68901::TimerBodyBytes);
    Mfp68901::Reset();
    ASSERT_TRUE(Mfp68901::SerializeTimers(stream, false));
    EXPECT_EQ(stream.Remaining(), 0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g_mfpTimers[i].control, saved[i].control) << i;
        EXPECT_EQ(g_mfpTimers[i].counter, saved[i].counter) << i;
        EXPECT_EQ(g_mfpTimers[i].reload, saved[i].reload) << i;
        EXPECT_EQ(g_mfpTimers[i].lastUpdate, saved[i].lastUpdate) << i;
        EXPECT_EQ(g_mfpTimers[i].remainder, saved[i].remainder) << i;
    }
}

TEST_F(MfpTimerTest, TimerBodyOfAnotherVersionIsRefusedUnchanged) {
    SnapshotStream stream;
    WriteThenOpen(stream, [](SnapshotStream& out) {
        SnapshotStream::WriteU32(out, 2);
        for (int i = 0; i < 20; ++i) SnapshotStream::WriteU32(out, 0);
    });
    EXPECT_FALSE(Mfp68901::SerializeTimers(stream, false));
    EXPECT_EQ(stream.Position(), 4u);
    EXPECT_EQ(g_mfpTimers[0].counter, 255);
}

// A loaded body can hold anything; the emulator must keep running, with every
// advance finite and every answer in range.
TEST_F(MfpTimerTest, HostileTimerBodyKeepsTimersBounded) {
    const uint32_t hostile[][5] = {
        // control, counter, reload, lastUpdate, remainder
        {0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
        {1, 0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF},
        {7, 0x80000000, 0xFFFFFFFF, 0x80000000, 6266600},
        {9, 1000000, 100000, 1538457600, 0},
    };
    SnapshotStream stream;
    WriteThenOpen(stream, [&](SnapshotStream& out) {
        SnapshotStream::WriteU32(out, 1);
        for (const auto& t : hostile)
            for (uint32_t v : t) SnapshotStream::WriteU32(out, v);
    });
    ASSERT_TRUE(Mfp68901::SerializeTimers(stream, false));
    for (int32_t cycle = 0; cycle < 3 * 160256; cycle += 997) {
        Mfp68901::AdvanceTimers(cycle % 160256);
        for (int i = 0; i < 4; ++i) {
            const MfpTimer& t = g_mfpTimers[i];
            ASSERT_GE(t.counter, 1) << i;
            ASSERT_LE(t.counter, 256) << i;
            ASSERT_GE(t.reload, 1) << i;
            ASSERT_LE(t.reload, 256) << i;
            const int32_t next = MfpTimer::NextEvent(i, cycle % 160256);
            ASSERT_GE(next, cycle % 160256 + 4) << i;
        }
    }
    // A truncated body reads zeros, which must be bounded as well.
    SnapshotStream shortStream;
    WriteThenOpen(shortStream, [](SnapshotStream& out) { SnapshotStream::WriteU32(out, 1); });
    ASSERT_TRUE(Mfp68901::SerializeTimers(shortStream, false));
    Mfp68901::AdvanceTimers(5000);
    for (const MfpTimer& t : g_mfpTimers) EXPECT_EQ(t.reload, 256);
}

}  // namespace
