// The blitter: the HOP x OP table, end masks, FXSR, the increments, the ROM
// range, the cycle charge and the "BLT!" body.
#include <cstring>

#include "config/rom_list.h"
#include "cpu/cpu.h"
#include "snapshot/snapshot_stream.h"
#include "tests/snapshot/scratch_file.h"
#include "tests/video/video_fixture.h"
#include "video/blitter.h"

namespace {

using VideoTest::VideoFixture;
namespace BR = BlitterReg;

class BlitterTest : public VideoFixture {
protected:
    static constexpr int32_t Budget = 100000;
    void SetUp() override {
        VideoFixture::SetUp();
        Blitter::Reset();
        g_romBaseAddress = 0xFC0000;
        g_cpuRemainingCycles = Budget;
    }
    void TearDown() override {
        g_cpuRemainingCycles = -1;
        VideoFixture::TearDown();
    }

    static void SetWord(int o, uint32_t v) {
        g_blitterRegs[o] = static_cast<uint8_t>(v >> 8);
        g_blitterRegs[o + 1] = static_cast<uint8_t>(v);
    }
    static void SetLong(int o, uint32_t v) {
        SetWord(o, v >> 16);
        SetWord(o + 2, v);
    }
    static uint32_t Word(int o) { return (uint32_t{g_blitterRegs[o]} << 8) | g_blitterRegs[o + 1]; }
    static uint32_t Long(int o) { return (Word(o) << 16) | Word(o + 2); }

    static void Poke(uint32_t a, uint16_t w) { std::memcpy(g_ramBase + a, &w, 2); }
    static uint16_t Peek(uint32_t a) {
        uint16_t w;
        std::memcpy(&w, g_ramBase + a, 2);
        return w;
    }

