// STE DMA sound: playback modes, the frame counter, Timer A, the Microwire
// volume, the event list and its bound, and the "DAC!" body.
#include <gtest/gtest.h>

#include <vector>

#include "config/settings.h"
#include "machine/io_bus.h"
#include "machine/io_registers.h"
#include "machine/memory.h"
#include "machine/mfp.h"
#include "machine/scheduler.h"
#include "snapshot/snapshot_registry.h"
#include "snapshot/snapshot_stream.h"
#include "sound/audio_mixer.h"
#include "sound/dma_sound.h"
#include "tests/snapshot/scratch_file.h"
#include "tests/sound/sound_measure.h"

namespace {

// Writes the emulated STE sound registers through IoBus at chosen cycles, then lets DmaSound run
// the frame and compares the samples, register image, volumes and Timer A with values worked out
// by hand. A write changes the register image at once but reaches the engine as a logged event at
// its cycle. RunFrame, or a read that catches the engine up, consumes those events. Tests that
// span several frames call StartFrame between them, because the log, the samples and the volumes
// are globals shared by all the tests here.
constexpr uint32_t Page = 0xff8900;

class DmaSoundTest : public ::testing::Test {
protected:
    // Saves Machine and Timer A before changing them, since both are globals that outlive the
    // test. Timer A starts at 200 in event-count mode, so each end of a DMA pass takes one off it.
    void SetUp() override {
        ASSERT_TRUE(AllocateEmulatedMemory());
        savedMachine = Machine;
        Machine = 1;
        g_dmaSoundRegs.fill(0);
        g_dmaSound = {};
        g_dmaVolumeLeft = g_dmaVolumeRight = 256;
        DmaSound::Reset();
        DmaSound::StartFrame();
        timerA = g_mfpTimers[0];
        g_mfpTimers[0].control = 8;  // event count
        g_mfpTimers[0].counter = g_mfpTimers[0].reload = 200;
    }
    // Restarts the event list as well as clearing the engine, so that no record logged here is
    // replayed by a later test.
    void TearDown() override {
        g_mfpTimers[0] = timerA;
        Machine = savedMachine;
        g_dmaSound = {};
        TimedEvents::RestartDmaSoundList();
    }

    // Emulated RAM holds the two bytes of each 16-bit word swapped, so the byte at an even address
    // lies one higher in g_ramBase and the byte at an odd address one lower.
    static void Poke(uint32_t address, int8_t v) { g_ramBase[address ^ 1] = static_cast<uint8_t>(v); }
    static void WriteByte(int offset, uint32_t v, int32_t cycle) { IoBus::WriteByte(Page + offset, v, nullptr, cycle); }
    static void WriteWord(int offset, uint32_t v, int32_t cycle) { IoBus::WriteWord(Page + offset, v, nullptr, cycle); }
    // Each address goes in as three bytes, high, middle, low, at odd offsets: start at 03, 05, 07
    // and end at 0f, 11, 13. For example 0x010100 is written as 01, 01, 00. The end address is
    // exclusive: 0x010000 to 0x010100 plays 256 bytes.
    static void SetFrame(uint32_t start, uint32_t end, int32_t cycle = 0) {
        for (int i = 0; i < 3; ++i) {
            WriteByte(0x03 + 2 * i, (start >> (16 - 8 * i)) & 0xFF, cycle);
            WriteByte(0x0f + 2 * i, (end >> (16 - 8 * i)) & 0xFF, cycle);
        }
    }
    // Reads the high, middle and low bytes at one and the same cycle, so the counter can't move
    // between them. The reads also run the engine up to that cycle.
    static uint32_t Counter(int32_t cycle) {
        uint32_t a = 0;
        for (int o : {0x09, 0x0b, 0x0d}) a = (a << 8) | (IoBus::ReadByte(Page + o, nullptr, cycle) & 0xFF);
        return a;
    }
    // Holds only for fewer than 200 events, before the counter reaches its reload.
    static int TimerAEvents() { return 200 - g_mfpTimers[0].counter; }
    static std::vector<int32_t> Left() {
        std::vector<int32_t> v;
        for (int i = 0; i < g_dmaSound.sampleCount; ++i) v.push_back(g_dmaSound.samples[i][0]);
        return v;
    }

