// Screen-write monitoring and the RAM records, through the processor's bus.
#include "tests/test_dir.h"
#include "config/rom_list.h"
#include "tests/machine/machine_fixture.h"

namespace {

using MachineTest::Kind;
using MachineTest::MachineFixture;

class ScreenWrites : public MachineFixture {};

TEST_F(ScreenWrites, WritesInTheWindowAreStoredAndLogged) {
    Run({{Kind::WriteByte, 0x8001, 0x12}}, false, 1000);
    Run({{Kind::WriteWord, 0x9000, 0xABCD}}, false, 1100);
    EXPECT_EQ(PeekByte(0x8001), 0x12u);
    EXPECT_EQ(PeekWord(0x9000), 0xABCDu);
    ASSERT_EQ(g_videoEventWrite, g_videoEvents + 2);
    EXPECT_EQ(g_videoEvents[0].delta, 1000);
    EXPECT_EQ(static_cast<uint32_t>(g_videoEvents[0].kind), 0x0012002Eu);
    EXPECT_EQ(g_videoEvents[0].value, 0x8001);
    EXPECT_EQ(g_videoEvents[1].delta, 100);
    EXPECT_EQ(static_cast<uint32_t>(g_videoEvents[1].kind), 0xABCD0030u);
    EXPECT_EQ(g_videoEvents[1].value, 0x9000);
    EXPECT_EQ(g_videoEventLastCycle, 1100);
}

// Records never share a beam position: a delta of 0 or less becomes 4.
TEST_F(ScreenWrites, SameCycleWritesArePlacedFourCyclesApart) {
    Run({{Kind::WriteByte, 0x8000, 1}}, false, 0);  // first of the frame, at cycle 0
    Run({{Kind::WriteByte, 0x8002, 2}}, false, 0);
    Run({{Kind::WriteByte, 0x8004, 3}}, false, 4);
    Run({{Kind::WriteByte, 0x8006, 4}}, false, 13);
    ASSERT_EQ(g_videoEventWrite, g_videoEvents + 4);
    EXPECT_EQ(g_videoEvents[0].delta, 4);
    EXPECT_EQ(g_videoEvents[1].delta, 4);
    EXPECT_EQ(g_videoEvents[2].delta, 4);  // cycle 4 against 8 already logged: placed at 12
    EXPECT_EQ(g_videoEvents[3].delta, 1);  // a small positive delta is kept
    EXPECT_EQ(g_videoEventLastCycle, 13);
}

TEST_F(ScreenWrites, LongWriteMakesTwoWordRecordsFourCyclesApart) {
    Run({{Kind::WriteLong, 0xA000, 0x11223344}}, false, 200);
    ASSERT_EQ(g_videoEventWrite, g_videoEvents + 2);
    EXPECT_EQ(g_videoEvents[0].value, 0xA000);
    EXPECT_EQ(g_videoEvents[1].value, 0xA002);
    EXPECT_EQ(g_videoEvents[1].delta, 4);
    EXPECT_EQ(static_cast<uint32_t>(g_videoEvents[1].kind), 0x33440030u);
    EXPECT_EQ(PeekWord(0xA000), 0x1122u);
    EXPECT_EQ(PeekWord(0xA002), 0x3344u);
}

// The reset vectors in RAM 0-7 are writable only while the window covers them.
TEST_F(ScreenWrites, LowRamIsWritableOnlyThroughTheWindow) {
    auto o = Run({{Kind::WriteWord, 0x000004, 0x4321}});
    EXPECT_FALSE(o.busError);
    EXPECT_EQ(PeekWord(0x000004), 0x4321u);
    SetScreenWindow(0x078000);
    o = Run({{Kind::WriteByte, 0x000005, 0x99}});
    EXPECT_TRUE(o.busError);
    EXPECT_EQ(PeekByte(0x000005), 0x21u);
    o = Run({{Kind::WriteByte, 0x000008, 0x99}});
    EXPECT_FALSE(o.busError);
    EXPECT_EQ(PeekByte(0x000008), 0x99u);
}

// A window reaching past 4 MB wraps to the start of RAM.
TEST_F(ScreenWrites, WindowPastFourMegabytesWrapsToLowRam) {
    SetScreenWindow(0x3F8000);
    const auto o = Run({{Kind::WriteWord, 0x400010, 0x5555}});
    EXPECT_FALSE(o.busError);
    EXPECT_EQ(PeekWord(0x000010), 0x5555u);
    EXPECT_EQ(g_videoEvents[0].value, 0x10);
}

// A full video list drops the record; the write itself still lands.
TEST_F(ScreenWrites, FullVideoListDropsTheRecordNotTheWrite) {
    g_videoEventWrite = g_videoEvents + VideoEventCapacity;
    Run({{Kind::WriteByte, 0x8001, 0x77}}, false, 50);
    EXPECT_EQ(PeekByte(0x8001), 0x77u);
    EXPECT_EQ(g_videoEventWrite, g_videoEvents + VideoEventCapacity);
}

class MemoryMap : public MachineFixture {};

TEST_F(MemoryMap, RamAboveTheSizeIsWritableButNotReadable) {
    SetRamSize(0);  // 512 KB
    SetScreenWindow(0x078000);
    auto o = Run({{Kind::WriteWord, 0x080000, 0x1234}, {Kind::ReadWord, 0x080000, 0}, {Kind::ReadByte, 0x080001, 0}});
    EXPECT_FALSE(o.busError);
    EXPECT_EQ(o.values[1], 0xFFFFu);
    EXPECT_EQ(o.values[2], 0xFFu);
    SetRamSize(1);
    o = Run({{Kind::ReadWord, 0x080000, 0}});
    EXPECT_EQ(o.values[0], 0x1234u);
    // Fetching follows the RAM size too: a jump above it finds no fetch region.
    EXPECT_EQ(g_fetchRegions[0].last, 0x0FFFFFu);
}

TEST_F(MemoryMap, MovedTosReadsTheSameInBothModes) {
    const std::string path = TestDir::File("tos.img");
    std::vector<uint8_t> image(0x40000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    image[0] = 0x60;
    image[1] = 0x2E;
    image[8] = 0x00;
    image[9] = 0xE0;
    image[10] = 0x00;
    image[11] = 0x00;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    ASSERT_EQ(LoadTosImage(path.c_str()), 0x40000);
    const uint32_t want = (uint32_t{image[0x100]} << 8) | image[0x101];
    auto super = Run({{Kind::ReadWord, 0xE00100, 0}, {Kind::ReadByte, 0xE3FFFF, 0}, {Kind::ReadWord, 0xFC0000, 0}});
    auto user = Run({{Kind::ReadWord, 0xE00100, 0}}, true);
    EXPECT_EQ(super.values[0], want);
    EXPECT_EQ(super.values[1], image[0x3FFFF]);
    EXPECT_EQ(super.values[2], 0xFFFFu);  // the old place is empty now
    EXPECT_EQ(user.values[0], want);
    auto write = Run({{Kind::WriteWord, 0xE00100, 0}});
    EXPECT_TRUE(write.busError);
}

}  // namespace