    // A blit of x words by y lines from 0x10000 to 0x20000, words and lines
    // packed (increments 2 and 2).
    static void Setup(uint32_t x, uint32_t y, uint8_t hop, uint8_t op) {
        SetWord(BR::SourceXInc, 2);
        SetWord(BR::SourceYInc, 2);
        SetWord(BR::DestXInc, 2);
        SetWord(BR::DestYInc, 2);
        SetLong(BR::SourceAddress, 0x10000);
        SetLong(BR::DestAddress, 0x20000);
        SetWord(BR::EndMask1, 0xFFFF);
        SetWord(BR::EndMask2, 0xFFFF);
        SetWord(BR::EndMask3, 0xFFFF);
        SetWord(BR::XCount, x);
        SetWord(BR::YCount, y);
        g_blitterRegs[BR::Hop] = hop;
        g_blitterRegs[BR::Op] = op;
    }
    // Starts it the way the bus does: the control byte written, then Run.
    static int32_t Start(uint8_t control = 0x80) {
        g_blitterRegs[BR::Control] = control;
        Blitter::Run();
        return Budget - g_cpuRemainingCycles;
    }
};

TEST_F(BlitterTest, NotBusyDoesNothing) {
    Setup(1, 1, 2, 3);
    Poke(0x10000, 0x1234);
    EXPECT_EQ(Start(0x00), 0);
    EXPECT_EQ(Peek(0x20000), 0);
    EXPECT_EQ(Word(BR::YCount), 1u);
}

TEST_F(BlitterTest, ZeroLinesChargesEightAndClearsBusy) {
    Setup(5, 0, 2, 3);
    const auto before = g_blitterRegs;
    EXPECT_EQ(Start(0x80), 8);
    EXPECT_EQ(g_blitterRegs[BR::Control], 0x00);
    auto after = g_blitterRegs;
    after[BR::Control] = before[BR::Control];
    EXPECT_EQ(after, before);
}

// Every HOP with every OP on one word, with the cycles each costs.
TEST_F(BlitterTest, HopByOpTable) {
    const uint32_t s = 0x5A3C, d = 0x0FF0, h = 0x6666;
    for (uint8_t hop = 0; hop < 4; ++hop) {
        for (uint8_t op = 0; op < 16; ++op) {
            SetUp();
            Setup(1, 1, hop | 0xFC, op | 0xF0);  // unused bits set
            SetWord(BR::Halftone + 2 * 5, h);
            Poke(0x10000, s);
            Poke(0x20000, d);
            const int32_t cycles = Start(0x85);
            const uint32_t src = hop == 0 ? 0xFFFF : hop == 1 ? h : hop == 2 ? s : (s & h);
            // OP as the truth table of its four bits: bit (2 * S + D) of op.
            uint32_t expect = 0;
            for (int bit = 0; bit < 16; ++bit) {
                const int sb = (src >> bit) & 1, db = (d >> bit) & 1;
                expect |= ((op >> (3 - (2 * sb + db))) & 1u) << bit;
            }
            EXPECT_EQ(Peek(0x20000), expect) << "hop " << int(hop) << " op " << int(op);
            const bool opCycle = !(op == 0 || op == 3 || op == 5 || op == 12 || op == 15);
            EXPECT_EQ(cycles, 8 + (hop >= 2 ? 4 : 0) + (opCycle ? 4 : 0) + 4)
                << "hop " << int(hop) << " op " << int(op);
        }
    }
}

TEST_F(BlitterTest, OneWordCopyCosts16AndOrCosts20) {
    Setup(1, 1, 2, 3);
    EXPECT_EQ(Start(), 16);
    SetUp();
    Setup(1, 1, 2, 7);
    EXPECT_EQ(Start(), 20);
}

TEST_F(BlitterTest, EndMasksByPositionInTheLine) {
    for (uint32_t x : {1u, 2u, 3u, 5u}) {
        SetUp();
        Setup(x, 2, 0, 15);  // all ones through the masks
        SetWord(BR::EndMask1, 0xF000);
        SetWord(BR::EndMask2, 0x0FF0);
        SetWord(BR::EndMask3, 0x000F);
        for (uint32_t i = 0; i < 2 * x; ++i) Poke(0x20000 + 2 * i, 0x8001);
        Start();
        for (uint32_t line = 0; line < 2; ++line)
            for (uint32_t i = 0; i < x; ++i) {
                const uint32_t mask = i == 0 ? 0xF000 : (i + 1 < x ? 0x0FF0 : 0x000F);
                EXPECT_EQ(Peek(0x20000 + 2 * (line * x + i)), mask | 0x8001) << "x " << x << " word " << i;
            }
    }
}

TEST_F(BlitterTest, IncrementsAndFinalAddresses) {
    Setup(2, 4, 2, 3);
    SetWord(BR::SourceYInc, 156);
    SetWord(BR::DestYInc, 156);
    SetLong(BR::SourceAddress, 0x10001);  // bit 0 ignored
    for (uint32_t i = 0; i < 4; ++i) {
        Poke(0x10000 + 158 * i, static_cast<uint16_t>(0x100 + i));
        Poke(0x10002 + 158 * i, static_cast<uint16_t>(0x200 + i));
    }
    Start();
    EXPECT_EQ(Long(BR::SourceAddress), 0x10000u + 632);
    EXPECT_EQ(Long(BR::DestAddress), 0x20000u + 632);
    EXPECT_EQ(Word(BR::YCount), 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Peek(0x20000 + 158 * i), 0x100 + i);
        EXPECT_EQ(Peek(0x20002 + 158 * i), 0x200 + i);
    }
    // Negative increments run backwards; the addresses are kept whole.
    SetUp();
    Setup(1, 3, 2, 3);
    SetWord(BR::SourceYInc, 0xFFFE);
    SetWord(BR::DestYInc, 0xFFFF);  // -2 with bit 0 ignored
    Poke(0x10000, 1);
    Poke(0x0FFFE, 2);
    Poke(0x0FFFC, 3);
    Start();
    EXPECT_EQ(Peek(0x20000), 1);
    EXPECT_EQ(Peek(0x1FFFE), 2);
    EXPECT_EQ(Peek(0x1FFFC), 3);
    EXPECT_EQ(Long(BR::DestAddress), 0x1FFFAu);
}

TEST_F(BlitterTest, FxsrSkipsASourceWordPerLineWhenTheSourceIsUsed) {
    for (uint8_t hop : {1, 2}) {
        SetUp();
        Setup(2, 2, hop, 3);
        SetWord(BR::SourceYInc, 0);
        SetWord(BR::Halftone, 0x7777);
        g_blitterRegs[BR::Skew] = 0x80;
        for (uint32_t i = 0; i < 8; ++i) Poke(0x10000 + 2 * i, static_cast<uint16_t>(0xA0 + i));
        Start(0x80);
        if (hop == 2) {
            // Each line starts one source X increment further on.
            EXPECT_EQ(Peek(0x20000), 0xA1u);
            EXPECT_EQ(Peek(0x20002), 0xA2u);
            EXPECT_EQ(Peek(0x20004), 0xA3u);
            EXPECT_EQ(Peek(0x20006), 0xA4u);
            EXPECT_EQ(Long(BR::SourceAddress), 0x10008u);
        } else {
            EXPECT_EQ(Peek(0x20000), 0x7777u);
            EXPECT_EQ(Long(BR::SourceAddress), 0x10000u);
        }
    }
}