    MfpTimer timerA{};
    int32_t savedMachine = 0;
};

// At 160 cycles a sample, a frame of 160256 cycles yields 1001 samples, and those after the 256th
// are silence. A mono byte is scaled by 128 at full volume, so -128 gives -16384. At the end the
// play bit clears itself and the counter shows the start address again.
TEST_F(DmaSoundTest, MonoOncePlays256SamplesAndStops) {
    for (int i = 0; i < 256; ++i) Poke(0x010000 + i, static_cast<int8_t>(i - 128));
    SetFrame(0x010000, 0x010100);
    WriteByte(0x21, 0x83, 0);  // mono, rate 3
    WriteByte(0x01, 0x01, 0);  // play once
    DmaSound::RunFrame();
    const auto left = Left();
    ASSERT_EQ(left.size(), 1001u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(left[i], (i - 128) * 128) << i;
    for (int i = 256; i < 1001; ++i) ASSERT_EQ(left[i], 0) << i;
    EXPECT_EQ(g_dmaSoundRegs[0x01] & 1, 0);
    EXPECT_EQ(Counter(CyclesPerFrame), 0x010000u);
    EXPECT_EQ(TimerAEvents(), 1);
}

TEST_F(DmaSoundTest, StereoLoopRestartsFromTheStartEveryPass) {
    // Even bytes are the left channel and odd ones the right. Bytes 6 and 7 hold 3 and -3, which
    // makes pair k equal to k and -k.
    for (int i = 0; i < 256; ++i) Poke(0x020000 + i, static_cast<int8_t>(i & 1 ? -i / 2 : i / 2));
    SetFrame(0x020000, 0x020100);
    WriteByte(0x21, 0x03, 0);
    WriteByte(0x01, 0x03, 0);  // play, loop
    DmaSound::RunFrame();
    ASSERT_EQ(g_dmaSound.sampleCount, 1001);
    for (int i = 0; i < 1001; ++i) {
        const int k = i % 128;
        // A stereo byte is scaled by 256, twice the mono factor. The 256 bytes make 128 pairs, so
        // the pattern repeats after 128 samples.
        ASSERT_EQ(g_dmaSound.samples[i][0], k * 256) << i;
        ASSERT_EQ(g_dmaSound.samples[i][1], -k * 256) << i;
    }
    // Seven passes end within the frame, at 896 samples; the eighth is still playing, so the play
    // bit stays set.
    EXPECT_EQ(TimerAEvents(), 1001 / 128);
    EXPECT_EQ(g_dmaSoundRegs[0x01] & 1, 1);
}

// The start address is latched: a write while playing takes effect at the
// next pass.
TEST_F(DmaSoundTest, StartWrittenWhilePlayingWaitsForTheNextPass) {
    for (int i = 0; i < 16; ++i) Poke(0x030000 + i, 10), Poke(0x040000 + i, 20);
    SetFrame(0x030000, 0x030010);
    WriteByte(0x21, 0x83, 0);
    WriteByte(0x01, 0x03, 0);
    // Cycle 802 falls in the first pass, which lasts 16 samples or 2560 cycles. Only the start
    // changes, so the second pass begins above the end address and runs on past the 16 bytes
    // filled here; the checks stop at sample 31 for that reason.
    for (int i = 0; i < 3; ++i) WriteByte(0x03 + 2 * i, (0x040000 >> (16 - 8 * i)) & 0xFF, 160 * 5 + 2);
    DmaSound::RunFrame();
    const auto left = Left();
    EXPECT_EQ(left[15], 10 * 128);
    EXPECT_EQ(left[16], 20 * 128);
    EXPECT_EQ(left[31], 20 * 128);
}

TEST_F(DmaSoundTest, CounterReadsFollowTheEngineAtTheReadsCycle) {
    SetFrame(0x010000, 0x018000);
    WriteByte(0x21, 0x83, 0);
    WriteByte(0x01, 0x01, 0);
    // The counter moves on one byte per 160 cycles in mono but reads as an even address. At cycle
    // 159 nothing has been fetched; at 160 * 301 the engine is 301 (0x12D) bytes in and the read
    // gives 0x12C.
    const struct {
        int32_t cycle;
        uint32_t counter;
    } reads[] = {{159, 0x010000}, {320, 0x010002}, {160 * 50 + 3, 0x010032}, {160 * 301, 0x01012C}};
    for (const auto& r : reads) EXPECT_EQ(Counter(r.cycle), r.counter) << r.cycle;
    EXPECT_EQ(IoBus::ReadWord(Page + 0x22, nullptr, 50000) & 0xFFFF, 0u);
    // The even byte of the word reads as 0xFF; the odd one is the counter's high byte, 0x01.
    EXPECT_EQ(IoBus::ReadWord(Page + 0x08, nullptr, 50000) & 0xFFFF, 0xFF01u);
}

// A write logged after a read ran the engine past the previous record takes
// effect at its own cycle, though the register image shows it at once.
TEST_F(DmaSoundTest, AWriteAfterACatchUpLandsAtItsCycle) {
    for (int i = 0; i < 0x100; ++i) Poke(0x010000 + i, 50);
    SetFrame(0x010000, 0x010100);
    WriteByte(0x21, 0x83, 0);
    WriteByte(0x01, 0x01, 0);
    // The value is not needed; the read is made to bring the engine to cycle 1000 before the stop
    // is logged.
    Counter(1000);
    WriteByte(0x01, 0x00, 1500);  // stop
    EXPECT_EQ(g_dmaSoundRegs[0x01], 0);
    DmaSound::RunFrame();
    const auto left = Left();
    EXPECT_EQ(left[8], 50 * 128);  // fetched at cycle 1440
    EXPECT_EQ(left[9], 0);         // at 1600, after the stop
}

// The expected counts are whole periods in a frame: 130, 250, 500 and 1001. The 64 KB buffer is
// longer than any of these, so the count is never cut short by the end address.
TEST_F(DmaSoundTest, RatesAndThePeriodAfterReset) {
    const struct {
        const char* name;
        int mode;
        bool writeMode;
        int samples;
    } cases[] = {
        {"rate 0: 1227 cycles", 0x80, true, 160256 / 1227},
        {"rate 1: 640", 0x81, true, 160256 / 640},
        {"rate 2: 320", 0x82, true, 160256 / 320},
        {"rate 3: 160", 0x83, true, 1001},
        {"no mode write after reset: 160", 0x80, false, 1001},
    };
    for (const auto& c : cases) {
        DmaSound::Reset();
        DmaSound::StartFrame();
        SetFrame(0x010000, 0x020000);
        if (c.writeMode) WriteByte(0x21, static_cast<uint32_t>(c.mode), 0);
        WriteByte(0x01, 0x01, 0);
        DmaSound::RunFrame();
        EXPECT_EQ(g_dmaSound.sampleCount, c.samples) << c.name;
    }
}

// An end below the start plays through memory and wraps at 4 MB.
TEST_F(DmaSoundTest, TheCounterWrapsAt4MB) {
    // From 0x3FFF00 there are 256 bytes up to 4 MB, so sample 256 comes from address 0 and sample
    // 271 from 0x0F. The end at 0x10 is met once, after the wrap, and gives the single Timer A
    // event.
    Poke(0x000000, 77);
    Poke(0x00000F, 33);
    SetFrame(0x3FFF00, 0x000010);
    WriteByte(0x21, 0x83, 0);
    WriteByte(0x01, 0x01, 0);
    DmaSound::RunFrame();
    const auto left = Left();
    EXPECT_EQ(left[256], 77 * 128);
    EXPECT_EQ(left[271], 33 * 128);  // the last byte before the end
    EXPECT_EQ(left[272], 0);
    EXPECT_EQ(TimerAEvents(), 1);
}

TEST_F(DmaSoundTest, MicrowireVolumeCommands) {
    // The low six bits are the volume step, and the listed results fit min(step, 20) * 128 / 20,
    // rounded down: 0x054A has step 10 and gives 64, 0x0553 has 19 and gives 121, and 0x055F has
    // 31, held at 20, and gives 128. The 0x054x and 0x055x words set the left side, 0x050x and
    // 0x051x the right. 0x0400 changes neither.
    const struct {
        uint32_t word;
        int32_t left, right;
    } cases[] = {
        {0x054A, 64, 256},  {0x0514, 256, 128}, {0x0400, 256, 256}, {0x0540, 0, 256},
        {0x055F, 128, 256}, {0x0501, 256, 6},   {0x0553, 121, 256},
    };
    for (const auto& c : cases) {
        // Both sides go back to 256 so that a side the command must not touch can be told from one
        // it set.
        g_dmaVolumeLeft = g_dmaVolumeRight = 256;
        DmaSound::StartFrame();
        WriteWord(0x24, 0x07FF, 10);
        WriteWord(0x22, c.word, 20);
        DmaSound::RunFrame();
        EXPECT_EQ(g_dmaVolumeLeft, c.left) << std::hex << c.word;
        EXPECT_EQ(g_dmaVolumeRight, c.right) << std::hex << c.word;
        EXPECT_EQ(g_dmaSoundRegs[0x24], 0x07);
    }
    // A byte write of the data word's low half clears its high half.
    DmaSound::StartFrame();
    WriteByte(0x23, 0x14, 30);
    DmaSound::RunFrame();
    EXPECT_EQ(g_dmaSoundRegs[0x22], 0);
    EXPECT_EQ(g_dmaSoundRegs[0x23], 0x14);
}

// More writes than the list holds: records are dropped, the image is right,
// the list still ends, and the frame runs.
TEST_F(DmaSoundTest, AFullListDropsRecords) {
    const int writes = DmaSoundEventCapacity + 50;
    for (int i = 0; i < writes; ++i) WriteByte(0x05, static_cast<uint32_t>(i & 0xFF), i * 4);
    EXPECT_EQ(g_dmaSoundEventWrite, g_dmaSoundEvents + DmaSoundEventCapacity);
    EXPECT_EQ(g_dmaSoundRegs[0x05], (writes - 1) & 0xFF);
    // The end mark sits one past the last record, so the array needs room for one entry more than
    // the capacity.
    EXPECT_EQ(g_dmaSoundEvents[DmaSoundEventCapacity].delta, DmaSoundListEnd);
    DmaSound::RunFrame();
    // The engine sees only the records that were kept, so its start address has the middle byte of
    // the last stored write, while the register image above has that of the last write made.
    EXPECT_EQ(g_dmaSound.frameStart, ((DmaSoundEventCapacity - 1) & 0xFF) << 8);
}

// A 100-byte loop of +100 and -100 at the 160-cycle period: 1001 samples a
// frame spread over the frame's 882 output samples.
TEST_F(DmaSoundTest, ALoopSoundsAtItsFrequencyInTheMix) {
    for (int i = 0; i < 100; ++i) Poke(0x010000 + i, i < 50 ? 100 : -100);
    SetFrame(0x010000, 0x010064);
    WriteByte(0x21, 0x83, 0);
    WriteByte(0x01, 0x03, 0);
    // The mixer settings are globals. The YM2149, disk sound and low-pass filter are turned off so
    // that the output is the DMA sound alone, and all five are put back before the checks.
    const int32_t saved[] = {YMSound, DiskSound, bDacSound, bLowPass, bSoundStereo};
    YMSound = DiskSound = bLowPass = 0;
    bDacSound = bSoundStereo = 1;
    std::vector<int16_t> out;
    for (int frame = 0; frame < 50; ++frame) {
        // The order matters: the engine fills the frame's samples, the mixer reads them, and only
        // then does StartFrame open the next frame.
        DmaSound::RunFrame();
        AudioMixer::MixFrame(882);
        out.insert(out.end(), g_mixOutput, g_mixOutput + 2 * 882);
        DmaSound::StartFrame();
    }
    YMSound = saved[0], DiskSound = saved[1], bDacSound = saved[2], bLowPass = saved[3], bSoundStereo = saved[4];
    // Fifty frames of 882 make 44100 output samples, one second, in which 50050 DMA bytes pass at
    // 100 a period: 500.5 Hz. Stride 2 and offset 0 pick the left channel.
    EXPECT_NEAR(SoundTest::ZeroCrossingFrequency(out, 2, 0), 1001 * 50 / 100.0, 1.0);
    EXPECT_EQ(out[0], 12800);
}

TEST_F(DmaSoundTest, StateRoundTripsByteForByte) {
    SetFrame(0x012344, 0x023456);
    WriteByte(0x21, 0x81, 0);
    WriteByte(0x01, 0x03, 0);
    WriteWord(0x22, 0x054A, 0);
    // Rate 1 has a period of 640 cycles, so cycle 5003 is 523 cycles into a sample and the saved
    // state is taken in mid-sample.
    DmaSound::CatchUp(5003);
    ScratchFile first("dac1.bin"), second("dac2.bin");
    {
        SnapshotStream out;
        ASSERT_TRUE(out.Open(first.Path(), true));
        ASSERT_TRUE(DmaSound::SaveState(out));
        ASSERT_TRUE(out.Close());
    }
    const auto bytes = first.Read();
    ASSERT_EQ(bytes.size(), sizeof(DmaSoundChunkBody));
    // Overwrites the state with other values, so that a field the load failed to restore would
    // show up in the second file.
    g_dmaSoundRegs.fill(0x55);
    g_dmaSound = {};
    g_dmaVolumeLeft = 1;
    {
        SnapshotStream in;
        ASSERT_TRUE(in.Open(first.Path(), false));
        ASSERT_TRUE(DmaSound::LoadState(in));
    }
    EXPECT_EQ(g_dmaSound.frameStart, 0x012344);
    EXPECT_EQ(g_dmaVolumeLeft, 64);
    {
        SnapshotStream out;
        ASSERT_TRUE(out.Open(second.Path(), true));
        ASSERT_TRUE(DmaSound::SaveState(out));
        ASSERT_TRUE(out.Close());
    }
    EXPECT_EQ(second.Read(), bytes);
}

// Values that would stall or misdirect the engine are made safe on load.
TEST_F(DmaSoundTest, LoadedValuesAreSanitised) {
    struct Fields {
        int32_t start, end, current, left, right, position, into, period;
    };
    // A period of zero or less is replaced by the one the mode register selects: 640 for rate 1,
    // 1227 for rate 0. Addresses keep their low 22 bits, so -1 becomes 0x3FFFFF and 0x12345678
    // becomes 0x345678. Volumes are held to 0..256, the position to 0..CyclesPerFrame and the
    // cycles into the sample to 0..period, as 5000 becomes 320.
    const struct {
        Fields in, expected;
        uint8_t mode;
    } cases[] = {
        {{0x10, 0x20, 0x12, 64, 64, 0, 0, 0}, {0x10, 0x20, 0x12, 64, 64, 0, 0, 640}, 0x01},
        {{0x10, 0x20, 0x12, 64, 64, 0, 0, -7}, {0x10, 0x20, 0x12, 64, 64, 0, 0, 1227}, 0x80},
        {{-1, 0x7FC00010, 0x12345678, -3, 999, 0, 0, 160}, {0x3FFFFF, 0x10, 0x345678, 0, 256, 0, 0, 160}, 0x03},
        {{0, 0, 0, 0, 0, -0x10000000, 5000, 320}, {0, 0, 0, 0, 0, 0, 320, 320}, 0x02},
        {{0, 0, 0, 0, 0, 0x7FFFFFF0, -4, 320}, {0, 0, 0, 0, 0, CyclesPerFrame, 0, 320}, 0x02},
    };
    for (const auto& c : cases) {
        ScratchFile file("dac.bin");
        // Builds the body by hand in file order: 4 leading bytes, the 256 register bytes, then
        // eight 32-bit values with the low byte first, 292 bytes in all. The order of the values
        // must match the engine's.
        std::vector<uint8_t> body = {1, 0, 0, 0};
        std::vector<uint8_t> regs(256, 0);
        regs[0x21] = c.mode;
        body.insert(body.end(), regs.begin(), regs.end());
        for (int32_t v :
             {c.in.start, c.in.end, c.in.current, c.in.left, c.in.right, c.in.position, c.in.into, c.in.period})
            for (int b = 0; b < 4; ++b) body.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
        file.Write(body);
        SnapshotStream in;
        ASSERT_TRUE(in.Open(file.Path(), false));
        ASSERT_TRUE(DmaSound::LoadState(in));
        EXPECT_EQ(g_dmaSound.frameStart, c.expected.start);
        EXPECT_EQ(g_dmaSound.frameEnd, c.expected.end);
        EXPECT_EQ(g_dmaSound.currentAddress, c.expected.current);
        EXPECT_EQ(g_dmaVolumeLeft, c.expected.left);
        EXPECT_EQ(g_dmaVolumeRight, c.expected.right);
        EXPECT_EQ(g_dmaSound.samplePeriod, c.expected.period);
        EXPECT_EQ(g_dmaSound.position, c.expected.position);
        EXPECT_EQ(g_dmaSound.cyclesIntoSample, c.expected.into);
    }
    // A trial load reads and checks the body but changes nothing.
    {
        ScratchFile file("trial.bin");
        {
            SnapshotStream out;
            ASSERT_TRUE(out.Open(file.Path(), true));
            g_dmaSound.frameStart = 0x2222;
            ASSERT_TRUE(DmaSound::SaveState(out));
            ASSERT_TRUE(out.Close());
        }
        // Differs from the 0x2222 in the file, so a trial load that wrote its result would be
        // noticed.
        g_dmaSound.frameStart = 0x4444;
        g_snapshotTrial = true;
        SnapshotStream in;
        ASSERT_TRUE(in.Open(file.Path(), false));
        EXPECT_TRUE(DmaSound::LoadState(in));
        // The trial flag is global, and has to be cleared before the next load, which must be
        // refused for its length alone.
        g_snapshotTrial = false;
        EXPECT_EQ(g_dmaSound.frameStart, 0x4444);
    }
    // A body cut short is refused and changes nothing.
    ScratchFile file("short.bin");
    file.Write(std::vector<uint8_t>(100, 0));
    g_dmaSound.frameStart = 0x1234;
    SnapshotStream in;
    ASSERT_TRUE(in.Open(file.Path(), false));
    EXPECT_FALSE(DmaSound::LoadState(in));
    EXPECT_EQ(g_dmaSound.frameStart, 0x1234);
}

}  // namespace