// The ROM range is read from the TOS image and never written; everything
// outside RAM and ROM reads all ones.
TEST_F(BlitterTest, RomRangeAndUnmappedAddresses) {
    const uint16_t romWord = 0x4E75;
    std::memcpy(g_romBase + 0x100, &romWord, 2);
    Setup(1, 1, 2, 3);
    SetLong(BR::SourceAddress, 0xFC0100);
    Start();
    EXPECT_EQ(Peek(0x20000), romWord);

    SetUp();
    std::memcpy(g_romBase + 0x100, &romWord, 2);
    Setup(1, 1, 2, 3);
    Poke(0x10000, 0x1111);
    SetLong(BR::DestAddress, 0xFC0100);
    EXPECT_EQ(Start(), 16);  // the write is still charged
    uint16_t still;
    std::memcpy(&still, g_romBase + 0x100, 2);
    EXPECT_EQ(still, romWord);

    // Between 4 MB and the ROM, and past a 256 KB ROM at 0xE00000.
    const struct {
        int32_t rom;
        uint32_t address;
    } ones[] = {{0xFC0000, 0x400000}, {0xFC0000, 0xE00000}, {0xE00000, 0xE40000}, {0xE00000, 0xFC0000}};
    for (const auto& [rom, address] : ones) {
        SetUp();
        g_romBaseAddress = rom;
        Setup(1, 1, 2, 3);
        SetLong(BR::SourceAddress, address);
        Start();
        EXPECT_EQ(Peek(0x20000), 0xFFFFu) << std::hex << address;
    }
    // Destinations past RAM, or addresses that wrap past 24 bits, stay inside
    // the block: the run below must not touch anything but RAM.
    SetUp();
    Setup(64, 16, 0, 15);
    SetLong(BR::DestAddress, 0x3FFFF0);
    SetWord(BR::DestYInc, 0x4000);
    Start();
    EXPECT_EQ(Peek(0x3FFFFE), 0xFFFFu);
}

TEST_F(BlitterTest, HugeBlitIsChargedWithoutOverflow) {
    Setup(0xFFFF, 0x0400, 2, 6);
    SetWord(BR::SourceXInc, 0);
    SetWord(BR::DestXInc, 0);
    SetWord(BR::SourceYInc, 0);
    SetWord(BR::DestYInc, 0);
    Start();
    EXPECT_LT(g_cpuRemainingCycles, 0);
    EXPECT_GT(g_cpuRemainingCycles, INT32_MIN / 2 - 1);
}

TEST_F(BlitterTest, ResetClearsTheWholeImage) {
    g_blitterRegs.fill(0x5A);
    Blitter::Reset();
    for (uint8_t b : g_blitterRegs) EXPECT_EQ(b, 0);
}

TEST_F(BlitterTest, SnapshotBodyRoundTrip) {
    ScratchFile file("blt.bin");
    for (int i = 0; i < 256; ++i) g_blitterRegs[i] = static_cast<uint8_t>(i * 7 + 1);
    g_blitterRegs[BR::Control] = 0x80;  // stored busy
    const auto saved = g_blitterRegs;
    {
        SnapshotStream out;
        ASSERT_TRUE(out.Open(file.Path(), true));
        ASSERT_TRUE(Blitter::SaveState(out));
        ASSERT_TRUE(out.Close());
    }
    const auto bytes = file.Read();
    ASSERT_EQ(bytes.size(), sizeof(BlitterChunkBody));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, saved.data(), 256));

    Blitter::Reset();
    SetWord(BR::YCount, 0);
    {
        SnapshotStream in;
        ASSERT_TRUE(in.Open(file.Path(), false));
        ASSERT_TRUE(Blitter::LoadState(in));
    }
    EXPECT_EQ(g_blitterRegs, saved);  // loading starts no blit

    // A short body fails and leaves the image alone.
    file.Write(ScratchFile::Bytes(bytes.begin(), bytes.begin() + 100));
    Blitter::Reset();
    SnapshotStream in;
    ASSERT_TRUE(in.Open(file.Path(), false));
    EXPECT_FALSE(Blitter::LoadState(in));
    for (uint8_t b : g_blitterRegs) EXPECT_EQ(b, 0);
}

}  // namespace
